// The toolkit's application: brought up once, with the program's icon; the screen it shows on.
#pragma once

namespace platform {

// Keeps the arguments for CommandLine and brings up the toolkit. Without a display (and no
// QT_QPA_PLATFORM chosen) it prints a clear message and ends the process with code 0 instead of
// letting the toolkit abort.
void InitPlatform(int argc, char** argv);

// Loads the system's font list and the toolkit's default font ahead of the first control that
// shows text; that control would otherwise wait for both.
void PrepareControlText();

int ScreenWidth();
int ScreenHeight();
int ScreenLogicalDpiY();

}  // namespace platform
