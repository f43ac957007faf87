// Window 1 with its controls, and the layout that sizes it to what is previewed.
#pragma once

#include <cstdint>

// The folder tree's start folder is followed by this pattern list.
inline constexpr const char* BrowserPatterns =
    "*.tif;*.jpg;*.jpeg;*.bmp;*.gif;*.png;*.ans;*.asc;*.nfo;*.txt;*.diz;*.xm;*.mod;*.it;*.s3m;*.avi;*.mpg;"
    "*.mpeg;*.mp3;*.wav";

// The preview area begins right of the tree and under the tool bar: a movie's picture and the
// scroll bar start there, and a previewed picture one row lower.
inline constexpr int PreviewLeft = 202;
inline constexpr int PreviewTop = 28;
inline constexpr int PicturePreviewTop = PreviewTop + 1;

// Below the preview and above it, the client area holds the tool bar and the status bar: the
// client area is this much higher than what it previews.
inline constexpr int ToolAndStatusBarsHeight = 49;
// A picture taller than the screen allows is previewed this much less high than the screen, leaving
// room for the window's frame with its title and for the tool and status bars.
inline constexpr int WindowFrameAndBarsHeight = 95;

// Opens window 1 at the screen's top-left corner with a client area of 842 x 529 and creates the
// status bar, the folder tree on the current directory, the tool bar with its five buttons, the
// two frames, the two track bars and the scope box. Returns early when the window or its
// controls cannot be made.
void CreateBrowserWindow();

// Sizes the window to content of contentWidth x contentHeight (0 wide: the standard page) and
// adds the scroll bar when withScrollBar is 1 or removes it otherwise. The status bar is made anew,
// empty.
void LayoutBrowser(std::int32_t contentWidth, std::int32_t contentHeight, std::uint8_t withScrollBar);
