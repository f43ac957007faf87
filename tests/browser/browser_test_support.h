// What the browser's tests share: the browser started as RunBrowser starts it, minus its loop, in
// a folder of the test's own (at one shallow depth, its rows keeping still: FreshStartFolder),
// and ways to pick a file in its tree.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace torvtest {

class BrowserTest : public ::testing::Test {
protected:
    // The embedded font, the sound format, the engine; then, in a fresh folder that becomes the
    // current directory, the files the test wrote with WriteInFolder before calling StartBrowser.
    void SetUp() override;
    void TearDown() override;

    // A file in the browser's folder (created before StartBrowser, or later to see the tree follow).
    std::string WriteInFolder(const std::string& name, const std::string& bytes);
    std::string FolderPath(const std::string& name) const { return folder_ + "/" + name; }

    // CreateBrowserWindow, the device, the engine, the track bars, the callback and the ring, as
    // the browser's start sequence has them.
    void StartBrowser();

    // Selects the item of the path in the tree, waiting for the tree to list it. False when it
    // never does.
    bool Select(const std::string& path);
    // Selects it and opens it as a double click does.
    void Open(const std::string& path);

    std::string folder_;
    std::string previousDirectory_;
};

// A text page of `rows` rows, each "row N" and CR LF.
std::string TextPageRows(int rows);
// A BMP picture of the size, its rows coloured by their index (red = row & 255, green = row >> 8).
std::string RowColouredPicture(int width, int height);
// A module of the given title that plays a melody without pauses.
std::string MelodyModuleBytes(const std::string& title);

}  // namespace torvtest
