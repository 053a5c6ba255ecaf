// The text-file editors: phrases and their import, item names, pop-up texts, log switches,
// reply pairs, random mail and attachment messages.

#include "default_files.h"
#include "editor_fixture.h"
#include "text_editors.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The screen's text begins with the expected rows.
#define EXPECT_STARTS(text, start)                                                                 \
    do {                                                                                           \
        std::string expectedStart = (start);                                                       \
        EXPECT_EQ((text).substr(0, expectedStart.size()), expectedStart);                          \
    } while (false)

Lines numbered(const std::string& stem, int count) {
    Lines lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(stem + std::to_string(i));
    return lines;
}

Lines phraseFile(const Lines& phrases) {
    Lines lines = {std::to_string(phrases.size())};
    lines.insert(lines.end(), phrases.begin(), phrases.end());
    return lines;
}

TEST(PhraseEditor, KeysAndWhatQuitWrites) {
    struct Case {
        const char* keys;
        Lines written; // phrases.txt after the keys
    };
    const Lines three = {"one", "two", "three"};
    const Case cases[] = {
        {">DQ", {"one", "three"}},  // deleting phrase 2 of 3
        {">>>DQ", {"one", "two"}},  // > at the last does nothing
        {"<<DQ", {"two", "three"}}, // < at the first does nothing
        {"I\rQ", {"one", "two", "three", "FILL ME IN"}},
        {"IA new line\nQ", {"one", "two", "three", "A new line"}},
        {">CQ", {"one", "two", "three", "two"}},
        {"Ex\b`4red one\nQ", {"`4red one", "two", "three"}},
        {"E\rQ", {"one", "two", "three"}},
        {"DDDDQ", {}},
        {"DDDEQ", {}}, // E with no phrase left keeps the screen and the deletions
        // Arrows and page keys page like > and <; other special keys do nothing.
        {"\x1b[C\x1b[BDQ", {"one", "two"}},
        {"\x1b[6~\x1b[5~\x1b[DDQ", {"two", "three"}},
        {"\x1bOP\x1b[15~\x1b[1;5ADQ", {"two", "three"}},
        {"X", {"one", "two", "three"}}, // any other key leaves without writing
        // With unsaved edits any other key only redraws, so nothing is lost unseen.
        {">DXQ", {"one", "three"}},
        {"IA new line\n\tz\x1b[15~Q", {"one", "two", "three", "A new line"}},
        {">D<C\x1bQ", {"one", "three", "one"}},
        {"E\rX", {"one", "two", "three"}}, // an entry kept as it was is no edit
        {"CDX", {"one", "two", "three"}},  // back as loaded: X leaves
    };
    for (const Case& c : cases) {
        EditorFixture f;
        writeTextLines(f.disk, f.file("phrases.txt"), phraseFile(three));
        f.console.type(c.keys);
        runPhraseEditor(f.run);
        EXPECT_FALSE(f.console.inputLeft()) << c.keys;
        EXPECT_EQ(f.lines("phrases.txt"), phraseFile(c.written)) << c.keys;
    }
}

