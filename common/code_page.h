#pragma once
// Code page 437, the host game's character set, and the UTF-8 a terminal speaks.

#include <string>

// The UTF-8 form of one code page 437 byte as a terminal shows it; control bytes show as
// blanks.
void appendCp437AsUtf8(std::string& out, unsigned char byte);
// The code page 437 byte of a Unicode character; -1 when the code page has no such character.
int cp437OfUnicode(unsigned code);
