/*
 * Loads the beat table and sample file of a Frank recording and answers the overview's questions
 * about columns and beats. Open must come first: it sets the sample count, the mean RR and the box
 * starts that the const methods rely on. Samples are then fetched on demand through the file set
 * it opened.
 */
#include "workstation/modules/latepotential/SaecgRecording.h"

#include "workstation/analysis/LittleEndian.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <algorithm>

namespace {
constexpr int kFrameBytes = 6; // X, Y, Z as 16-bit samples
}

bool CSaecgRecording::Open(const CCaseReadState& state)
{
    return Open(CCaseReadStateDoor::Paths(state));
}

bool CSaecgRecording::Open(const CasePaths& paths)
{
    m_samplePath = paths.filtered[kFrankLeads];
    auto files = std::make_shared<CCaseFileSet>();
    files->Open({m_samplePath});
    m_files = std::move(files);
    // The division drops an incomplete last frame.
    m_samples = static_cast<int64_t>(m_files->Length(m_samplePath) / kFrameBytes);
    const bool read = ReadVlpBeats(paths.beats[kFrankLeads], m_beats);
    m_meanRr_ms = MeanRr_ms(m_beats);

    m_boxStart.assign(m_beats.size(), 0);
    m_ordered = true;
    for (size_t i = 1; i < m_beats.size(); ++i) {
        const int64_t a = m_beats[i - 1].position;
        const int64_t b = m_beats[i].position;
        m_ordered = m_ordered && a <= b;
        // Beats at samples 1000 and 1900 meet at 1450, so the second box starts at column 72. One
        // pair out of order clears m_ordered for good, as the starts may then no longer ascend.
        m_boxStart[i] = (a + b) / 2 / kSamplesPerColumn;
    }
    return read;
}

int CSaecgRecording::ReadColumns(int64_t first, int count, std::vector<int16_t>& out) const
{
    out.clear();
    const int64_t columns = ColumnCount();
    if (first < 0 || count <= 0 || first >= columns)
        return 0;
    // Compares with the columns left rather than adding first and count, which could overflow.
    const int64_t n = std::min<int64_t>(count, columns - first);
    // One read of the span; every 20th frame of it is a column.
    const int64_t frames = (n - 1) * kSamplesPerColumn + 1;
    // The span ends with the last column's own frame: 3 columns need 41 frames, or 246 bytes.
    std::vector<uint8_t> bytes(static_cast<size_t>(frames * kFrameBytes));
    // A short read counts as a failure, and out stays empty.
    if (m_files == nullptr ||
        m_files->ReadAt(m_samplePath, static_cast<uint64_t>(first * kSamplesPerColumn * kFrameBytes), bytes.data(),
                        bytes.size()) != bytes.size())
        return 0;
    out.resize(static_cast<size_t>(n) * 3);
    for (int64_t j = 0; j < n; ++j)
        le::DecodeSamples(bytes.data() + j * kSamplesPerColumn * kFrameBytes, out.data() + j * 3, 3);
    return static_cast<int>(n);
}

int CSaecgRecording::BeatAtColumn(int64_t column) const
{
    const int n = BeatCount();
    // The empty case must leave here, since the search below starts at the second box.
    if (n == 0 || column < 0)
        return -1;
    if (m_ordered) {
        // The last box starting at or before the column.
        const auto it = std::upper_bound(m_boxStart.begin() + 1, m_boxStart.end(), column);
        return static_cast<int>(it - m_boxStart.begin()) - 1;
    }
    // Unsorted starts rule out a binary search; boxes may overlap or leave gaps, and the lowest
    // matching beat wins.
    for (int i = 0; i < n; ++i) {
        const int64_t end = i + 1 < n ? m_boxStart[static_cast<size_t>(i) + 1] : INT64_MAX;
        if (m_boxStart[static_cast<size_t>(i)] <= column && column < end)
            return i;
    }
    return -1;
}

int64_t CSaecgRecording::ColumnOfBeat(int beat) const
{
    if (beat < 0 || beat >= BeatCount())
        return -1;
    return m_beats[static_cast<size_t>(beat)].position / kSamplesPerColumn;
}

std::vector<int> CSaecgRecording::AutoSelect(int upperPercent, int lowerPercent) const
{
    return FlagsWithinRrBand(m_beats, ClampAutoCheckPercent(upperPercent), ClampAutoCheckPercent(lowerPercent));
}
