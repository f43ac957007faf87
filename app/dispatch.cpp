/*
 * Turns the command line's file name into a mode, first to warm up what that mode needs and later
 * to run it. PrepareMode and DispatchFile each ask ChooseMode again rather than passing a result
 * along; it depends on the name alone, so both must be given the same name for the preparation to
 * fit the mode that runs.
 */
#include "dispatch.h"

#include "browser/browser.h"
#include "modplay/player.h"
#include "platform/media/movies.h"
#include "platform/ui/application.h"
#include "platform/ui/folder_tree.h"
#include "shell/exit.h"
#include "shell/file_extension.h"
#include "shell/shared_state.h"
#include "textart/page_renderer.h"
#include "textart/viewer.h"

Mode ChooseMode(const std::string& fileName) {
    if (fileName.empty()) return Mode::Browser;
    const std::string extension = LowerCaseFileExtension(fileName);
    if (ListsExtension(ViewerExtensions, extension)) return Mode::Viewer;
    if (ListsExtension(PlayerExtensions, extension)) return Mode::Player;
    return Mode::None;
}

void PrepareMode(const std::string& fileName) {
    switch (ChooseMode(fileName)) {
    case Mode::Viewer:
        // Other kinds of viewer file get nothing prepared here.
        if (IsTextArtExtension(LowerCaseFileExtension(fileName))) PreparePageCanvas();
        break;
    case Mode::Player:
        platform::PrepareControlText();
        break;
    case Mode::Browser:
        platform::PrepareControlText();
        platform::PrepareFolderTree();
        // Its first movie then finds the media framework loaded and its check under way.
        platform::OpenMovieFacility();
        // Its preview draws text pages on the same canvas.
        PreparePageCanvas();
        break;
    case Mode::None:
        break;
    }
}

void DispatchFile(const std::string& fileName) {
    // The modes never return.
    switch (ChooseMode(fileName)) {
    // No break is needed while each call is noreturn; one that came back would fall into the next
    // case.
    case Mode::Browser: RunBrowser();
    case Mode::Viewer: ShowViewer(fileName);
    case Mode::Player: RunPlayer(fileName);
    case Mode::None: ExitProgram();
    }
    ExitProgram();
}
