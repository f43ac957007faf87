// What the tests ask of controls beyond what the program does (controls.h).
#pragma once

namespace platform {

// Presses a tool-bar button as the user would.
void ClickToolBarButton(int toolBar, int buttonId);

}  // namespace platform
