#include "escape_interpreter.h"
#include "escape_interpreter_testing.h"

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

// The messages are cold and out of line, which keeps the common sequences' code lean.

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

// A one-character code that no pen takes: 3, 4, 6, 7, 8 or 9 (parameters hold digits only).
[[noreturn, gnu::cold, gnu::noinline]] void ExitOnAttribute(char code) {
    switch (code) {
    case '4': ExitWithMessage(AppTitle, "Underline/Blue not supported");
    case '7': ExitWithMessage(AppTitle, "Reversed Text not supported");
    case '8': ExitWithMessage(AppTitle, "Invisible Text not supported and deprecated");
    default: ExitWithMessage(AppTitle, "Unused Color Command, someone is stupid");
    }
}

// An empty parameter has no first character: the text then ends after the colon.
[[noreturn, gnu::cold, gnu::noinline]] void ExitOnUnknownColourCommand(char first) {
    ExitWithMessage(AppTitle, "Unknown Color Command: " + std::string(first ? 1 : 0, first));
}

// The colour sequence's codes, as both readers carry them out. The parameters from the first are
// attributes as long as each is one character; every one from the first longer or empty one on is
// a colour.

// An attribute that only changes the pen: reset, bright, dim or blink. False for the other codes,
// which end the process (ExitOnAttribute).
bool ApplyPenAttribute(char code, PenState& pen) {
    // Reset and bright first: nearly every code is one of them.
    if (code == '1') {
        pen.foregroundBright = 1;
        return true;
    }
    switch (code) {
    case '0':
        pen.foregroundBright = 0;
        pen.foreground = StartForeground;
        pen.background = StartBackground;
        return true;
    case '2': pen.foregroundBright = 0; return true;
    case '5': return true;  // blinking is not shown, and the background is never bright
    default: return false;
    }
}

// What a colour sequence carries from one colour to the next.
struct ColourChoice {
    platform::ColorRef selected = 0x000000;  // kept when a colour names the unused colour 8
    bool defaultColour = false;              // "9" was picked and not yet spent
};

// A colour's last character picks the colour ("9" the default one). False for "8", the unused
// colour, which leaves the choice as it was (ShowUnusedColourEight).
bool PickColour(char last, ColourChoice& choice) {
    if (last == '8') return false;
    if (last == '9') {
        choice.selected = ColorTable[7];
        choice.defaultColour = true;
    } else {
        choice.selected = ColorTable[last - '0'];
    }
    return true;
}

// A colour's first character says where the picked colour goes: "3" the foreground (the default
// one also dims it), "4" the background. False for any other (ExitOnUnknownColourCommand).
bool AssignColour(char first, ColourChoice& choice, PenState& pen) {
    if (first == '3') {
        pen.foreground = choice.selected;
        if (choice.defaultColour) {
            pen.foregroundBright = 0;
            choice.defaultColour = false;
        }
        return true;
    }
    if (first == '4') {
        pen.background = choice.selected;
        choice.defaultColour = false;
        return true;
    }
    return false;
}

// Once every code is carried out, the foreground takes the brightness, and the glyphs that follow
// take the pen.
void EndColours() {
    Pen.foreground = MapIntensity(Pen.foreground, Pen.foregroundBright);
    PageInk(Pen.foreground, Pen.background);
}

// The colour sequence as the general reader has read it.
void SelectGraphicRendition(const SequenceParameters& parameters) {
    ColourChoice choice;
    bool attributes = true;
    for (const SequenceParameter& parameter : parameters) {
        attributes = attributes && parameter.size() == 1;
        if (attributes) {
            if (!ApplyPenAttribute(parameter.front(), Pen)) ExitOnAttribute(parameter.front());
            continue;
        }
        // An empty colour reads as first '\0', last '0'.
        const char first = parameter.empty() ? '\0' : parameter.front();
        const char last = parameter.empty() ? '0' : parameter.back();
        if (!PickColour(last, choice)) ShowUnusedColourEight();
        if (!AssignColour(first, choice, Pen)) ExitOnUnknownColourCommand(first);
    }
    EndColours();
}

// The limits of a short sequence, one the quick readers read where it lies (see below).
constexpr std::size_t QuickDigits = 4;  // 9999 at most: no number to saturate
constexpr std::size_t QuickParameterCount = 8;

// The cursor sequences are carried out alike from either list of parameters: ParameterList, as the
// general reader fills it, or the numbers of a short sequence.
struct QuickNumbers {
    std::array<int, QuickParameterCount> items{};
    std::size_t count = 0;

    std::size_t size() const { return count; }
    int operator[](std::size_t i) const { return items[i]; }
    int back() const { return items[count - 1]; }
};

