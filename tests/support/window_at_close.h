// Window 0 as it was when its close request arrived: the stand-alone viewer runs until that
// request and frees its window on the way out, so a test looks at the window through a window
// callback that records it then.
#pragma once

#include <string>

#include <QImage>

#include "platform/core/messages.h"

namespace torvtest {

struct WindowAtClose {
    bool seen = false;  // a close request reached window 0
    int x = -1, y = -1, width = 0, height = 0;
    std::string title;
    bool imageView = false;
    int imageWidth = 0;
    QImage page;  // a copy of the image window 0 shows; null when it shows none
};

// Puts the recorder in as the window callback, having forgotten what it recorded before, and
// returns the callback it took the place of, for the test to put back.
platform::WindowCallback RecordWindowAtClose();
// What the recorder saw at the last close request since it was put in.
const WindowAtClose& SeenAtClose();

}  // namespace torvtest