// The editor reads the count as the bar does: in 8 bits, and a phrase past the file's end is
// an empty one.
TEST(PhraseEditor, TheCountIsReadAsTheBarReadsIt) {
    struct Case {
        Lines file;
        Lines written; // after Q
        bool warned;
    };
    const Case cases[] = {
        {{"3", "one", "two"}, {"3", "one", "two", ""}, false},
        {{"258", "one", "two", "three"}, {"2", "one", "two"}, true},
        {{"0", "one"}, {"0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file[0]);
        EditorFixture f;
        writeTextLines(f.disk, f.file("phrases.txt"), c.file);
        f.console.type(c.warned ? "\rQ" : "Q");
        runPhraseEditor(f.run);
        EXPECT_EQ(f.lines("phrases.txt"), c.written);
        EXPECT_EQ(f.console.transcript().find("phrases.txt counts") != std::string::npos, c.warned);
    }
}

TEST(PhraseEditor, ScreenAfterDeletes) {
    EditorFixture f;
    writeTextLines(f.disk, f.file("phrases.txt"), phraseFile({"one", "`4two", "three"}));
    f.console.type(">");
    EXPECT_THROW(runPhraseEditor(f.run), EndOfInput);
    EXPECT_STARTS(f.screenText(), "Phrase  (2 of 3)\n\ntwo\n\n"
                                  "(E)dit Phrase     (>) Next Phrase     (<) Previous "
                                  "Phrase     (Q)uit to Main\n"
                                  "(D)elete Phrase   (I) Insert Phrase   (C) Copy Phrase\n");
    EXPECT_EQ(f.console.cell(1, 1).colour, 10);
    EXPECT_EQ(f.console.cell(1, 3).colour, 4) << "the colour code is shown as colour";
    EXPECT_EQ(f.console.cell(1, 5).colour, 4) << "the commands in the colour the phrase left";

    EditorFixture g;
    writeTextLines(g.disk, g.file("phrases.txt"), phraseFile({"one", "two", "three"}));
    g.console.type(">D");
    EXPECT_THROW(runPhraseEditor(g.run), EndOfInput);
    EXPECT_EQ(g.console.text(1, 1, 16), "Phrase  (2 of 2)");
    EXPECT_EQ(g.console.text(1, 3, 5), "three");

    EditorFixture h;
    writeTextLines(h.disk, h.file("phrases.txt"), phraseFile({"one", "two", "three"}));
    h.console.type(">>D");
    EXPECT_THROW(runPhraseEditor(h.run), EndOfInput);
    EXPECT_EQ(h.console.text(1, 1, 16), "Phrase  (2 of 2)") << "the new last phrase";
    EXPECT_EQ(h.console.text(1, 3, 5), "two  ");
}

TEST(PhraseEditor, LongLinesAreCutAndTheListIsFullAt255) {
    EditorFixture f;
    writeTextLines(f.disk, f.file("phrases.txt"), phraseFile({std::string(90, 'a')}));
    f.console.type("Q");
    runPhraseEditor(f.run);
    EXPECT_EQ(f.lines("phrases.txt")[1], std::string(70, 'a'));

    EditorFixture full;
    writeTextLines(full.disk, full.file("phrases.txt"), phraseFile(numbered("p", 255)));
    full.console.type("I\rC\rQ");
    runPhraseEditor(full.run);
    EXPECT_EQ(full.lines("phrases.txt"), phraseFile(numbered("p", 255)));
    EXPECT_NE(full.console.transcript().find("The phrase list is full"), std::string::npos);
}

TEST(BarTextImport, AppendsEveryLineAfterTheOldPhrases) {
    EditorFixture f;
    Lines old = numbered("old ", 20);
    old[3] = std::string(90, 'x'); // the importer copies old lines whole
    writeTextLines(f.disk, f.file("phrases.txt"), phraseFile(old));
    Lines source = numbered("new ", 10);
    source[4] = "";
    writeTextLines(f.disk, f.file("chatter.txt"), source);
    f.console.type("chatter.txt\n");
    importBarText(f.run);
    Lines expected = old;
    expected.insert(expected.end(), source.begin(), source.end());
    EXPECT_EQ(f.lines("phrases.txt"), phraseFile(expected));
    EXPECT_TRUE(fileExists(f.disk, f.file("temp.tem")));
    EXPECT_EQ(f.console.text(1, 1, 25), "Bar Text File Importer...");
}

TEST(BarTextImport, MissingSourceAndAFullList) {
    EditorFixture f;
    writeTextLines(f.disk, f.file("phrases.txt"), phraseFile({"one"}));
    f.console.type("nowhere.txt\n\r");
    importBarText(f.run);
    EXPECT_NE(f.console.transcript().find("File Not Found..."), std::string::npos);
    EXPECT_NE(f.console.transcript().find("<<ANY KEY TO KONTINUE>>"), std::string::npos);
    EXPECT_EQ(f.lines("phrases.txt"), phraseFile({"one"}));
    EXPECT_FALSE(fileExists(f.disk, f.file("temp.tem")));

    EditorFixture g;
    writeTextLines(g.disk, g.file("phrases.txt"), phraseFile(numbered("p", 250)));
    writeTextLines(g.disk, g.file("more.txt"), numbered("m", 8));
    g.console.type("more.txt\n\r");
    importBarText(g.run);
    Lines expected = numbered("p", 250);
    for (int i = 1; i <= 5; ++i)
        expected.push_back("m" + std::to_string(i));
    EXPECT_EQ(g.lines("phrases.txt"), phraseFile(expected));
    EXPECT_NE(g.console.transcript().find("Only 5 of the 8 lines were added"), std::string::npos);

    EditorFixture over;
    Lines counted = phraseFile(numbered("p", 256));
    writeTextLines(over.disk, over.file("phrases.txt"), counted);
    writeTextLines(over.disk, over.file("more.txt"), {"m"});
    over.console.type("more.txt\n\r");
    importBarText(over.run);
    EXPECT_EQ(over.lines("phrases.txt"), counted) << "a file past the limit is not rewritten";
    EXPECT_NE(over.console.transcript().find("phrases.txt counts 256 phrases"), std::string::npos);
}

TEST(ItemEditor, FifteenNamesOfAtMost30) {
    struct Case {
        int fileLines;
        const char* keys;
        std::function<void(const Lines&)> check;
    };
    const Case cases[] = {
        {12, "Q",
         [](const Lines& l) {
             ASSERT_EQ(l.size(), 15u);
             EXPECT_EQ(l[11], "Blade 12");
             EXPECT_EQ(l[12], "");
         }},
        {20, "q", [](const Lines& l) { EXPECT_EQ(l, numbered("Blade ", 15)); }},
        {15, "aStaff\nFBow\n0G3\rQ",
         [](const Lines& l) {
             EXPECT_EQ(l[9], "Staff");
             EXPECT_EQ(l[14], "Bow");
             EXPECT_EQ(l[2], "Blade 3");
         }},
        {15,
         "1"
         "A blade of thirty-five characters!!\nQ",
         [](const Lines& l) { EXPECT_EQ(l[0], "A blade of thirty-five charact"); }},
    };
    for (const Case& c : cases) {
        EditorFixture f;
        writeTextLines(f.disk, f.file("weapons.txt"), numbered("Blade ", c.fileLines));
        f.console.type(c.keys);
        runItemEditor(f.run, "weapons.txt", "Weapons Editor...");
        SCOPED_TRACE(c.keys);
        c.check(f.lines("weapons.txt"));
    }
}

TEST(ItemEditor, ScreenAndALongNameCut) {
    EditorFixture f;
    Lines names = numbered("Coat ", 15);
    names[0] = std::string(35, 'c');
    writeTextLines(f.disk, f.file("armor.txt"), names);
    f.console.type("z");
    EXPECT_THROW(runItemEditor(f.run, "armor.txt", "Armor Editor..."), EndOfInput);
    EXPECT_EQ(f.console.text(1, 1, 15), "Armor Editor...");
    EXPECT_EQ(f.console.text(1, 3, 33), "1 " + std::string(30, 'c') + " ");
    EXPECT_EQ(f.console.text(1, 12, 9), "A Coat 10");
    EXPECT_EQ(f.console.text(1, 19, 7), "Q: Quit");
    EXPECT_EQ(f.console.text(1, 22, 14), "Your Command? ");
    EXPECT_EQ(f.console.cell(1, 3).colour, 10);
    EXPECT_EQ(f.console.cell(3, 3).colour, 11);
    EXPECT_EQ(f.console.cell(4, 19).colour, 13);
    EXPECT_EQ(f.console.cell(1, 22).colour, 14);
}

TEST(PopupEditor, DefaultsEntriesAndCuts) {
    EditorFixture f;
    f.console.type("Q");
    runPopupEditor(f.run);
    EXPECT_EQ(readWholeFile(f.disk, f.file("popup.cfg")), joinTextLines(shippedLines("popup.cfg")));

    EditorFixture g;
    writeTextLines(g.disk, g.file("popup.cfg"), {"`4wed", "win", std::string(80, 'w')});
    g.console.type("2\n"
                   "3Beaten by %N\n"
                   "z"
                   "Q");
    runPopupEditor(g.run);
    Lines expected = {"`4wed", "win", "Beaten by %N", "", "", "", "", "", ""};
    EXPECT_EQ(g.lines("popup.cfg"), expected);
    const std::string& seen = g.console.transcript();
    EXPECT_NE(seen.find("What a NPC would announce or say in either bar when he lost to another "
                        "player:\nUse %N (it needs to be in CAPS) for the name of the player who "
                        "won!\n    5    10"),
              std::string::npos);

    EditorFixture h;
    writeTextLines(h.disk, h.file("popup.cfg"), {"`4wed", std::string(80, 'w')});
    h.console.type("Q");
    runPopupEditor(h.run);
    EXPECT_EQ(h.lines("popup.cfg")[1], std::string(80, 'w')) << "the game's 80 are kept";
    EXPECT_EQ(h.console.row(5), std::string(80, ' ')) << "70 shown, filling row 4";
    EXPECT_EQ(h.console.text(1, 6, 10), "3> Lose : ");
    EXPECT_EQ(h.console.text(1, 3, 14), "1> Marry: wed ");
    EXPECT_EQ(h.console.cell(1, 3).colour, 13);
    EXPECT_EQ(h.console.cell(11, 3).colour, 4);
    EXPECT_EQ(h.console.cell(11, 4).colour, 11) << "each text starts in light cyan";
}

TEST(LogWriteEditor, TogglesAndWritesOneCharacterLines) {
    EditorFixture f;
    writeTextLines(f.disk, f.file("logwrite.cfg"), {"no thanks", "yes please", "", "Y", "x"});
    f.console.type("11"
                   "2"
                   "3"
                   "4"
                   "9"
                   "q");
    runLogWriteEditor(f.run);
    EXPECT_EQ(f.lines("logwrite.cfg"), (Lines{"N", "N", "N", "N", "Y"}))
        << "off -> on -> off; every line but N or n is on, and a toggle turns it off";

    EditorFixture g;
    writeTextLines(g.disk, g.file("logwrite.cfg"), {"no thanks", "yes", "", "Y", "x"});
    g.console.type("Q");
    runLogWriteEditor(g.run);
    EXPECT_EQ(g.lines("logwrite.cfg"), (Lines{"N", "Y", "Y", "Y", "Y"}));
    EXPECT_STARTS(g.screenText(), "Log Write Editor...\n\n"
                                  "1. Death to Monster    : Not Written\n"
                                  "2. Lays                : Written\n"
                                  "3. Player Fight Results: Written\n"
                                  "4. Game Winning        : Written\n"
                                  "5. Beat Master         : Written\n");

    EditorFixture missing;
    missing.console.type("Q");
    EXPECT_THROW(runLogWriteEditor(missing.run), IoError);
}

TEST(ReplyEditor, PairsAndTheDefaultReply) {
    struct Case {
        Lines file;
        const char* keys;
        Lines written;
    };
    const Case cases[] = {
        {{"Go away"}, "Q", {"Go away", "", ""}},
        {{"Go away"}, "2D<Q", {"Go away", "", ""}}, // 2, D and < do nothing on record 0
        {{"Go away", "gold", "Keep it"}, ">DQ", {"Go away"}},
        {{"Go away", "gold", "Keep it"},
         "I\r1love\n2Me too\nQ",
         {"Go away", "gold", "Keep it", "love", "Me too"}},
        {{"Go away", "gold", "Keep it"}, "1\nQ", {"Go away", "gold", "Keep it"}},
        {{"Go away", "gold", "Keep it"},
         "1DON'T\n>1"
         "0123456789012345678901234567890123456789"
         "01234567890123456789012345678901234567890\nQ",
         {"DON'T", "0123456789012345678901234567890123456789012345678901234567890123456789",
          "Keep it"}},
        // Left pages back; it never deletes.
        {{"Go away", "gold", "Keep it"}, "\x1b[D\x1b[DQ", {"Go away", "gold", "Keep it"}},
        {{"Go away", "gold", "Keep it"}, "\x1b[CDQ", {"Go away"}},
    };
    for (const Case& c : cases) {
        EditorFixture f;
        writeTextLines(f.disk, f.file("aireply.cfg"), c.file);
        f.console.type(c.keys);
        runReplyEditor(f.run);
        EXPECT_EQ(f.lines("aireply.cfg"), c.written) << c.keys;
        EXPECT_FALSE(f.console.inputLeft()) << c.keys;
    }
}

TEST(ReplyEditor, ScreensAndTheLimitOfPairs) {
    EditorFixture f;
    writeTextLines(f.disk, f.file("aireply.cfg"), {"Go away"});
    f.console.type(">");
    EXPECT_THROW(runReplyEditor(f.run), EndOfInput);
    const std::string& seen = f.console.transcript();
    EXPECT_NE(seen.find("Record 0 of 1\n\nThis is the line displayed"), std::string::npos);
    EXPECT_EQ(f.console.text(1, 3, 13), "Record 1 of 1");
    EXPECT_EQ(f.console.text(1, 5, 34), "Received Text to take action upon:");

    EditorFixture full;
    Lines file = {"Go away"};
    for (int i = 1; i <= 200; ++i) {
        file.push_back("word" + std::to_string(i));
        file.push_back("reply" + std::to_string(i));
    }
    writeTextLines(full.disk, full.file("aireply.cfg"), file);
    full.console.type("I\rQ");
    runReplyEditor(full.run);
    EXPECT_EQ(full.lines("aireply.cfg"), file);
    EXPECT_NE(full.console.transcript().find("The list is full"), std::string::npos);

    EditorFixture longer;
    Lines more = file;
    more.push_back("word201");
    more.push_back("reply201");
    writeTextLines(longer.disk, longer.file("aireply.cfg"), more);
    longer.console.type("\rQ");
    runReplyEditor(longer.run);
    EXPECT_EQ(longer.lines("aireply.cfg"), file) << "the 200 pairs NPCs use, after a warning";
    EXPECT_NE(longer.console.transcript().find("aireply.cfg holds more than 200 pairs"),
              std::string::npos);
}

TEST(MailEditor, PagesEntriesAndTheSwitch) {
    struct Case {
        Lines file; // empty: no aimail.cfg
        const char* keys;
        Lines written;
    };
    Lines three = {"0", "m1", "m2", "m3"};
    Lines twenty = {"0"};
    for (const std::string& m : numbered("m", 20))
        twenty.push_back(m);
    Lines nineteen = twenty;
    nineteen.erase(nineteen.begin() + 5);
    Lines fifteen = three;
    fifteen.resize(15, "");
    fifteen.push_back("new F");
    const Case cases[] = {
        {{}, "Q", shippedLines("aimail.cfg")},
        {three, "Fnew F\nQ", fifteen},
        {twenty, "X5\nQ", nineteen},
        {twenty, "X0\nX21\nXfive\nQ", twenty}, // nothing removed
        {three, "TQ", {"200", "m1", "m2", "m3"}},
        {three, "T1Q", three},
        {{"456", "m1"}, "Q", {"200", "m1"}}, // 456 keeps 200 in its low 8 bits
        {three, "2\nQ", three},
        {three, "\x1b[D\r\x1b[A\x1b[6~Q", three}, // arrows open no entry
    };
    for (const Case& c : cases) {
        EditorFixture f;
        if (!c.file.empty()) writeTextLines(f.disk, f.file("aimail.cfg"), c.file);
        f.console.type(c.keys);
        runMailEditor(f.run);
        EXPECT_EQ(f.lines("aimail.cfg"), c.written) << c.keys;
        EXPECT_FALSE(f.console.inputLeft()) << c.keys;
    }
}

TEST(MailEditor, InsertPageWaitsForAFullPage) {
    EditorFixture f;
    writeTextLines(f.disk, f.file("aimail.cfg"), {"0", "m1", "m2", "m3"});
    f.console.type("I\r");
    EXPECT_THROW(runMailEditor(f.run), EndOfInput);
    const std::string& seen = f.console.transcript();
    EXPECT_NE(seen.find("Fill up the empty ones on this list first!\n\n<<< PAUSE >>>"),
              std::string::npos);
    EXPECT_EQ(f.console.text(1, 3, 30), "Page 1. 3 messages total!     ");
    EXPECT_EQ(f.console.text(1, 5, 5), "1) m1");
    EXPECT_EQ(f.console.text(1, 19, 3), "F) ");

    EditorFixture g;
    Lines full = {"0"};
    for (const std::string& m : numbered("m", 15))
        full.push_back(m);
    writeTextLines(g.disk, g.file("aimail.cfg"), full);
    g.console.type("I1sixteen\n>");
    EXPECT_THROW(runMailEditor(g.run), EndOfInput);
    EXPECT_EQ(g.console.text(1, 3, 26), "Page 2. 16 messages total!");
    EXPECT_EQ(g.console.text(1, 5, 10), "1) sixteen");
}

TEST(MailEditor, FreshFileAndTheEndOfTheList) {
    EditorFixture f;
    f.console.type("");
    EXPECT_THROW(runMailEditor(f.run), EndOfInput);
    Lines shipped = shippedLines("aimail.cfg");
    EXPECT_EQ(f.console.text(1, 3, 26),
              "Page 1. " + std::to_string(shipped.size() - 1) + " messages total!");
    EXPECT_EQ(f.console.text(1, 5, static_cast<int>(shipped[1].size()) + 3), "1) " + shipped[1]);

    EditorFixture g;
    Lines file = {"0"};
    for (const std::string& m : numbered("m", 260))
        file.push_back(m);
    writeTextLines(g.disk, g.file("aimail.cfg"), file);
    // Page 17 is the last: > and I stay there, and its entry F is message 255.
    g.console.type("\r" + std::string(17, '>') + "IFx\nQ");
    runMailEditor(g.run);
    Lines kept(file.begin(), file.begin() + 256);
    kept.back() = "x";
    EXPECT_EQ(g.lines("aimail.cfg"), kept) << "the first 255 kept, nothing past the 255th";
    EXPECT_NE(g.console.transcript().find("aimail.cfg holds more than 255 messages"),
              std::string::npos);
    EXPECT_EQ(g.console.text(1, 3, 7), "Page 17");
}

TEST(AttachedEditor, CreatedWithDefaultsAndEdited) {
    EditorFixture f;
    f.console.type("2`4Gold for you\n3\nQ");
    runAttachedEditor(f.run);
    Lines shipped = shippedLines("attached.cfg");
    EXPECT_EQ(f.lines("attached.cfg"), (Lines{shipped[0], "`4Gold for you", shipped[2]}));
    EditorFixture g;
    g.console.type("Q");
    runAttachedEditor(g.run);
    EXPECT_EQ(g.lines("attached.cfg"), shipped);
    EXPECT_STARTS(g.screenText(),
                  "Attached Messages Editor...\n\n1. When an NPC has been killed by the attached "
                  "person:\n");
    EXPECT_EQ(g.console.cell(1, 4).colour, 14);
}

} // namespace
