// The inn: who goes, who gets lucky, what the news says, and the barmaid's wedding that the
// night keeps switched off.

#include "activities.h"
#include "inn.h"
#include "news_and_bars.h"
#include "npc_day_fixture.h"
#include "text_file.h"

#include <gtest/gtest.h>

namespace {

// Puts known starting values under each test, so results can be stated exactly: from 1000
// experience a success must end at 1600 and the wedding at 4000. The two pop-up texts name
// different people, which lets a test tell the barmaid's text from the bard's.
struct InnDay : NpcDay {
    InnDay() {
        npc().level = 3;
        npc().experience = 1000;
        run.logSwitches.logLays = true;
        run.popupTexts.laidBarmaidText = "Violet smiled at me.";
        run.popupTexts.laidBardText = "Brannoc sang for me.";
    }
    // showFields() has to run first, because the text is read back from the console and not from
    // the fields. The 23 characters taken are the length of gotLaidShown.
    std::string flirting() {
        screen.showFields();
        return console.text(56, 8, 23);
    }
};

// Eleven characters and twelve spaces make the 23 that flirting() reads, so a match also proves
// that the rest of the field is blank.
const std::string gotLaidShown = "Got Laid..." + std::string(12, ' ');

TEST(Inn, CharmSixAlwaysSucceedsWithOrWithoutTheNews) {
    struct Case {
        std::uint8_t sex;
        bool logLays;
        std::vector<std::string> news;
    };
    const Case cases[] = {
        {0, true, {"`0  Aldric `%Got laid by `#Violet`%!", newsDivider}},
        {5, true, {"`0  Aldric `%Got laid by `0Brannoc!", newsDivider}},
        {0, false, {}},
    };
    for (const Case& c : cases) {
        InnDay day;
        day.npc().sex = c.sex;
        day.npc().charm = 6;
        day.run.logSwitches.logLays = c.logLays;
        // A scripted draw gives its range and then its result. Here 1 out of 3 lets the visit go
        // on; NobodyGoesWhenTheBarmaidIsMarriedOrTheDrawSaysNo scripts 2 for the opposite.
        day.random.add(3, 1);
        // Only a logged success draws again. The 5 is the highest result of a draw out of 6, so
        // charm 6 has to succeed even against that.
        if (c.logLays) {
            day.random.add(6, 5);
            day.random.add(1, 0); // the announcement: talkativeLevel 1 never speaks
        }
        visitInn(day.run);
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(day.news(), c.news);
        EXPECT_EQ(day.npc().laidCount, 1);
        EXPECT_EQ(day.npc().experience, 1000 + 600);
        EXPECT_EQ(day.flirting(), gotLaidShown);
    }
}

TEST(Inn, ASuccessMayBeAnnouncedBeforeItsNews) {
    InnDay day;
    day.npc().charm = 9;
    day.npc().talkativeLevel = 5;
    day.random.add(3, 1);
    day.random.add(6, 0);
    // The range follows talkativeLevel, here 5, and its highest result, 4, is one that speaks.
    day.random.add(5, 4);
    day.random.add(3, 0); // into the news
    visitInn(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(day.news(), (std::vector<std::string>{
                              "  `5Aldric`2 Announces:`%", "  `%Violet smiled at me.", newsDivider,
                              "`0  Aldric `%Got laid by `#Violet`%!", newsDivider}));
}

TEST(Inn, WithLittleCharmTheDrawDecidesBetweenRefusalAndSilence) {
    for (std::uint8_t sex : {0, 5}) {
        for (int r = 1; r <= 6; ++r) {
            SCOPED_TRACE("sex " + std::to_string(sex) + ", r " + std::to_string(r));
            InnDay day;
            day.npc().sex = sex;
            day.npc().charm = 2;
            day.random.add(3, 1);
            // The loop counts r from 1 and the draw from 0. With charm 2, r = 2 (draw 1) stays
            // silent and r = 3 (draw 2) is the first refusal in the news.
            day.random.add(6, r - 1);
            visitInn(day.run);
            EXPECT_TRUE(day.random.finished());
            std::vector<std::string> news;
            if (r > 2)
                news = {sex == 5 ? "`0  Aldric `%was called a whore by `0Brannoc!"
                                 : "`0  Aldric `%Got kicked in the groin by `#Violet`%!",
                        newsDivider};
            EXPECT_EQ(day.news(), news);
            EXPECT_EQ(day.npc().laidCount, 0);
            EXPECT_EQ(day.npc().experience, 1000);
            // The field shows the same words after a refusal as after a success; the count and the
            // experience tell the two apart.
            EXPECT_EQ(day.flirting(), gotLaidShown);
        }
    }
}

TEST(Inn, NobodyGoesWhenTheBarmaidIsMarriedOrTheDrawSaysNo) {
    for (bool married : {true, false}) {
        InnDay day;
        day.npc().charm = 10;
        day.npc().sex = 5;
        day.run.barmaidTaken = married;
        // A married barmaid ends the visit before its first draw, even for sex 5, whose visits go
        // to the bard.
        if (!married) day.random.add(3, 2);
        visitInn(day.run);
        EXPECT_TRUE(day.random.finished());
        EXPECT_EQ(day.npc().laidCount, 0);
        EXPECT_TRUE(day.news().empty());
        EXPECT_EQ(day.flirting().find("Got Laid"), std::string::npos);
    }
}

TEST(Inn, TheWeddingStepIsOff) {
    InnDay day;
    tryMarryBarmaid(day.run); // no draw is scripted: none may be made
    EXPECT_FALSE(fileExists(day.disk, day.host + "marrage.dat"));
    EXPECT_TRUE(day.news().empty());
}

TEST(Inn, AWeddingNamesTheHusbandOnceANight) {
    InnDay day;
    day.run.table.records.push_back(day.npc());
    day.run.turn.record = 4;
    day.run.popupTexts.marryText = "Wedding bells!";
    day.random.add(20, 3);
    day.random.add(1, 0);
    marryBarmaid(day.run);
    EXPECT_EQ(readTextLines(day.disk, day.host + "marrage.dat"), std::vector<std::string>{"3"});
    EXPECT_EQ(day.news(), (std::vector<std::string>{"`2  `#Violet`2 has `%MARRIED `0Aldric`2!!!!!",
                                                    newsDivider}));
    EXPECT_EQ(day.npc().experience, 1000 + 3000);

    day.run.turn.record = 1; // a later NPC the same night
    // No draws are left in the script, so this second call must return before it draws and must
    // leave the first husband in the file.
    marryBarmaid(day.run);
    EXPECT_TRUE(day.random.finished());
    EXPECT_EQ(readTextLines(day.disk, day.host + "marrage.dat"), std::vector<std::string>{"3"});
}

} // namespace
