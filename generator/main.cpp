// orvane: makes new NPCs for the engine.

#include "generator.h"
#include "program_main.h"

#include <memory>

int main(int argc, char** argv) {
    SeededRandom random;
    std::unique_ptr<Console> console = makeTerminalConsole();
    GeneratorRun run(*console, random, std::vector<std::string>(argv + 1, argv + argc));
    return runProgram("orvane", *console, [&] { generate(run); });
}
