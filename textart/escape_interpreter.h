// The ANSI escape interpreter: reads the page file one byte at a time, carries out the escape
// sequences it knows (colours, cursor moves, clearing) and hands every other byte to DrawCharacter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Nothing in the format bounds a sequence, so the reader does: a parameter keeps at most this many
// characters, and a list at most this many parameters (see ReadEscapeSequence).
inline constexpr std::size_t MaxParameterLength = 16;
inline constexpr std::size_t MaxParameters = 64;

// One parameter: text made of digits (possibly empty), held in place so that reading a sequence
// allocates nothing.
class SequenceParameter {
public:
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    char front() const { return digits_[0]; }
    char operator[](std::size_t i) const { return digits_[i]; }
    char back() const { return digits_[length_ - 1]; }
    const char* begin() const { return digits_.data(); }
    const char* end() const { return digits_.data() + length_; }
    operator std::string_view() const { return {digits_.data(), length_}; }

    void clear() { length_ = 0; }
    // Takes a digit whether full or not (see the definition).
    void AppendDigit(char digit);
    // Takes the digits at next while there is room for them; returns the first byte not taken. The
    // bytes must end in one that is no digit.
    const std::uint8_t* TakeDigits(const std::uint8_t* next) {
        std::size_t length = length_;  // a local, which the stores to the digits do not reload
        while (length < MaxParameterLength && static_cast<std::uint8_t>(*next - '0') <= 9)
            digits_[length++] = static_cast<char>(*next++);
        length_ = static_cast<std::uint8_t>(length);
        return next;
    }

private:
    std::array<char, MaxParameterLength> digits_{};
    std::uint8_t length_ = 0;
};

// The parameters of a sequence, at most MaxParameters of them, each in place.
class SequenceParameters {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const SequenceParameter& operator[](std::size_t i) const { return parameters_[i]; }
    const SequenceParameter& front() const { return parameters_[0]; }
    SequenceParameter& back() { return parameters_[count_ - 1]; }
    const SequenceParameter& back() const { return parameters_[count_ - 1]; }
    const SequenceParameter* begin() const { return parameters_.data(); }
    const SequenceParameter* end() const { return parameters_.data() + count_; }

    // Empties the list and gives it one empty parameter, the current one.
    void Restart() {
        count_ = 1;
        parameters_[0].clear();
    }
    // ";": a new empty parameter; once the list is full, the last one afresh instead.
    void StartParameter() {
        if (count_ < MaxParameters) ++count_;
        parameters_[count_ - 1].clear();
    }
    // Takes the digits and the ";" at next, the bulk of a sequence; returns the first byte not
    // taken. The bytes must end in one that is neither.
    const std::uint8_t* TakeDigitsAndSeparators(const std::uint8_t* next) {
        std::size_t count = count_;  // a local, as in TakeDigits
        for (;;) {
            next = parameters_[count - 1].TakeDigits(next);
            if (*next != ';') break;
            ++next;
            if (count < MaxParameters) ++count;
            parameters_[count - 1].clear();
        }
        count_ = count;
        return next;
    }

private:
    std::array<SequenceParameter, MaxParameters> parameters_{};
    std::size_t count_ = 0;
};

// The parameters of the sequence being read. The last one is the current parameter.
extern SequenceParameters ParameterList;

// Reads one byte of the page file: ESC starts an escape sequence, anything else is drawn. A
// short sequence that lies whole in the read buffer is checked where it lies and carried out from
// there as ReadEscapeSequence would, without filling ParameterList; any other goes to
// ReadEscapeSequence.
void InterpretNextByte();
// Interprets the page file's bytes, as InterpretNextByte does, until none is left: a file read to
// its end.
void InterpretPage();

// Reads the rest of a sequence after its ESC and carries it out. The byte after ESC is skipped
// unseen. A file that ends inside a sequence ends the sequence.
void ReadEscapeSequence();

// A parameter as a number: its decimal value, 0 when empty, at most 32767.
int ParameterNumber(std::string_view parameter);
