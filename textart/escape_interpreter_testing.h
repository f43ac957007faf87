// What the tests ask of the escape interpreter beyond what the program does (escape_interpreter.h).
#pragma once

// With false, every sequence goes to ReadEscapeSequence, none is read where it lies.
void AllowQuickSequences(bool allowed);
