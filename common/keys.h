#pragma once
// Keys as the consoles read them: the bytes a keyboard sends, gathered into whole keys. An
// arrow or function key arrives as an escape sequence and is one key; a typed character
// arrives as UTF-8 and is one key, its code page 437 byte.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Keys beyond the 256 bytes of code page 437.
enum SpecialKey : int {
    keyUp = 0x100,
    keyDown,
    keyRight,
    keyLeft,
    keyHome,
    keyEnd,
    keyInsert,
    keyDelete,
    keyPageUp,
    keyPageDown,
    keyOther,   // any other escape sequence: function keys, modified keys
    keyRefused, // a character code page 437 cannot hold, or broken UTF-8
};
constexpr int escapeKey = 27;

inline bool isSpecialKey(int key) {
    return key >= 0x100;
}
// A key that may enter a text field: a printable character of code page 437.
inline bool isTextKey(int key) {
    return (key >= 0x20 && key < 0x7F) || (key >= 0x80 && key <= 0xFF);
}
inline bool isBackspaceKey(int key) {
    return key == 8 || key == 127;
}

// The bytes of the keyboard. The source returns the next byte, or -1: at the end of input
// when waiting is true, and when nothing follows within a moment when it is false (the rest
// of a key is never awaited long, so a lone Escape stays a key of its own).
using KeyBytes = std::function<int(bool waiting)>;

// Bytes read ahead of the key they belong to.
struct KeyDecoder {
    std::string ahead;
};

// The next whole key; -1 when input has ended.
int decodeKey(KeyDecoder& decoder, const KeyBytes& bytes);

// A key event as the Windows console reports it (its KEY_EVENT_RECORD): whether the key went
// down, its virtual-key code, the UTF-16 unit it types (0 for none) and the modifiers held.
struct ConsoleKeyEvent {
    bool keyDown = true;
    std::uint16_t virtualKey = 0;
    char16_t character = 0;
    std::uint32_t modifiers = 0; // the console's control-key state bits
};
// A character beyond UTF-16's first plane comes as two events: the first half waits here.
struct ConsoleKeyDecoder {
    char16_t highSurrogate = 0;
};
// What a console event gives, as decodeKey gives it for the same key on a terminal: an arrow,
// Home, End, Page Up or Down, Insert or Delete as its special key (keyOther with Shift, Ctrl or
// Alt held, or for a function key); a typed character as its code page 437 byte, keyRefused
// when that has none; noConsoleKey for an event that types nothing (a key let go, Shift
// alone, the first half of a pair).
constexpr int noConsoleKey = -2;
int decodeConsoleKey(ConsoleKeyDecoder& decoder, const ConsoleKeyEvent& event);

// What a key does to a line being typed.
enum class LineKey { end, erase, add, ignore };
// Enter ends the line (a carriage return only when crEnds: piped lines end at a line feed
// and a carriage return before it is dropped); backspace takes back the last character;
// only text keys enter the line, while it holds fewer than maxLength characters.
LineKey lineKeyAction(int key, std::size_t length, std::size_t maxLength, bool crEnds);