int NumberOf(const SequenceParameter& parameter) { return ParameterNumber(parameter); }
int NumberOf(int number) { return number; }

bool g_quickAllowed = true;

template <class Parameters>
void SetCursorPosition(const Parameters& parameters) {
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

// Carries out the sequence that a final letter other than "m" ends.
template <class Parameters>
void CarryOutCursorSequence(std::uint8_t finalLetter, const Parameters& parameters) {
    switch (finalLetter) {
    case 'H': SetCursorPosition(parameters); break;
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
    if (byte == 'm') {
        SelectGraphicRendition(ParameterList);
        return true;
    }
    if (IsFinalLetter(byte)) {
        CarryOutCursorSequence(byte, ParameterList);
        return true;
    }
    // The sequence goes on: the bytes after an unknown one still belong to it.
    ShowUnknownByte(byte);
    return false;
}

// The quick readers. Nearly every sequence of a page is a short one, whole in the read buffer: at
// most QuickParameterCount parameters of at most QuickDigits digits, and a final letter. Such a
// sequence is read where it lies and carried out. Any other (long parameters, many of them, an
// unknown byte, the buffer's edge) is left as it is, for the general reader to read from its
// start. The buffer ends in a 0, which is neither a digit, nor a separator, nor a final letter:
// the scans stop there, and the sequence is left.

// A short colour sequence whose codes only change the pen, carried out code by code as it is
// scanned, on a copy of the pen that becomes the pen once the final "m" is found. False, with
// nothing changed, for any other sequence, among them those with a code that warns or ends the
// process: the general reader then says so, in its order.
bool ReadQuickColours(const std::uint8_t* next) {
    PenState pen = Pen;
    ColourChoice choice;
    bool attributes = true;
    for (std::size_t count = 1;; ++count) {
        const std::uint8_t* const digits = next;
        while (IsDigit(*next)) ++next;
        const auto length = static_cast<std::size_t>(next - digits);
        if (length > QuickDigits || count > QuickParameterCount) return false;
        attributes = attributes && length == 1;
        if (attributes) {
            if (!ApplyPenAttribute(static_cast<char>(digits[0]), pen)) return false;
        } else if (length == 0 || !PickColour(static_cast<char>(next[-1]), choice) ||
                   !AssignColour(static_cast<char>(digits[0]), choice, pen)) {
            return false;
        }
        if (*next != ';') break;
        ++next;
    }
    if (*next != 'm') return false;
    PageBytes.next = next + 1;
    Pen = pen;
    EndColours();
    return true;
}

constexpr bool IsCursorLetter(std::uint8_t byte) { return byte != 'm' && IsFinalLetter(byte); }

// A short sequence of any other final letter, its parameters read as numbers. False, with nothing
// changed, for any other sequence. Out of line, to keep its numbers off the colour sequences' stack.
[[gnu::noinline]] bool ReadQuickCursorSequence(const std::uint8_t* next) {
    QuickNumbers numbers;
    for (;;) {
        const std::uint8_t* const digits = next;
        while (IsDigit(*next)) ++next;
        if (static_cast<std::size_t>(next - digits) > QuickDigits || numbers.count == QuickParameterCount)
            return false;
        int value = 0;
        for (const std::uint8_t* digit = digits; digit != next; ++digit) value = value * 10 + (*digit - '0');
        numbers.items[numbers.count++] = value;
        if (*next != ';') break;
        ++next;
    }
    if (!IsCursorLetter(*next)) return false;
    PageBytes.next = next + 1;
    CarryOutCursorSequence(*next, numbers);
    ClampCursor();
    return true;
}

// Reads and carries out a short sequence; false when it is none, with nothing taken. Out of line,
// to keep the path of plain bytes short.
[[gnu::noinline]] bool ReadQuickSequence() {
    if (PageBytes.next == PageBytes.end) return false;
    const std::uint8_t* const parameters = PageBytes.next + 1;  // after the introducer, not looked at
    return ReadQuickColours(parameters) || ReadQuickCursorSequence(parameters);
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

namespace {

// InterpretNextByte, inlined into the page's loop.
[[gnu::always_inline]] inline void InterpretByte() {
    const std::uint8_t byte = NextPageByte();
    if (byte == Escape) {
        if (!(g_quickAllowed && ReadQuickSequence())) ReadEscapeSequence();
    } else
        DrawCharacter(static_cast<std::int8_t>(byte));
}

}  // namespace

void InterpretNextByte() { InterpretByte(); }

void InterpretPage() {
    do {
        InterpretByte();
    } while (!PageSourceAtEnd());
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
