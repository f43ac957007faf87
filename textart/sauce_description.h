// A file's SAUCE record in words, one field to a line, as the browser's folder tree shows it in an
// item's tool tip.
#pragma once

#include <string>

#include "sauce_record.h"

// The fields that read cleanly, each on a line of its own ("Title: ...", "Date: 1996-08-12",
// "Type: ANSi (Character)", "Size: 80 × 25 characters", "iCE colour: yes", "Font: IBM VGA"),
// then, after an empty line, the comment lines. Empty when nothing of the record reads cleanly.
std::string SauceDescription(const SauceRecord& record);

// The description of the record at the end of the file at `path` (on disk or in a pack); empty
// when the file has none. Reads the file's end only.
std::string SauceDescriptionOfFile(const std::string& path);
