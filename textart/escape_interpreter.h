// The ANSI escape interpreter: reads the page file one byte at a time, carries out the escape
// sequences it knows (colours, cursor moves, clearing) and hands every other byte to DrawCharacter.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The parameters of the sequence being read, as text made of digits (possibly empty). The last
// one is the current parameter.
extern std::vector<std::string> ParameterList;

// Nothing in the format bounds a sequence, so the reader does: a parameter keeps at most this many
// characters, and a list at most this many parameters (see ReadEscapeSequence).
inline constexpr std::size_t MaxParameterLength = 16;
inline constexpr std::size_t MaxParameters = 64;

// Reads one byte of the page file: ESC starts an escape sequence, anything else is drawn.
void InterpretNextByte();

// Reads the rest of a sequence after its ESC and carries it out. The byte after ESC is skipped
// unseen. A file that ends inside a sequence ends the sequence.
void ReadEscapeSequence();

// The sequence ending in "m": attributes, then colours. Some codes end the process with a message.
void SelectGraphicRendition();

// The sequence ending in "H": row, then column, both counted from 1.
void SetCursorPosition();

// A parameter as a number: its decimal value, 0 when empty, at most 32767.
int ParameterNumber(const std::string& parameter);
