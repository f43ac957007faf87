// What the window room's own files share, and what the media room needs of windows. Nothing outside
// platform/ includes this.
#pragma once

#include <string>

class QAbstractItemModel;
class QImage;
class QRect;
class QString;
class QWidget;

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

// Gives every window of the program its icon; called once the toolkit is up.
void SetApplicationIcon();

// The tool tip of the item at `path` of a folder tree's model, as the toolkit shows it, from the
// source SetFolderTreeTips gave the tree; empty for none.
QString FolderTreeTip(const QAbstractItemModel* model, const std::string& path);
// A tool tip's text in the form that shows the plain text (UTF-8) as it is.
QString TipShowingText(const std::string& text);

}  // namespace platform
