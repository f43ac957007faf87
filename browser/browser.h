// The browser: a folder tree, a preview area, playback buttons, track bars, a scope and a status
// bar in window 1. The mode that runs when the command line names no file.
#pragma once

// Opens the browser in the current directory and runs it until the window is closed, then ends
// the process. Never returns.
[[noreturn]] void RunBrowser();
