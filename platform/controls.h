// Numbered controls inside windows, tool bars and status bars.
//
// A track bar reports each change of position as WM_NOTIFY with its number as wParam; a tool-bar
// button reports a click as WM_COMMAND with its id as wParam and 1 as lParam.
#pragma once

#include <string>

namespace platform {

// An image view at (x, y) in window `window`, showing image `image` at its own size.
bool ImageView(int n, int window, int x, int y, int image);
void SetImageViewImage(int n, int image);

bool TrackBar(int n, int window, int x, int y, int width, int height, int minimum, int maximum);
void SetTrackBarPosition(int n, int position);
int TrackBarPosition(int n);

void SetControlToolTip(int n, const std::string& text);
bool IsControl(int n);
void FreeControl(int n);

bool CreateToolBar(int n, int window);
void AddToolBarImageButton(int toolBar, int buttonId, int image);
void AddToolBarSeparator(int toolBar);
void SetToolBarButtonToolTip(int toolBar, int buttonId, const std::string& text);
void DisableToolBarButton(int toolBar, int buttonId, bool disabled);
bool ToolBarButtonDisabled(int toolBar, int buttonId);
// Presses a button as the user would (tests and keyboard shortcuts).
void ClickToolBarButton(int toolBar, int buttonId);

bool CreateStatusBar(int n, int window);
void AddStatusBarField(int statusBar, int width);
void SetStatusBarText(int statusBar, int field, const std::string& text);
std::string StatusBarText(int statusBar, int field);

}  // namespace platform
