// What the platform's own files share with each other. Nothing outside platform/ includes this.
#pragma once

class QWidget;
class QImage;

namespace platform {

// The top-level widget of window n, null when there is none.
QWidget* WindowWidget(int n);
// The parent widget for controls of window n (its client area), null when there is none.
QWidget* WindowClientArea(int n);
// The window number of a top-level widget, -1 for widgets that are not numbered windows.
int WindowNumberOf(const QWidget* widget);
// The surface image of window n (null when there is none) and telling the window it changed.
QImage* WindowSurface(int n);
void WindowSurfaceChanged(int n, int x, int y, int width, int height);

// Release of each kind of numbered object, called by ReleaseAllObjects in a fixed order.
void ReleaseAllLibraries();
void ReleaseAllImages();
void ReleaseAllWindows();   // also their controls, tool bars, status bars and timers
void ReleaseAllControls();
void ReleaseAllTimers();
void ReleaseAllFonts();
void ReleaseAllFiles();

}  // namespace platform
