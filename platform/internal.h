// What the platform's own files share with each other. Nothing outside platform/ includes this.
#pragma once

#include <string>

#include <sys/stat.h>

class QWidget;
class QImage;
class QRect;

namespace platform {

// The top-level widget of window n, null when there is none.
QWidget* WindowWidget(int n);
// The parent widget for controls of window n (its client area), null when there is none.
QWidget* WindowClientArea(int n);
// The window number of a top-level widget, -1 for widgets that are not numbered windows.
int WindowNumberOf(const QWidget* widget);
// Controls made outside controls.cpp join its table: they are then moved, focused and freed like
// any other control. The widget belongs to its parent; the table only keeps a guarded pointer.
void RegisterControl(int n, QWidget* widget);
QWidget* ControlWidget(int n);

// The surface image of window n (null when there is none) and telling the window it changed.
QImage* WindowSurface(int n);
void WindowSurfaceChanged(int n, int x, int y, int width, int height);

// Window systems without opacity, window shapes or raising (the offscreen one) say so once a
// call: a warning for each step of a fade. The program asks for them only where they are seen,
// and every window system keeps the values, so such warnings are dropped.
void QuietUnsupportedWindowFeatures();

// Puts a small rectangle of a 32-bit image onto an X window at the same place, as it is; false when
// the window system, the window or the size does not allow it, and nothing was put.
bool PutOnWindow(QWidget* window, const QImage& image, const QRect& rect);

// Asks the window manager to leave a window that is not mapped yet off the task bar and pager.
void KeepOffTaskBar(QWidget* window);

// Opens a regular file for reading and fills `info`; -1 for anything else (a directory, a device,
// a named pipe, which is refused without waiting for a writer) or a file that cannot be opened.
int OpenRegularFile(const std::string& path, struct stat& info);

// The path dlopen and open should use for a file the program names: a name without a slash is a
// file in the current directory, never a search of the system's library paths.
std::string ExactFilePath(const std::string& path);

// Release of each kind of numbered object, called by ReleaseAllObjects in a fixed order.
void ReleaseAllMovies();
void ReleaseAllLibraries();
void ReleaseAllImages();
void ReleaseAllWindows();   // also their controls, tool bars, status bars and timers
void ReleaseAllControls();
void ReleaseAllTimers();
void ReleaseAllFonts();
void ReleaseAllFiles();

// Gives every window of the program its icon; called once the toolkit is up.
void SetApplicationIcon();

// Closes the wave-out device and ends its sound thread; called once, as the process ends.
void ReleaseWaveOut();

}  // namespace platform
