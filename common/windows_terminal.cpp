// The terminal console's Windows back-end: the console with virtual-terminal output (the
// screens' escape codes as on Linux) in UTF-8, so code page 437's box and shade characters
// show as they do there; keys read whole as console events; Ctrl-C and closing the window
// give the console back as it was found. Input that is no console (a pipe, a file) is read
// byte by byte, as on Linux.

#include "terminal_port.h"
#include "windows_calls.h"

#include <chrono>
#include <cstdlib>

namespace {

// The console as it was found and the mode it is in, shared with the control handler.
struct FoundConsole {
    DWORD inputMode = 0, outputMode = 0;
    UINT outputCodePage = 0;
    bool outputKept = false;
} found;
volatile LONG rawModeOn = 0;
volatile LONG fullScreenHeld = 0;
// The first half of a character typed as two UTF-16 units.
ConsoleKeyDecoder consoleKeys;

HANDLE input() {
    return ::GetStdHandle(STD_INPUT_HANDLE);
}

HANDLE output() {
    return ::GetStdHandle(STD_OUTPUT_HANDLE);
}

bool isConsole(HANDLE handle) {
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

// Colours reset and the cursor shown; when the screen was ours, the cursor goes to a fresh
// line below it.
void handBackScreen() {
    static const char screenHeld[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
    static const char plain[] = "\x1b[0m\x1b[?25h\r\n";
    const char* text = fullScreenHeld ? screenHeld : plain;
    DWORD length = fullScreenHeld ? sizeof screenHeld - 1 : sizeof plain - 1;
    DWORD written;
    ::WriteFile(output(), text, length, &written, nullptr);
}

void restoreOutput() {
    if (!found.outputKept) return;
    ::SetConsoleMode(output(), found.outputMode);
    ::SetConsoleOutputCP(found.outputCodePage);
    found.outputKept = false;
}

// Ctrl-C, Ctrl-Break, the window closed: the console goes back as it was, and the program
// ends as it would have.
BOOL WINAPI onControl(DWORD) {
    restoreTerminal();
    if (isConsole(output())) handBackScreen();
    restoreOutput();
    return FALSE;
}

// How long the rest of an escape sequence or of a UTF-8 character is awaited in piped input.
constexpr std::chrono::milliseconds restOfKeyWait{50};

// True when a byte is ready in the pipe within the rest-of-key moment (or its writer is gone,
// so a read returns at once).
bool pipedByteFollows(HANDLE pipe) {
    auto until = std::chrono::steady_clock::now() + restOfKeyWait;
    for (;;) {
        DWORD ready = 0;
        if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr) == 0 || ready > 0)
            return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        ::Sleep(1);
    }
}

// The next byte of input that is no console; -1 at its end, or when not waiting and no byte
// follows soon.
int readByte(bool waiting) {
    HANDLE in = input();
    if (!waiting && ::GetFileType(in) == FILE_TYPE_PIPE && !pipedByteFollows(in)) return -1;
    unsigned char byte;
    DWORD got = 0;
    if (::ReadFile(in, &byte, 1, &got, nullptr) == 0 || got != 1) return -1;
    return byte;
}

ConsoleKeyEvent eventOf(const KEY_EVENT_RECORD& key) {
    return {key.bKeyDown != 0, key.wVirtualKeyCode, static_cast<char16_t>(key.uChar.UnicodeChar),
            key.dwControlKeyState};
}

// The next key typed at the console; -1 when the console is gone.
int consoleKey() {
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (::ReadConsoleInputW(input(), &record, 1, &got) == 0) return -1;
        if (got != 1 || record.EventType != KEY_EVENT) continue;
        int key = decodeConsoleKey(consoleKeys, eventOf(record.Event.KeyEvent));
        if (key != noConsoleKey) return key;
    }
}

} // namespace

bool inputIsTerminal() {
    return isConsole(input());
}

bool outputIsTerminal() {
    return isConsole(output());
}

void catchTerminalExits(bool) {
    ::SetConsoleCtrlHandler(onControl, TRUE);
    // Escape codes on, and UTF-8 out, for as long as the program runs.
    DWORD mode;
    if (!found.outputKept && ::GetConsoleMode(output(), &mode)) {
        found.outputMode = mode;
        found.outputCodePage = ::GetConsoleOutputCP();
        found.outputKept = true;
        ::SetConsoleMode(output(),
                         mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        ::SetConsoleOutputCP(CP_UTF8);
        std::atexit(restoreOutput);
    }
}

void restoreTerminal() {
    if (::InterlockedExchange(&rawModeOn, 0) != 0) ::SetConsoleMode(input(), found.inputMode);
}

// Ctrl-C stays a break, as on a terminal in raw mode.
void enterRawMode() {
    DWORD mode;
    if (!::GetConsoleMode(input(), &mode)) return;
    found.inputMode = mode;
    ::SetConsoleMode(input(), (mode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                             ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                                  ENABLE_PROCESSED_INPUT);
    ::InterlockedExchange(&rawModeOn, 1);
}

bool rawModeActive() {
    return rawModeOn != 0;
}

void setFullScreenHeld(bool held) {
    ::InterlockedExchange(&fullScreenHeld, held ? 1 : 0);
}

// A Windows console is never stopped and continued.
bool takeRedrawWanted() {
    return false;
}

int nextTerminalKey(KeyDecoder& keys, const std::function<void()>&) {
    if (keys.ahead.empty() && inputIsTerminal()) return consoleKey();
    return decodeKey(keys, readByte);
}

bool keyWaiting() {
    HANDLE in = input();
    if (isConsole(in)) {
        // Only an event that types a key counts; the others are taken away.
        for (;;) {
            INPUT_RECORD record;
            DWORD got = 0;
            if (::PeekConsoleInputW(in, &record, 1, &got) == 0 || got == 0) return false;
            if (record.EventType == KEY_EVENT) {
                ConsoleKeyDecoder probe = consoleKeys;
                if (decodeConsoleKey(probe, eventOf(record.Event.KeyEvent)) != noConsoleKey)
                    return true;
            }
            ::ReadConsoleInputW(in, &record, 1, &got);
        }
    }
    if (::GetFileType(in) == FILE_TYPE_PIPE) {
        DWORD ready = 0;
        // A pipe whose writer is gone has its end to give: a read returns at once.
        return ::PeekNamedPipe(in, nullptr, 0, nullptr, &ready, nullptr) == 0 || ready > 0;
    }
    return true; // a file: a read returns at once, a byte or its end
}

void dropTypedAhead() {
    ::FlushConsoleInputBuffer(input());
}

bool writeOutput(std::string_view bytes) {
    HANDLE out = output();
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (::WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                        nullptr) == 0) {
            DWORD error = ::GetLastError();
            return error != ERROR_NO_DATA && error != ERROR_BROKEN_PIPE;
        }
        if (written == 0) break;
        done += written;
    }
    return true;
}
