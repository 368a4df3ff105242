/*
 * Turns the start of a raw recording into a stored cart case, runs the cart's analysis on it in
 * the work folder, and packs the resulting files behind three option bytes as print seeds. The
 * case must be written and analysed before packing, because PackFolder collects its files from
 * that folder. A short recording or a failed analysis ends the work before any seed is written.
 */
#include "tools/fuzz/CartFuzzSeeds.h"

#include "cart/analysis/CaseAnalysis.h"
#include "cart/printer/tests/SyntheticCase.h"
#include "tools/fuzz/StoreFuzzNames.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

namespace fuzz {

bool WriteCartSeeds(const std::filesystem::path& out, const Folder& work, const std::string& recording)
{
    const std::string bytes = ReadFile(recording);
    constexpr size_t kFrames = 3000;
    // 3000 frames of 12 two-byte samples need 72000 bytes; anything beyond them is ignored.
    if (bytes.size() < kFrames * 24) {
        std::fprintf(stderr, "cannot read the recording %s\n", recording.c_str());
        return false;
    }
    std::vector<int16_t> frames(kFrames * 12);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int count = static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8;
        // A count of 3048 is 1000 above the middle and becomes 900.
        frames[i] = static_cast<int16_t>(std::lround((count - 2048) * 2.25 / 2.5));
    }
    const std::filesystem::path archive = work.Fill("cart", {});
    const std::string base = (archive / kCartCaseName).string();
    synthetic::WriteFrames(base, frames, 2000);
    if (AnalyzeCase(base.c_str(), 1, nullptr, nullptr, 1, 12) != kAnalysisOk) {
        std::fprintf(stderr, "the cart analysis of the seed case failed\n");
        return false;
    }
    const std::vector<std::string> names = CartCaseNames();
    // The option bytes (CartPrintFuzzer.cpp): 25 mm/s and 10 mm/mV; 4
    // columns, 3 strips, lead II.
    const std::string options = {static_cast<char>(4 + 7 * 2), static_cast<char>(37)};
    // WriteFile stands before ok in each expression, so one failed write doesn't stop the later
    // seeds but still makes the result false.
    bool ok = true;
    for (size_t road = 0; road < std::size(kCartPrintRoads); ++road) {
        // Only the average beats and the ST map read the analysis; the USB
        // page makes its own.
        const std::string head = static_cast<char>(road) + options;
        const std::string name = std::string("seed-3s-") + kCartPrintRoads[road];
        const bool results = road == 3 || road == 4;
        if (results)
            ok = WriteFile(out / (name + "-analysed"), head + PackFolder(archive, names)) && ok;
        // names[4] is the .app entry, left out here.
        ok = WriteFile(out / name, head + PackFolder(archive, names, {names[4]})) && ok;
    }
    // The average beats in their other column layouts: 2 and 3 columns
    // (the third option byte modulo 5 is 0 and 1).
    constexpr size_t kAverageRoad = 3;
    static_assert(std::string_view(kCartPrintRoads[kAverageRoad]) == "average");
    for (const int columns : {2, 3}) {
        // 35 and 36 give remainders 0 and 1, the first two entries of the target's kColumns.
        const std::string head = {static_cast<char>(kAverageRoad), options[0], static_cast<char>(35 + columns - 2)};
        const std::string name = "seed-3s-average-" + std::to_string(columns) + "-columns-analysed";
        ok = WriteFile(out / name, head + PackFolder(archive, names)) && ok;
    }
    return ok;
}

} // namespace fuzz
