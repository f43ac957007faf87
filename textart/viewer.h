// The stand-alone viewer: one window showing the page made from the file named on the command line.
#pragma once

#include <string>

// Renders the file, shows it in window 0 until the window is closed, then ends the process.
// A file that gives no page ends the process with "Could not load image!".
[[noreturn]] void ShowViewer(const std::string& fileName);

// Client size of the viewer window for the page now in image 0. A text page shows at least 25
// rows and otherwise the rows it used; a picture shows at its own size.
struct ViewerSize {
    int width = 0;
    int height = 0;
};
ViewerSize ViewerClientSize(const std::string& fileName);
