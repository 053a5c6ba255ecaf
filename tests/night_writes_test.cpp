/*
 * Checks that the writes an NPC makes in the night reach the run's event listener with the right
 * file, in the right order and number. A table pairs a write with the random draws it uses up and
 * the files it should report. Each case builds a fresh day, puts a recording listener into a run
 * of its own and performs the write. What was heard is then compared with the expected names and
 * with the bytes that really changed on the in-memory disk.
 */
#include "night_writes.h"

#include "mail_files.h"
#include "npc_day_fixture.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// What the listeners hear of the night's writes, each as the file it names.
struct HeardWrites : NightEvents {
    explicit HeardWrites(std::string directory) : host(std::move(directory)) {}
    void newsEntry() override { heard.push_back(host + "lognow.txt"); }
    void barEntry(const std::string& barFile) override { heard.push_back(host + barFile); }
    void mailSent(int receiver) override { heard.push_back(mailPath(host, receiver)); }
    void mailAnswered(int receiver) override {
        // The prefix keeps an answer apart from a letter to the same mailbox, so mixing up the two
        // events fails the comparison.
        heard.push_back("answer " + mailPath(host, receiver));
    }
    std::string host;
    std::vector<std::string> heard;
};

// Each write is told once per entry or message it adds, and only a file it changed is told.
TEST(NightWrites, EveryWriteIsToldWithTheFileItChanged) {
    using Write = std::function<void(EngineRun&)>;
    struct Case {
        const char* what;
        std::vector<ScriptedRandom::Draw> draws;
        Write write;
        std::vector<std::string> heard; // file names in the host directory, "answer " first
    };
    const std::vector<Case> cases = {
        {"news",
         {},
         [](EngineRun& run) { postNews(run, {"  `2Something happened."}); },
         {"lognow.txt"}},
        {"one message",
         {},
         [](EngineRun& run) {
             sendMail(run, 3, {"", "  `2A letter", ""});
         },
         {"mail2.dat"}},
        {"two messages in one append",
         {},
         [](EngineRun& run) {
             // Receiver 2 has mail1.dat, as records count from one and mail files from zero. The
             // last argument says the append holds two messages, so the same file is heard twice.
             sendMail(run, 2, {"`%  note", "`b100"}, 2);
         },
         {"mail1.dat", "mail1.dat"}},
        {"a note from the NPC",
         {},
         [](EngineRun& run) { sendNpcNote(run, 2, {"`%  Hello"}); },
         {"mail1.dat"}},
        {"an answer",
         {},
         [](EngineRun& run) {
             sendAnswer(run, 3, {"`%  Yes", "``"});
         },
         {"answer mail2.dat"}},
        {"a bar entry",
         {},
         [](EngineRun& run) { postBarEntry(run, "darkbar.txt", "Quiet here.", 100); },
         {"darkbar.txt"}},
        {"word in the news",
         {{3, 0}},
         [](EngineRun& run) { spreadWord(run, "I am here"); },
         {"lognow.txt"}},
        {"word in the bar",
         {{3, 1}},
         [](EngineRun& run) { spreadWord(run, "I am here"); },
         {"bar.txt"}},
        {"word in the dark bar",
         {{3, 2}},
         [](EngineRun& run) { spreadWord(run, "I am here"); },
         {"darkbar.txt"}},
        {"a quiet NPC says nothing",
         {{1, 0}},
         [](EngineRun& run) { announceIfTalkative(run, "I am here"); },
         {}},
        {"a talkative NPC speaks",
         {{5, 4}, {3, 1}},
         [](EngineRun& run) {
             // The fixture's level 1 would keep the NPC quiet. At level 5 the draw of 4 lets it
             // speak, and the next draw, 1 of 3, picks bar.txt.
             run.npc().talkativeLevel = 5;
             announceIfTalkative(run, "I am here");
         },
         {"bar.txt"}},
    };
    for (const Case& c : cases) {
        NpcDay day;
        HeardWrites listener(day.host);
        // The listener takes the place of the fixture's screen, so this is a second run and needs
        // the configuration, table and turn of day.run before the write.
        EngineRun run(day.console, day.random, day.disk, listener, day.clock);
        run.config = day.run.config;
        run.table = day.run.table;
        run.turn = day.run.turn;
        for (const ScriptedRandom::Draw& draw : c.draws)
            day.random.add(draw.range, draw.value);
        // A copy, not a reference, so that the write cannot alter what it is compared with.
        const std::map<std::string, std::string> before = day.disk.files();

        c.write(run);

        std::vector<std::string> expected;
        for (const std::string& name : c.heard)
            expected.push_back(name.rfind("answer ", 0) == 0 ? "answer " + day.host + name.substr(7)
                                                             : day.host + name);
        EXPECT_EQ(listener.heard, expected) << c.what;
        EXPECT_TRUE(day.random.finished()) << c.what;
        // This works in both directions: a file that changed or appeared without being told fails,
        // and so does one that was told but kept its bytes.
        for (const auto& [path, bytes] : day.disk.files()) {
            bool told = false;
            for (const std::string& heard : expected)
                told = told || heard == path || heard == "answer " + path;
            auto found = before.find(path);
            bool changed = found == before.end() || found->second != bytes;
            EXPECT_EQ(changed, told) << c.what << ": " << path;
        }
    }
}

} // namespace
