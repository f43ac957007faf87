// What the browser's window, its opening of files and its event handling share.
#pragma once

#include <cstdint>

#include "platform/draw/images.h"

// Numbered objects of the browser.
namespace Browser {
inline constexpr int Window = 1;
inline constexpr int ToolBar = 0;
inline constexpr int StatusBar = 5;
inline constexpr int FolderTree = 2;
inline constexpr int TopFrame = 3;
inline constexpr int PreviewFrame = 4;
inline constexpr int VolumeBar = 11;
inline constexpr int PreviewScrollBar = 12;
inline constexpr int PositionBar = 13;  // Amplification while a module plays, Position for a movie
inline constexpr int ScopeBox = 14;
inline constexpr int PreviousButton = 6;
inline constexpr int PlayButton = 7;
inline constexpr int PauseButton = 8;
inline constexpr int StopButton = 9;
inline constexpr int NextButton = 10;
inline constexpr int PreviewSlice = 5;  // image 5, made and freed by every painting of the preview
inline constexpr int Movie = 0;
inline constexpr int PositionTimer = 1;
}  // namespace Browser

// All fields start at zero.
struct BrowserStateFields {
    std::uint8_t PreviewShown = 0;            // the preview area shows PreviewImage
    platform::ImageHandle PreviewImage = 0;   // image 0, a picture or a rendered text page
    std::uint8_t ModuleActive = 0;            // a module owns the sound ring (playing or paused)
    std::uint8_t MovieActive = 0;             // movie 0 is loaded (playing, paused or stopped)
    std::int16_t ScrollAllowance = 0;         // 16 while the scroll bar exists: the width it adds
    std::int32_t SavedMoviePosition = 0;      // saved by Pause; 0 for none
    float PositionMark = 0;                   // the fraction the position timer last put on the bar
};
extern BrowserStateFields BrowserState;

// Width of a rendered text page: 640 with the fallback font (cell height 12), else 720. The
// standard preview area is PageWidth() x 480.
int PageWidth();
inline constexpr int StandardPreviewHeight = 480;
