#include "escape_interpreter.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "colors.h"
#include "draw_character.h"
#include "page_cells.h"
#include "page_source.h"
#include "platform/core/messagebox.h"
#include "platform/draw/drawing.h"
#include "shell/exit.h"
#include "shell/shared_state.h"
#include "text_cursor.h"

SequenceParameters ParameterList;

namespace {

constexpr std::uint8_t Escape = 27;

// The next byte of the sequence; false once the file is exhausted, which ends the sequence (the
// file would otherwise yield 0 forever and the sequence would never end).
bool NextSequenceByte(std::uint8_t& byte) {
    if (PageSourceAtEnd()) return false;
    byte = NextPageByte();
    return true;
}

constexpr bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

void ClearPage() {
    PageBox(0, 0, 800, 600, 0x000000);
    Cursor.column = 0;
    Cursor.row = 0;
}

// The messages are kept out of line (cold): inlined, their texts' making would cost the common
// sequences' code a stack frame and saved registers.

// "teh" and, below, "someone is stupid" are the program's established texts, kept on purpose.
[[gnu::cold, gnu::noinline]] void ShowUnknownByte(std::uint8_t byte) {
    std::string text = "Unknown char: ";
    if (byte != 0) text += static_cast<char>(byte);  // a NUL would end the message text
    text += "(" + std::to_string(static_cast<std::int8_t>(byte)) + "), get teh code right";
    DrawPageCells();  // the page so far is on the canvas while the message is up
    platform::MessageBox(AppTitle, text);
}

[[gnu::cold, gnu::noinline]] void ShowUnusedColourEight() {
    DrawPageCells();
    platform::MessageBox(AppTitle, "Unused Color 8, someone is not following standards");
}

[[noreturn, gnu::cold, gnu::noinline]] void ExitOnAttribute(const char* text) { ExitWithMessage(AppTitle, text); }

// An empty parameter has no first character: the text then ends after the colon.
[[noreturn, gnu::cold, gnu::noinline]] void ExitOnUnknownColourCommand(char first) {
    ExitWithMessage(AppTitle, "Unknown Color Command: " + std::string(first ? 1 : 0, first));
}

// The attribute codes, compared as whole parameters. False for a parameter that is none of them.
template <class Parameter>
bool ApplyAttribute(const Parameter& parameter) {
    if (parameter.size() != 1) return false;
    // Reset and bright first: they are nearly all there is, and a test each predicts better than
    // the jump of a switch.
    if (parameter.front() == '1') {
        Pen.foregroundBright = 1;
        return true;
    }
    switch (parameter.front()) {
    case '0':
        Pen.foregroundBright = 0;
        Pen.foreground = StartForeground;
        Pen.background = StartBackground;
        return true;
    case '1': Pen.foregroundBright = 1; return true;
    case '2': Pen.foregroundBright = 0; return true;
    case '5': return true;  // blinking is not shown, and the background is never bright
    case '3':
    case '6':
    case '9': ExitOnAttribute("Unused Color Command, someone is stupid");
    case '4': ExitOnAttribute("Underline/Blue not supported");
    case '7': ExitOnAttribute("Reversed Text not supported");
    case '8': ExitOnAttribute("Invisible Text not supported and deprecated");
    default: return false;
    }
}


// A parameter of a common sequence: its digits where they lie in the read buffer, a few at most.
// The colour codes look at its first and last digit, the cursor sequences at its number.
constexpr std::size_t QuickDigits = 4;  // 9999 at most: no number to saturate
constexpr std::size_t QuickParameterCount = 8;

struct QuickParameter {
    const std::uint8_t* digits;
    std::size_t length;

    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    char front() const { return static_cast<char>(digits[0]); }
    char back() const { return static_cast<char>(digits[length - 1]); }
};

struct QuickParameters {
    std::array<QuickParameter, QuickParameterCount> items;
    std::size_t count = 0;

