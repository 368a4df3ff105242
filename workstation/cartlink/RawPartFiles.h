#pragma once
// The four raw files of a recording part.
//
// Rules of the raw files:
// 1. ecg.kdx / vcg.kdx hold one signed 16-bit sample per channel per frame,
//    channels interleaved; pmsW/pmsF one pace byte per frame; LostW/LostF
//    and OverW/OverF one unsigned 16-bit word per frame. Little-endian, no
//    header, 1000 frames per second.
// 2. The files grow by whole seconds, all four at once: frame k of each
//    belongs to the same instant.
// 3. An append that fails in any file is undone in all four, so the files
//    never fall out of step; the caller then stops the part.
// 4. The files are created by Create() and only appended to afterwards.

#include <atomic>
#include <cstdint>
#include <string>

#include "workstation/core/CaseMemberFiles.h"

struct RawPartPaths {
    std::string raw;      // ecg.kdx or vcg.kdx
    std::string analysis; // tmpecg.kdx or tmpvcg.kdx (written by the analysis)
    std::string pace;     // pmsW.kdx or pmsF.kdx
    std::string lost;     // LostW.kdx or LostF.kdx
    std::string over;     // OverW.kdx or OverF.kdx
};

// Results: the part's files from a case's member table (part 0 Wilson, the
// W names; part 1 Frank, the F names).
RawPartPaths RawPartPathsOf(const CasePaths& paths, int part);

class CRawPartFiles {
public:
    void SetPaths(const RawPartPaths& paths) { m_paths = paths; }
    const RawPartPaths& Paths() const { return m_paths; }

    // Creates the case folder when missing and the four files empty (pace,
    // raw, lead-off, overload), and deletes the analysis copy.
    // Results: true when all four exist empty.
    bool Create();
    // Appends one second: channels × 1000 samples, 1000 pace bytes, 1000
    // lead-off and 1000 overload words. Results: true when all four grew;
    // false when one failed (none of them has grown then).
    bool AppendSecond(const int16_t* samples, int channels, const uint8_t* pace, const uint16_t* lost,
                      const uint16_t* over);
    // Length of the raw sample file in bytes; readable from any thread.
    int64_t RawLength() const { return m_rawLength.load(); }

private:
    RawPartPaths m_paths;
    std::atomic<int64_t> m_rawLength {0};
};
