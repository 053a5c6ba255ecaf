/*
 * Starts orvane in the sample world's engine directory, passing the random seed through the
 * environment, and lists record names so that tests can compare them.
 */
#include "orvane_run.h"

ProgramResult orvane(const SampleWorld& world, const std::vector<std::string>& arguments,
                     const std::string& input, const std::string& seed) {
    return runProgram("orvane", arguments, world.engineDirectory, input, {{"BREVOCK_SEED", seed}});
}

std::vector<std::string> names(const std::vector<PlayerRecord>& records, std::size_t from) {
    std::vector<std::string> result;
    for (std::size_t i = from; i < records.size(); ++i)
        result.push_back(records[i].name);
    return result;
}
