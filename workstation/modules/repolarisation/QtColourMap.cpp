/*
 * Turns the samples around five beats into colour indices. The public overloads differ only in how
 * they fetch bytes: each passes ComputeMap a beat reader and a sample reader, or forwards to one
 * that does. For each beat, ComputeMap decodes the position, asks QtColourMapWindow which frames
 * exist, reads them as one block and scales each lead against its own baseline. QtColourMapStripe
 * is separate and gives the painter the rows for a lead and beat.
 */
#include "workstation/modules/repolarisation/QtColourMap.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kBefore_ms = 200;
constexpr int kAfter_ms = 400;
constexpr int kBaseline_ms = 70;
constexpr int kUnitsPerColour = 10;
constexpr int kPositionLead = 10; // V5: where the analysis places the beat

} // namespace

QtMapWindow QtColourMapWindow(int64_t position, int leads, int64_t fileBytes)
{
    QtMapWindow w;
    if (leads < 1 || fileBytes <= 0)
        return w;
    // Whole frames only: the division drops an incomplete frame at the end of the file.
    const int64_t fileFrames = fileBytes / (2 * static_cast<int64_t>(leads));
    const int64_t start = std::clamp<int64_t>(position - kBefore_ms, 0, fileFrames);
    // Using start as the lower limit keeps the length from going negative. A beat far past the end
    // gives 0 frames, which ComputeMap skips.
    const int64_t end = std::clamp<int64_t>(position + kAfter_ms, start, fileFrames);
    w.startFrame = start;
    w.frames = static_cast<int>(end - start);
    // For a beat at frame 120 the window starts at 0 and runs 520 frames, with the beat at 120 and
    // the baseline at 50. For a beat at 50 the baseline would be -20 and is clamped to 0.
    w.beatFrame = static_cast<int>(position - start);
    w.baselineFrame =
        static_cast<int>(std::clamp<int64_t>(position - kBaseline_ms - start, 0, std::max<int64_t>(w.frames - 1, 0)));
    return w;
}

QtMapStripe QtColourMapStripe(int lead, int beatOfFive, int leads, int mapHeight)
{
    if (leads < 1 || lead < 0 || lead >= leads || beatOfFive < 0 || beatOfFive >= kQtMapBeats)
        return {};
    const auto row = [&](int slice) {
        // The product is formed in 64 bits and divided last, so rounding does not add up from
        // stripe to stripe.
        return static_cast<int>(static_cast<int64_t>(mapHeight) * slice / (static_cast<int64_t>(leads) * kQtMapBeats));
    };
    const int slice = lead * kQtMapBeats + beatOfFive;
    // The height is the distance to the next stripe's top, which leaves no gaps. For 12 leads and
    // 100 pixels, slice 7 starts at row 11 and slice 8 at 13, so the height is 2. The minimum of 1
    // keeps a stripe visible when the map has fewer rows than slices.
    return {row(slice), std::max(row(slice + 1) - row(slice), 1)};
}

namespace {

// The map from a beat reader (record `index` into 504 bytes) and a sample
// reader (bytes of the analysis copy of `fileBytes`).
QtColourMapData ComputeMap(int leads, int firstBeat, int64_t fileBytes,
                           const std::function<bool(uint32_t index, uint8_t* record)>& readBeat,
                           const std::function<bool(uint32_t offset, void* block, uint32_t bytes)>& readSamples)
{
    QtColourMapData map;
    if (leads < 1 || leads > analysis::kMaxChannels || firstBeat < 0)
        return map;
    std::vector<uint8_t> record(BeatRecord::kSize);
    std::vector<int16_t> block;
    for (int b = 0; b < kQtMapBeats; ++b) {
        // Skipping a beat leaves its entry without leads, and the later beats are still tried.
        if (!readBeat(static_cast<uint32_t>(firstBeat + b), record.data()))
            continue;
        const int64_t position = BeatRecord::Decode(record.data()).m_items[kPositionLead].m_nRPos;
        const QtMapWindow w = QtColourMapWindow(position, leads, fileBytes);
        if (w.frames <= 0)
            continue;
        const uint32_t bytes = static_cast<uint32_t>(w.frames) * 2u * static_cast<uint32_t>(leads);
        block.assign(static_cast<size_t>(w.frames) * static_cast<size_t>(leads), 0);
        if (!readSamples(static_cast<uint32_t>(w.startFrame * 2 * leads), block.data(), bytes))
            continue;
        // Decodes in place: value i is read from its own two bytes before they are overwritten, so
        // the order of the loop does no harm.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = le::GetI16(reinterpret_cast<const uint8_t*>(block.data()), 2 * i);
        // Filled with the no-data value first, so the columns skipped below keep it.
        map[b].assign(static_cast<size_t>(leads), std::vector<uint8_t>(kQtMapColumns, kQtMapNoData));
        for (int k = 0; k < leads; ++k) {
            // Samples are interleaved by frame, so lead k of a frame is at frame x leads + k.
            const int baseline = block[static_cast<size_t>(w.baselineFrame) * leads + k];
            for (int x = 0; x < kQtMapColumns; ++x) {
                // Column 80 falls on the beat whatever the window's start.
                const int frame = w.beatFrame - kBefore_ms + (5 * x) / 2;
                // For a beat at frame 120, column 0 asks for frame -80 and stays without data.
                // Column 32 is the first with a sample, as 120 - 200 + 80 = 0.
                if (frame < 0 || frame >= w.frames)
                    continue;
                // The subtraction is done in int, so two 16-bit extremes cannot overflow it.
                const int v = std::abs(block[static_cast<size_t>(frame) * leads + k] - baseline);
                // A deviation of 57 gives index 5, and 290 or more gives 29. The cap also keeps
                // indices clear of kQtMapNoData.
                map[b][static_cast<size_t>(k)][static_cast<size_t>(x)] =
                    static_cast<uint8_t>(std::min(v / kUnitsPerColour, kQtMapColours - 1));
            }
        }
    }
    return map;
}

} // namespace

QtColourMapData ComputeQtColourMap(const CasePaths& paths, int leads, int firstBeat)
{
    const std::string& samples = paths.filtered[kWilsonLeads];
    return ComputeMap(
        leads, firstBeat, analysis::FileLength(samples),
        [&](uint32_t index, uint8_t* record) {
            return ReadBeatRecords(paths.beats[kWilsonLeads], record, index, 1) == 1;
        },
        [&](uint32_t offset, void* block, uint32_t bytes) {
            return ReadSampleBlock(samples, block, offset, bytes, leads) == bytes;
        });
}

QtColourMapData ComputeQtColourMap(const CCaseFileSet& files, const CasePaths& paths, int leads, int firstBeat)
{
    const std::string& samples = paths.filtered[kWilsonLeads];
    const std::string& beats = paths.beats[kWilsonLeads];
    return ComputeMap(
        leads, firstBeat, static_cast<int64_t>(files.Length(samples)),
        [&](uint32_t index, uint8_t* record) {
            // ReadAt takes a byte offset, not a record index, and the index is widened before the
            // multiplication so that the product cannot wrap.
            return files.ReadAt(beats, static_cast<uint64_t>(index) * BeatRecord::kSize, record, BeatRecord::kSize) ==
                   BeatRecord::kSize;
        },
        [&](uint32_t offset, void* block, uint32_t bytes) {
            return files.ReadAt(samples, offset, block, bytes) == bytes;
        });
}

QtColourMapData ComputeQtColourMap(const CCaseReadState& state, int leads, int firstBeat)
{
    return ComputeQtColourMap(CCaseReadStateDoor::Paths(state), leads, firstBeat);
}
