/*
 * Computes positions, lengths and sample values for drawing; painting is left to the caller, and
 * nothing is kept between calls. A beat number is turned into a beat record, whose width field
 * sets the window length and whose per-lead position sets where reading starts. Samples lie
 * interleaved by lead, two bytes each, so frame numbers become byte offsets that must fit 32 bits
 * before a block is read and one lead picked out. The strip takes a position, settles its page
 * first, then loads the columns of that page. The remaining functions are plain arithmetic that
 * brings beats, lead groups and widths into range.
 */
#include "workstation/modules/spectral/HfeReview.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/modules/spectral/HfeResult.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

bool ReadBeat(const std::string& beatPath, int beat, BeatRecord& record)
{
    // A negative beat would turn into a huge record index in the unsigned cast below.
    if (beat < 0)
        return false;
    uint8_t bytes[BeatRecord::kSize];
    if (ReadBeatRecords(beatPath, bytes, static_cast<uint32_t>(beat), 1) != 1)
        return false;
    record = BeatRecord::Decode(bytes);
    return true;
}

// Gives -1 for a file whose size cannot be had, which keeps it apart from an empty one.
int64_t FileLength(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

} // namespace

int HfeWindowFrames(int qrsField)
{
    if (qrsField <= 0)
        return 0;
    // Comparing with half the limit avoids doubling a huge field: 249 gives 498 frames, 250 and
    // above give 500.
    return qrsField >= kHfeMaxWindowFrames / 2 ? kHfeMaxWindowFrames : 2 * qrsField;
}

bool LoadHfeBeatWindow(const std::string& samplePath, const std::string& beatPath, int beat, int lead, int leads,
                       HfeBeatWindow& window)
{
    window = HfeBeatWindow {};
    BeatRecord record;
    // The lead must lie inside both the recording's channels and the record's own table, and is
    // checked before it indexes either.
    if (leads <= 0 || lead < 0 || lead >= leads || lead >= static_cast<int>(std::size(record.m_items)) ||
        !ReadBeat(beatPath, beat, record))
        return false;
    const int frames = HfeWindowFrames(record.m_nQrsWidth);
    if (frames <= 0)
        return false;
    // Each lead's window sits on that lead's own beat position.
    window.start = HfcgWindowStart(record.m_items[lead].m_nRPos, frames);
    // Worked out in 64 bits so that an offset too large for the reader is refused instead of
    // wrapping to a wrong place. Frame 1000 of 12 leads is byte 24000.
    const int64_t offset = static_cast<int64_t>(window.start) * 2 * leads;
    if (offset > std::numeric_limits<uint32_t>::max())
        return false;
    std::vector<int16_t> block(static_cast<size_t>(frames) * static_cast<size_t>(leads), 0);
    const uint32_t read = ReadSampleBlock(samplePath, block.data(), static_cast<uint32_t>(offset),
                                          static_cast<uint32_t>(block.size() * 2), leads);
    // Counts whole frames, so a frame cut off by the end of the file is dropped: with 12 leads,
    // 100 bytes give 4 frames.
    const size_t got = read / (2 * static_cast<size_t>(leads));
    if (got == 0)
        return false;
    window.values.resize(got);
    for (size_t i = 0; i < got; ++i)
        window.values[i] = block[i * static_cast<size_t>(leads) + static_cast<size_t>(lead)];
    return true;
}

int HfeSampleY(int baseline, int gainIndex, int sample)
{
    // Truncation toward zero treats both sides of the baseline alike: at gain index 0, samples
    // 2038 and 2058 are 0.9 pixels off and both land on it.
    return baseline - static_cast<int>(std::trunc((gainIndex + 1) * (sample - 2048) * 0.09));
}

HfeStripPage HfeStripPageOf(int64_t position, int width)
{
    HfeStripPage page;
    page.frames = std::max(width, 0) * 10;
    // Also keeps the modulo below from dividing by zero; the page then starts at 0 with the beat
    // in column 0.
    if (page.frames == 0 || position < 0)
        return page;
    // With width 80 a page is 800 frames, so position 1234 gives start 800 and column 43.
    page.start = position - position % page.frames;
    page.beatColumn = static_cast<int>((position % page.frames) / 10);
    return page;
}

