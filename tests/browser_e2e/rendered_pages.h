// Browser suites that compare its previews with pages rendered in this process: the text font
// installed here as the program installs it, and a page rendered as this build renders it.
#pragma once

#include <string>

#include <QImage>

#include "browser_on_display.h"

namespace torvtest {

class BrowserPagesTest : public BrowserOnDisplayTest {
protected:
    void SetUp() override;
};

// The page as this build renders it, and its line count; null pixels when it renders none.
struct RenderedPage {
    QImage pixels;
    int rows = 0;
};
RenderedPage Render(const std::string& path);

}  // namespace torvtest
