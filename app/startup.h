// The program's start: shared state, decoders, assets, then the one mode the command line asks for.
#pragma once

// Runs the start-up steps in their fixed order and dispatches. Never returns.
[[noreturn]] void StartProgram(int argc, char** argv);
