#include "keys.h"

#include "code_page.h"

namespace {

int nextByte(KeyDecoder& decoder, const KeyBytes& bytes, bool waiting) {
    if (decoder.ahead.empty()) return bytes(waiting);
    // Through unsigned char, so a byte such as 0xC3 cannot come out negative and pass for the end
    // of input.
    int byte = static_cast<unsigned char>(decoder.ahead.front());
    decoder.ahead.erase(0, 1);
    return byte;
}

int keyOfFinal(int final) {
    switch (final) {
    case 'A':
        return keyUp;
    case 'B':
        return keyDown;
    case 'C':
        return keyRight;
    case 'D':
        return keyLeft;
    case 'H':
        return keyHome;
    case 'F':
        return keyEnd;
    }
    return keyOther;
}

int keyOfTilde(const std::string& parameters) {
    // Only the first parameter counts, so a modifier is ignored here: "5;2" gives "5", Page Up.
    std::string first = parameters.substr(0, parameters.find(';'));
    if (first == "1" || first == "7") return keyHome;
    if (first == "4" || first == "8") return keyEnd;
    if (first == "2") return keyInsert;
    if (first == "3") return keyDelete;
    if (first == "5") return keyPageUp;
    if (first == "6") return keyPageDown;
    return keyOther;
}

// The rest of a control sequence after ESC "[": parameters, then one final byte. A sequence
// cut short is dropped as one unknown key.
int controlSequence(KeyDecoder& decoder, const KeyBytes& bytes) {
    std::string parameters;
    // The bound stops a sequence that never sends its final byte; what follows the 32nd byte is
    // read as new keys.
    for (int length = 0; length < 32; ++length) {
        int byte = nextByte(decoder, bytes, false);
        if (byte < 0) return keyOther;
        if (byte >= 0x40 && byte <= 0x7E) {
            if (byte == '~') return keyOfTilde(parameters);
            // A modified arrow (ESC "[1;5C") is not the arrow itself.
            return parameters.empty() ? keyOfFinal(byte) : keyOther;
        }
        if (byte < 0x20 || byte > 0x3F) {
            decoder.ahead.insert(decoder.ahead.begin(), static_cast<char>(byte));
            return keyOther;
        }
        parameters += static_cast<char>(byte);
    }
    return keyOther;
}

int afterEscape(KeyDecoder& decoder, const KeyBytes& bytes) {
    int byte = nextByte(decoder, bytes, false);
    if (byte < 0) return escapeKey;
    if (byte == '[') return controlSequence(decoder, bytes);
    if (byte == 'O') {
        int final = nextByte(decoder, bytes, false);
        return final < 0 ? keyOther : keyOfFinal(final);
    }
    // Escape followed by anything else: the Escape key, then that key.
    decoder.ahead.insert(decoder.ahead.begin(), static_cast<char>(byte));
    return escapeKey;
}

// A character of two to four UTF-8 bytes, as its code page 437 byte.
int utf8Character(KeyDecoder& decoder, const KeyBytes& bytes, int lead) {
    int following = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    // Keeps the lead byte's payload: mask 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    unsigned code = static_cast<unsigned>(lead) & (0x3Fu >> following);
    for (int i = 0; i < following; ++i) {
        int byte = nextByte(decoder, bytes, false);
        if (byte < 0) return keyRefused;
        if ((byte & 0xC0) != 0x80) {
            decoder.ahead.insert(decoder.ahead.begin(), static_cast<char>(byte));
            return keyRefused;
        }
        code = (code << 6) | (static_cast<unsigned>(byte) & 0x3F);
    }
    static const unsigned smallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses a code spelled with more bytes than it needs: E0 80 80 gives 0, below 0x800.
    if (code < smallest[following]) return keyRefused;
    int cp437 = cp437OfUnicode(code);
    return cp437 < 0 ? keyRefused : cp437;
}

} // namespace

int decodeKey(KeyDecoder& decoder, const KeyBytes& bytes) {
    int byte = nextByte(decoder, bytes, true);
    // The end of input, -1, also takes this branch and is returned unchanged.
    if (byte < 0x80) return byte == escapeKey ? afterEscape(decoder, bytes) : byte;
    if (byte < 0xC2 || byte > 0xF4) return keyRefused;
    return utf8Character(decoder, bytes, byte);
}

LineKey lineKeyAction(int key, std::size_t length, std::size_t maxLength, bool crEnds) {
    if (key == '\n' || (key == '\r' && crEnds)) return LineKey::end;
    // Tested before the length, so a full line can still be shortened.
    if (isBackspaceKey(key)) return LineKey::erase;
    if (!isTextKey(key) || length >= maxLength) return LineKey::ignore;
    return LineKey::add;
}

namespace {

// The console's virtual-key codes of the keys that type no character.
int keyOfVirtualKey(std::uint16_t virtualKey) {
    switch (virtualKey) {
    case 0x21:
        return keyPageUp;
    case 0x22:
        return keyPageDown;
    case 0x23:
        return keyEnd;
    case 0x24:
        return keyHome;
    case 0x25:
        return keyLeft;
    case 0x26:
        return keyUp;
    case 0x27:
        return keyRight;
    case 0x28:
        return keyDown;
    case 0x2D:
        return keyInsert;
    case 0x2E:
        return keyDelete;
    }
    // F1 to F24.
    return virtualKey >= 0x70 && virtualKey <= 0x87 ? keyOther : noConsoleKey;
}

// Shift, Ctrl (left or right) and Alt (left or right) in the console's control-key state.
constexpr std::uint32_t modifierBits = 0x0010 | 0x0008 | 0x0004 | 0x0002 | 0x0001;

} // namespace

int decodeConsoleKey(ConsoleKeyDecoder& decoder, const ConsoleKeyEvent& event) {
    if (!event.keyDown) return noConsoleKey;
    if (event.character == 0) {
        decoder.highSurrogate = 0;
        int key = keyOfVirtualKey(event.virtualKey);
        if (key != noConsoleKey && key != keyOther && (event.modifiers & modifierBits) != 0)
            return keyOther;
        return key;
    }
    // A typed character counts whatever modifiers made it (AltGr is Ctrl and Alt together).
    char32_t code = event.character;
    if (code >= 0xD800 && code <= 0xDBFF) {
        decoder.highSurrogate = event.character;
        return noConsoleKey;
    }
    if (code >= 0xDC00 && code <= 0xDFFF) {
        char32_t high = decoder.highSurrogate;
        decoder.highSurrogate = 0;
        if (high == 0) return keyRefused;
        code = 0x10000 + ((high - 0xD800) << 10) + (code - 0xDC00);
    }
    decoder.highSurrogate = 0;
    if (code < 0x80) return static_cast<int>(code);
    int cp437 = cp437OfUnicode(static_cast<unsigned>(code));
    return cp437 < 0 ? keyRefused : cp437;
}
