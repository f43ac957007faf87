// The extension of a file name as mode dispatch and the page renderer see it.
#pragma once

#include <string>
#include <string_view>

// The text after the last "." that comes after the last path separator ("/", or "\" as well),
// cut at a double quote; "" when the name has no such dot.
std::string FileExtension(std::string_view fileName);

// Bytes "A".."Z" and 0xC0..0xDF get 0x20 added; everything else stays.
std::string LowerCaseExtension(std::string_view extension);

// Both of the above.
std::string LowerCaseFileExtension(std::string_view fileName);

// Whether an extension list (shared_state.h) holds the extension, searched as text, not split into
// words: "m" is found inside "bmp", and an empty extension is found in every list.
bool ListsExtension(std::string_view extensions, std::string_view extension);

// The text after the last path separator.
std::string FileNamePart(std::string_view path);