    std::size_t size() const { return count; }
    const QuickParameter& operator[](std::size_t i) const { return items[i]; }
    const QuickParameter& back() const { return items[count - 1]; }
};

int NumberOf(const SequenceParameter& parameter) { return ParameterNumber(parameter); }
int NumberOf(const QuickParameter& parameter) {
    int value = 0;
    for (std::size_t i = 0; i < parameter.length; ++i) value = value * 10 + (parameter.digits[i] - '0');
    return value;
}

bool g_quickAllowed = true;

// The sequences below are carried out alike from either list of parameters: ParameterList, as the
// general reader fills it, or the few small numbers of a common sequence read straight off the
// buffer.

template <class Parameters>
void SelectGraphicRenditionOf(const Parameters& parameters) {
    platform::ColorRef selected = 0x000000;
    bool defaultColour = false;

    std::size_t next = 0;
    while (next < parameters.size() && ApplyAttribute(parameters[next])) ++next;

    // Every parameter from the first that is no attribute on is a colour: its last character
    // picks the colour, its first says foreground ("3") or background ("4").
    for (; next < parameters.size(); ++next) {
        const auto& parameter = parameters[next];
        const char last = parameter.empty() ? '0' : parameter.back();
        if (last == '8') {
            ShowUnusedColourEight();
        } else if (last == '9') {
            selected = ColorTable[7];
            defaultColour = true;
        } else {
            selected = ColorTable[last - '0'];
        }

        const char first = parameter.empty() ? '\0' : parameter.front();
        if (first == '3') {
            Pen.foreground = selected;
            if (defaultColour) {
                Pen.foregroundBright = 0;
                defaultColour = false;
            }
        } else if (first == '4') {
            Pen.background = selected;
            defaultColour = false;
        } else {
            ExitOnUnknownColourCommand(first);
        }
    }

    Pen.foreground = MapIntensity(Pen.foreground, Pen.foregroundBright);
    platform::FrontColor(Pen.foreground);
    platform::BackColor(Pen.background);
}

template <class Parameters>
void SetCursorPositionOf(const Parameters& parameters) {
    Cursor.row = CursorValue(NumberOf(parameters[0]) - 1);
    Cursor.column = parameters.size() > 1 ? CursorValue(NumberOf(parameters[1]) - 1) : 0;
}

// The count of the cursor moves "A" to "D": the current parameter, 0 counting as 1.
template <class Parameters>
int MoveCount(const Parameters& parameters) {
    const int count = NumberOf(parameters.back());
    return count == 0 ? 1 : count;
}

constexpr bool IsFinalLetter(std::uint8_t byte) {
    switch (byte) {
    case 'm': case 'H': case 'A': case 'B': case 'C': case 'D': case 's': case 'u': case 'J': return true;
    default: return false;
    }
}

// Carries out the sequence that a final letter ends.
template <class Parameters>
void CarryOut(std::uint8_t finalLetter, const Parameters& parameters) {
    switch (finalLetter) {
    case 'm': SelectGraphicRenditionOf(parameters); break;
    case 'H': SetCursorPositionOf(parameters); break;
    case 'A': Cursor.row = CursorValue(Cursor.row - MoveCount(parameters)); break;
    case 'B': Cursor.row = CursorValue(Cursor.row + MoveCount(parameters)); break;
    case 'C': Cursor.column = CursorValue(Cursor.column + MoveCount(parameters)); break;
    case 'D': Cursor.column = CursorValue(Cursor.column - MoveCount(parameters)); break;
    case 's':
        Cursor.savedColumn = Cursor.column;
        Cursor.savedRow = Cursor.row;
        break;
    case 'u':
        Cursor.column = Cursor.savedColumn;
        Cursor.row = Cursor.savedRow;
        break;
    case 'J': ClearPage(); break;
    default: break;
    }
}

// Clamps the cursor at the top and left edges once a sequence has ended; there is no bound at the
// right or bottom.
void ClampCursor() {
    if (Cursor.column < 0) Cursor.column = 0;
    if (Cursor.row < 0) Cursor.row = 0;
}

// Carries out one byte of a sequence in the general reader. True when the byte was the final
// letter.
bool SequenceByte(std::uint8_t byte) {
    if (IsDigit(byte)) {
        ParameterList.back().AppendDigit(static_cast<char>(byte));
        return false;
    }
    if (byte == ';') {
        ParameterList.StartParameter();
        return false;
    }
    if (IsFinalLetter(byte)) {
        CarryOut(byte, ParameterList);
        return true;
    }
    // The sequence goes on: the bytes after an unknown one still belong to it.
    ShowUnknownByte(byte);
    return false;
}

// Nearly every sequence of a page is a short one, whole in the read buffer: a few parameters of a
// few digits and a final letter. Such a sequence is read here where it lies and carried out; for
// any other (long parameters, many of them, an unknown byte, the buffer's edge) nothing is taken,
// and the general reader reads it from its start. False then. Kept out of line, so that the bytes
// that are no sequence pass InterpretNextByte without its costs.
[[gnu::noinline]] bool ReadQuickSequence() {
    const std::uint8_t* next = PageBytes.next;
    if (next == PageBytes.end) return false;
    ++next;  // the introducer, not looked at
    QuickParameters parameters;
    std::size_t count = 0;
    for (;;) {
        // The buffer ends in a 0, which is neither a digit nor a separator: the scans stop there.
        const std::uint8_t* const start = next;
        while (IsDigit(*next)) ++next;
        const auto length = static_cast<std::size_t>(next - start);
        if (length > QuickDigits || count == QuickParameterCount) return false;
        parameters.items[count++] = {start, length};
        if (*next != ';') break;
        ++next;
    }
    const std::uint8_t finalLetter = *next;
    if (next == PageBytes.end || !IsFinalLetter(finalLetter)) return false;
    PageBytes.next = next + 1;
    parameters.count = count;
    CarryOut(finalLetter, parameters);
    ClampCursor();
    return true;
}

}  // namespace

