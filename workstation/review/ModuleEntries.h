#pragma once

// What the physician wrote, marked or chose in the analysis modules' result
// files, read before the beats of a case change (re-analysis, beat editing)
// and put back into the results computed afterwards.
//
// Rules:
// 1. Texts (conclusions, prompts) are kept whole, whatever the beats do.
// 2. Marks and choices that belong to a beat follow that beat: a beat of the
//    new beat list takes the entry of the old beat that lies within
//    kBeatMatchTolerance samples of it. An entry whose beat is gone is
//    dropped, and the drop is named in a note (the program log gets it).
// 3. Reading touches no file; a file that is missing or damaged gives
//    nothing to keep, never a guess.

#include "workstation/core/CaseMemberFiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Two beats this close (samples, 1000 per second) are the same beat.
inline constexpr int kBeatMatchTolerance = 50;

struct HfeEntries {
    int leads = 0;
    std::vector<int32_t> beatPositions; // of the rows, in samples
    std::vector<uint8_t> marks;         // rows of `leads` mark bytes
    int32_t currentBeat = 0;
    int32_t gainIndex = 1;
    std::string text;
};

struct StleEntries {
    int32_t selectedBeatPosition = -1; // -1: no beat (or none known)
    std::string text;
};

struct VlpEntries {
    bool longLayout = false; // the view's 24 + 4n form with its four marks
    int32_t filter = 0;
    int32_t gain = 100;
    int32_t marks[4] = {};
    std::vector<int32_t> beatPositions;
    std::vector<int32_t> flags;
};

struct TvcgEntries {
    std::vector<int32_t> beatPositions;
    std::vector<int32_t> flags;
};

struct ModuleEntries {
    std::optional<std::string> hrvConclusion;
    std::optional<std::string> fcgConclusion; // the text after FcgDiag.kdx's table
    std::optional<HfeEntries> hfe;
    std::optional<StleEntries> stle;
    std::optional<std::string> vcgPrompt;
    std::optional<VlpEntries> vlp;
    std::optional<TvcgEntries> tvcg;
};

// The sample positions of the beats of a beat-record file, in file order;
// empty when it cannot be read.
std::vector<int32_t> ReadBeatPositions(const std::string& beatPath);

// Reads what the result files of the case hold (rule 3).
ModuleEntries ReadModuleEntries(const CasePaths& paths);

// For each new beat, the index of the old beat it is (rule 2), or -1.
std::vector<int> MatchBeats(const std::vector<int32_t>& oldPositions, const std::vector<int32_t>& newPositions,
                            int tolerance = kBeatMatchTolerance);
