#pragma once
// orvane run as a program in a sample world, for the tests of orvane.

#include "player_record.h"
#include "sample_world.h"
#include "test_support.h"

#include <string>
#include <vector>

ProgramResult orvane(const SampleWorld& world, const std::vector<std::string>& arguments,
                     const std::string& input = "", const std::string& seed = "7");
// The names of the records from index from on.
std::vector<std::string> names(const std::vector<PlayerRecord>& records, std::size_t from);