std::vector<int16_t> LoadHfeStripColumns(const std::string& samplePath, const std::string& rawPath,
                                         const std::string& pacePath, const HfeStripPage& page, int lead, int leads)
{
    std::vector<int16_t> columns;
    if (leads <= 0 || lead < 0 || lead >= leads || page.frames <= 0 || page.start < 0)
        return columns;
    const int64_t offset = page.start * 2 * leads;
    const size_t count = static_cast<size_t>(page.frames) * static_cast<size_t>(leads);
    if (offset > std::numeric_limits<uint32_t>::max() || count * 2 > std::numeric_limits<uint32_t>::max())
        return columns;
    std::vector<int16_t> block(count, 0);
    const uint32_t read = ReadSampleBlock(samplePath, block.data(), static_cast<uint32_t>(offset),
                                          static_cast<uint32_t>(count * 2), leads);
    const int frames = static_cast<int>(read / (2 * static_cast<uint32_t>(leads)));
    // The pace file runs 1109 frames ahead of the analysis copy unless the
    // copy is as long as the raw file.
    std::vector<uint8_t> marks(static_cast<size_t>(std::max(frames, 0)), 0);
    const int64_t sampleLength = FileLength(samplePath);
    // Two missing files both have length -1, so the length must be valid before equality counts.
    // The pace file holds one byte a frame, hence a frame number serves as its offset.
    const int64_t paceFrom = page.start + (sampleLength >= 0 && sampleLength == FileLength(rawPath) ? 0 : 1109);
    if (!marks.empty()) {
        std::ifstream pace(pacePath, std::ios::binary);
        if (pace && pace.seekg(paceFrom)) {
            pace.read(reinterpret_cast<char*>(marks.data()), static_cast<std::streamsize>(marks.size()));
            // Frames beyond the end of the pace file count as unmarked; without the file all of
            // them do, and the strip is still drawn.
            std::fill(marks.begin() + static_cast<std::ptrdiff_t>(std::max<std::streamsize>(pace.gcount(), 0)),
                      marks.end(), 0);
        }
    }
    // A last group of fewer than ten frames gives no column: 95 frames make 9.
    for (int i = 0; i + 10 <= frames; i += 10)
        columns.push_back(PickColumnSample(block.data(), marks.data(), i, 10, leads, lead));
    return columns;
}

int HfeBeatCount(const std::string& beatPath)
{
    const int64_t length = FileLength(beatPath);
    // The division drops an incomplete record at the end of the file.
    return length > 0 ? static_cast<int>(length / static_cast<int64_t>(BeatRecord::kSize)) : 0;
}

int64_t HfeBeatPosition(const std::string& beatPath, int beat, int lead)
{
    BeatRecord record;
    if (lead < 0 || lead >= static_cast<int>(std::size(record.m_items)) || !ReadBeat(beatPath, beat, record))
        return -1;
    return record.m_items[lead].m_nRPos;
}

int HfeClampBeat(int beat, int beats)
{
    // The upper bound is held at 0 because std::clamp needs it no lower than the lower one, which
    // beats - 1 would be without beats.
    return std::clamp(beat, 0, std::max(beats - 1, 0));
}

int HfeJumpBeat(const std::string& text, int beats)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    int64_t number = 0;
    // Capping at each digit keeps a long entry from overflowing. " 12abc" gives 12 and so beat 11;
    // "-3" stops at the sign and gives beat 0.
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        number = std::min<int64_t>(number * 10 + (text[at] - '0'), std::numeric_limits<int>::max());
    return HfeClampBeat(static_cast<int>(std::max<int64_t>(number - 1, 0)), beats);
}

int HfePreviousGroup(int offset, int leads)
{
    if (leads <= kHfePanes)
        return offset;
    return std::max(offset - kHfeGroupStep, 0);
}

int HfeNextGroup(int offset, int leads)
{
    if (leads <= kHfePanes)
        return offset;
    // The last group is pulled back so that all panes stay filled: 8 leads step from 0 to 2, 12
    // leads from 0 to 3 to 6.
    return std::min(offset + kHfeGroupStep, leads - kHfePanes);
}

bool HfeHasPreviousGroup(int offset, int leads)
{
    return leads > kHfePanes && offset > 0;
}

bool HfeHasNextGroup(int offset, int leads)
{
    return leads > kHfePanes && offset + kHfePanes < leads;
}

std::vector<int> HfeStatColumnWidths(int width, int leads, int kindWidth)
{
    if (leads < 1)
        return {};
    const int edge = width / 10;
    const int kind = std::max(edge, kindWidth);
    // One pixel a lead is held back before sharing: width 600 with 12 leads gives 60 at each end
    // and (600 - 120 - 12) / 12 = 39 a lead. A list too narrow gives 0, not a negative width.
    std::vector<int> widths(static_cast<size_t>(leads) + 2, std::max((width - kind - edge - leads) / leads, 0));
    widths.front() = kind;
    widths.back() = edge;
    return widths;
}

std::string HfeGainCaption(int gainIndex, const std::string& unit)
{
    // An index outside the steps is shown as the nearest one, so the number stays within 10 to 60.
    return std::to_string(10 * (std::clamp(gainIndex, 0, kHfeGainSteps - 1) + 1)) + " " + unit;
}
