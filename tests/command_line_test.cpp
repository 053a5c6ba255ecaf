// --help, --version and unknown arguments of the programs, run as the sysop runs them.

#include "exit_codes.h"
#include "sample_world.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

TEST(CommandLine, HelpVersionAndUnknownArgumentsTouchNoFile) {
    ScratchFolder folder;
    SampleWorld world = makeSampleWorld(folder.path());
    struct Case {
        const char* program;
        // make_sample_world gets a folder name first, so that "--tonight" comes after it and is
        // not itself taken for the folder.
        std::vector<std::string> before; // what goes before an unknown argument
        bool refusesUnknown = true;      // orvane names what it passes over and goes on
    };
    const Case cases[] = {{"brevock", {}},
                          {"brevbull", {}},
                          {"brevedit", {}},
                          {"orvane", {"2"}, false},
                          {"make_sample_world", {"world"}}};
    // Taken after the sample world is made and before the first program starts, so the comparison
    // at the end catches a file added, changed or removed by any of the runs in between.
    std::map<std::string, std::string> before = folderContents(folder.path());
    for (const Case& c : cases) {
        std::string program = c.program;
        ProgramResult help = runProgram(program, {"--help"}, world.engineDirectory);
        EXPECT_EQ(help.exitCode, 0) << program;
        // A backward search from position 0 can match only at the very start, so this asks that
        // the help opens with its usage line.
        EXPECT_EQ(help.out.rfind("usage: " + program + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("Exit codes: 0"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;

        ProgramResult version = runProgram(program, {"--version"}, world.engineDirectory);
        EXPECT_EQ(version.exitCode, 0) << program;
        EXPECT_EQ(version.out, program + " (Brevock) 1.0\n");

        if (!c.refusesUnknown) continue;
        std::vector<std::string> arguments = c.before;
        arguments.push_back("--tonight");
        ProgramResult unknown = runProgram(program, arguments, world.engineDirectory);
        EXPECT_EQ(unknown.exitCode, exitUsage) << program;
        EXPECT_EQ(unknown.out, "");
        // The expected usage is cut out of the help itself: 7 is the length of "usage: ", and the
        // count ends before the first line end, so "usage: brevock X" leaves "brevock X".
        EXPECT_EQ(unknown.err, program + ": unknown argument \"--tonight\"; usage: " +
                                   help.out.substr(7, help.out.find('\n') - 7) + "\n");
    }
    EXPECT_EQ(folderContents(folder.path()), before);
}

} // namespace