// A parameter that is already as long as allowed first drops zeros after its first character (its
// value stays), and otherwise takes the new digit in place of its last one: a number that long is
// beyond any use anyway, and the first and last characters, which the colour codes look at, stay
// right.
void SequenceParameter::AppendDigit(char digit) {
    if (length_ >= MaxParameterLength) {
        std::size_t firstNonZero = 1;
        while (firstNonZero < length_ && digits_[firstNonZero] == '0') ++firstNonZero;
        std::copy(digits_.begin() + firstNonZero, digits_.begin() + length_, digits_.begin() + 1);
        length_ = static_cast<std::uint8_t>(length_ - (firstNonZero - 1));
    }
    if (length_ >= MaxParameterLength)
        digits_[length_ - 1] = digit;
    else
        digits_[length_++] = digit;
}

int ParameterNumber(std::string_view parameter) {
    int value = 0;
    for (char digit : parameter) {
        value = value * 10 + (digit - '0');
        if (value >= 32767) return 32767;
    }
    return value;
}

void InterpretNextByte() {
    const std::uint8_t byte = NextPageByte();
    if (byte == Escape) {
        if (!(g_quickAllowed && ReadQuickSequence())) ReadEscapeSequence();
    } else
        DrawCharacter(static_cast<std::int8_t>(byte));
}

void ReadEscapeSequence() {
    ParameterList.Restart();
    std::uint8_t byte = 0;
    if (NextSequenceByte(byte)) {  // the introducer, "[" in a well-formed file, is not looked at
        for (;;) {
            // The digits and the separators, nearly all of a sequence, straight from the read buffer
            // (which ends in a 0); the rest, and the bytes after a refill, go through SequenceByte.
            PageBytes.next = ParameterList.TakeDigitsAndSeparators(PageBytes.next);
            if (!NextSequenceByte(byte) || SequenceByte(byte)) break;
        }
    }
    ClampCursor();
}

void AllowQuickSequences(bool allowed) { g_quickAllowed = allowed; }

void SelectGraphicRendition() { SelectGraphicRenditionOf(ParameterList); }

void SetCursorPosition() { SetCursorPositionOf(ParameterList); }
