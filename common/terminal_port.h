#pragma once
// What the terminal console asks of the system it runs on: one back-end per system
// (posix_terminal.cpp, windows_terminal.cpp). The state they keep is shared with their
// signal or console handlers, so every way out of the program gives the terminal back.

#include "keys.h"

#include <functional>
#include <string_view>

bool inputIsTerminal();
bool outputIsTerminal();
// Installs the handlers that give the terminal back when the program is stopped or ended by
// a key (Ctrl-C) or a signal, and that take raw mode again when it continues.
void catchTerminalExits(bool inputIsTerminal);

// Raw mode: keys one by one, without echo.
void enterRawMode();
void restoreTerminal();
bool rawModeActive();
// A full-screen session holds the screen: leaving it puts the cursor below the screen.
void setFullScreenHeld(bool held);
// True once after the program was continued from a stop: the screen must be drawn again.
bool takeRedrawWanted();

// The next whole key; -1 when input has ended. continued is called when a stop interrupted
// the wait, before waiting on.
int nextTerminalKey(KeyDecoder& keys, const std::function<void()>& continued);
// True when a key is waiting to be read.
bool keyWaiting();
// Drops keys typed ahead at the terminal.
void dropTypedAhead();
// Writes bytes to standard output; false when nobody reads them any more (a closed pipe).
bool writeOutput(std::string_view bytes);
