// Opening the file selected in the folder tree, and painting the preview.
#pragma once

#include <cstdint>
#include <string>

#include "modplay/scope.h"
#include "platform/draw/images.h"

// Plays a module, a movie or an audio clip, or shows a picture or text page, by the extension of
// the file selected in the folder tree; stops what plays as far as the new kind requires and sizes
// the window to what is shown. Failures are shown in message boxes; the browser goes on. Loading a
// movie, and letting one go, forgets the position Pause saved.
void OpenSelectedFile();
// The same for the file at path, on disk or inside a pack ("/art/group.zip/tune.xm"): an entry of
// a pack opens as the file would, from its bytes read into memory.
void OpenFileAt(const std::string& path);

// True when the file selected in the folder tree is the movie that is loaded.
bool SelectedFileIsLoadedMovie();

// "Playing: " + title (or, when the title is empty, the file part of path) + " - Length: " +
// minutes + ":" + seconds, from the play length in bytes of decoded sound (-1: unknown).
std::string PlayingText(const std::string& title, const std::string& path, std::int64_t lengthBytes);

// The large scope over the preview area while no picture is shown, else the small one in the tool bar.
const ScopeLayout& CurrentScope();

// Paints the picture onto window 1 at (PreviewLeft, PicturePreviewTop) (browser_window.h),
// `offset` rows scrolled past, over black, in a slice as high as the window's client area less 48.
void DrawPreview(platform::ImageHandle picture, std::int32_t offset);
