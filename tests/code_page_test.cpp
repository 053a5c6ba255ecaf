// Code page 437 shown as UTF-8: every byte becomes its character's UTF-8 form, and the
// character reads back as the byte.

#include "code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The code point of one whole UTF-8 character of two or three bytes; -1 when malformed.
int codeOf(const std::string& utf8) {
    auto rest = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]) & 0x3F; };
    const unsigned char lead = static_cast<unsigned char>(utf8[0]);
    for (std::size_t i = 1; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) return -1;
    if (utf8.size() == 2 && (lead & 0xE0) == 0xC0) return (lead & 0x1F) << 6 | rest(1);
    if (utf8.size() == 3 && (lead & 0xF0) == 0xE0)
        return (lead & 0x0F) << 12 | rest(1) << 6 | rest(2);
    return -1;
}

} // namespace

TEST(CodePage, EveryByteGoesOutAsItsCharacterAndReadsBack) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    const Case known[] = {{'A', "A"},
                          {0x80, "\xC3\x87"},     // C cedilla
                          {0xB0, "\xE2\x96\x91"}, // the progress bar's shade
                          {0xC4, "\xE2\x94\x80"}, // a line across
                          {0xFF, "\xC2\xA0"}};    // no-break space
    for (const Case& c : known) {
        std::string out = "x";
        appendCp437AsUtf8(out, c.byte);
        EXPECT_EQ(out, std::string("x") + c.utf8) << int(c.byte);
    }
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        std::string out;
        appendCp437AsUtf8(out, static_cast<unsigned char>(byte));
        int code = codeOf(out);
        ASSERT_GE(code, 0x80) << byte;
        EXPECT_EQ(cp437OfUnicode(static_cast<unsigned>(code)), byte);
    }
}
