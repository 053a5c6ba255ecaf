#pragma once
// Code page 437, the host game's character set, as UTF-8 for terminals and web pages.

#include <string>

// Appends one byte of code page 437 as UTF-8; bytes below 128 go as they are.
void appendCp437AsUtf8(std::string& out, unsigned char byte);
// The code page 437 byte of a Unicode character; -1 when the code page has no such character.
int cp437OfUnicode(unsigned code);
