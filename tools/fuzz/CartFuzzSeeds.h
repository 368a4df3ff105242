// The cart print target's seeds, written apart from make_fuzz_seeds.cpp:
// the cart's analysis and the workstation's declare names alike.
#pragma once

#include "tools/fuzz/FuzzFiles.h"

#include <filesystem>
#include <string>

namespace fuzz {

// Writes into `out` the first 3 s of `recording` (a raw file of the shared
// set: 12 leads, 2.25 uV a count about 2048) as a cart case (2.5 uV a unit
// about 0) with V1 off in its last second, one seed for every road of the
// cart_print target without the analysis (.app), and for the average beats
// and the ST map, which read it, one with the cart's analysis too. `work`
// holds the case meanwhile. Results: true when written.
bool WriteCartSeeds(const std::filesystem::path& out, const Folder& work, const std::string& recording);

} // namespace fuzz
