// Numbered controls inside windows, tool bars and status bars.
//
// A track bar reports each change of position as WM_NOTIFY with its number as wParam; a tool-bar
// button reports a click as WM_COMMAND with its id as wParam and 1 as lParam.
#pragma once

#include <string>

namespace platform {

// An image view at (x, y) in window `window`, showing image `image` at its own size.
bool ImageView(int n, int window, int x, int y, int image);

bool TrackBar(int n, int window, int x, int y, int width, int height, int minimum, int maximum);
void SetTrackBarPosition(int n, int position);
int TrackBarPosition(int n);

void SetControlToolTip(int n, const std::string& text);
std::string ControlToolTip(int n);
bool IsControl(int n);
void FreeControl(int n);
// Where control n lies in its parent, and its size; all 0 when there is no such control.
struct ControlRect {
    int x = 0, y = 0, width = 0, height = 0;
};
ControlRect ControlGeometry(int n);
// Moves and sizes control n inside its parent.
void MoveControl(int n, int x, int y, int width, int height);
// Gives control n the keyboard focus.
void FocusControl(int n);
// Makes control n a child of tool bar `toolBar`; its position stays the same numbers, now counted
// from the tool bar's top-left corner. Its notifications still reach its window.
void MoveControlIntoToolBar(int n, int toolBar);

// A frame (group box) without caption.
bool Frame(int n, int window, int x, int y, int width, int height);

// A box that shows no image but reports a double click as WM_COMMAND with wParam
// (1 << 16) | n: STN_DBLCLK in the high word, the control's number in the low word.
bool ClickableBox(int n, int window, int x, int y, int width, int height);
constexpr unsigned STN_DBLCLK = 1;

// A vertical scroll bar from `minimum` to `maximum`: line steps move by 1, page steps by
// `pageSize`, and the thumb is followed while dragged. Every change of position is reported as
// WM_COMMAND with the bar's number as wParam (and 0 as lParam).
bool ScrollBar(int n, int window, int x, int y, int width, int height, int minimum, int maximum,
               int pageSize);
int ScrollBarPosition(int n);
void SetScrollBarPosition(int n, int position);

bool CreateToolBar(int n, int window);
void AddToolBarImageButton(int toolBar, int buttonId, int image);
void AddToolBarSeparator(int toolBar);
void SetToolBarButtonToolTip(int toolBar, int buttonId, const std::string& text);
void DisableToolBarButton(int toolBar, int buttonId, bool disabled);
bool ToolBarButtonDisabled(int toolBar, int buttonId);

bool CreateStatusBar(int n, int window);
void FreeStatusBar(int n);
void AddStatusBarField(int statusBar, int width);
void SetStatusBarText(int statusBar, int field, const std::string& text);
std::string StatusBarText(int statusBar, int field);
int StatusBarFieldWidth(int statusBar, int field);

}  // namespace platform
