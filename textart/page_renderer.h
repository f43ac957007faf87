// The page renderer: turns a text-art file into the page image (image 0), cell by cell, with the
// text font. Picture files become image 0 through the picture loader instead.
#pragma once

#include <cstdint>
#include <string>

#include "page_geometry.h"
#include "platform/draw/images.h"

// Renders the file into image 0 and returns its handle; 0 when it is no text-art file and cannot
// be loaded as a picture, or when a text-art file cannot be opened. For a text-art file the
// cursor's row is the page's number of rows on return; for anything else it is 0.
platform::ImageHandle RenderPage(const std::string& fileName);

// Makes the canvas's memory ready ahead of the first text page: the first drawing of a fresh
// canvas otherwise spends most of its time waiting for the system to hand the memory over.
void PreparePageCanvas();

// True for the extensions drawn as text art: ans, asc, nfo, txt and diz (lower case).
bool IsTextArtExtension(const std::string& extension);
