#include "workstation/review/WaveViewModel.h"

#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/core/CaseDataReads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace wave {

namespace {

constexpr double kSpeeds[3] = {12.5, 25.0, 50.0};
constexpr int kGains[3] = {5, 10, 20};

int ValidIndex(int index)
{
    return index >= 0 && index < 3 ? index : 1;
}

int ValidLeads(int leadCount)
{
    return leadCount >= 1 && leadCount <= kMaxLeads ? leadCount : 12;
}

uint64_t FrameBytes(int leadCount)
{
    return 2ULL * static_cast<uint64_t>(ValidLeads(leadCount));
}

} // namespace

double Speed(int speedIndex)
{
    return kSpeeds[ValidIndex(speedIndex)];
}

int Gain(int gainIndex)
{
    return kGains[ValidIndex(gainIndex)];
}

double MsPerPixel(int speedIndex)
{
    const double speed = std::max(1.0, Speed(speedIndex));
    return 250.0 / speed;
}

int SampleHeight(int value, double gainMmPerMv, double zoom)
{
    return static_cast<int>((value - kMidScale) * 0.09 * zoom * gainMmPerMv / 10.0);
}

uint32_t FrameCount(uint64_t fileLength, int leadCount)
{
    return static_cast<uint32_t>(std::min<uint64_t>(fileLength / FrameBytes(leadCount), UINT32_MAX));
}

int ScrollMaximum(uint64_t fileLength, int leadCount, double mspp, int clientWidth)
{
    if (clientWidth <= 0 || mspp <= 0)
        return 0;
    const int64_t p = static_cast<int64_t>(FrameCount(fileLength, leadCount) / mspp);
    const int64_t maximum = (p + clientWidth - 500) * 10 / clientWidth;
    return static_cast<int>(std::clamp<int64_t>(maximum, 0, 1000000000));
}

bool CanScroll(uint64_t fileLength, int leadCount, double mspp)
{
    return mspp > 0 && static_cast<int64_t>(FrameCount(fileLength, leadCount) / mspp) >= 501;
}

int RescalePosition(int position, int newMaximum, int oldMaximum)
{
    if (oldMaximum <= 0 || newMaximum <= 0 || position <= 0)
        return 0;
    const int64_t scaled = static_cast<int64_t>(position) * newMaximum / oldMaximum;
    return static_cast<int>(std::clamp<int64_t>(scaled, 0, std::max(0, newMaximum - 9)));
}

uint64_t OffsetForPosition(int position, int clientWidth, double mspp, int leadCount)
{
    if (position <= 0 || clientWidth <= 0 || mspp <= 0)
        return 0;
    const auto frame = static_cast<uint64_t>(clientWidth * mspp * position / 10.0);
    return frame * FrameBytes(leadCount);
}

int PositionForSample(int sample, int clientWidth, double mspp, int maximum)
{
    if (sample <= 0 || clientWidth <= 0 || mspp <= 0)
        return 0;
    const int page = static_cast<int>(sample / mspp / clientWidth);
    return std::max(0, std::min(page * 10, maximum - 9));
}

bool AcceptOffset(uint64_t offset, uint64_t fileLength)
{
    return offset <= fileLength;
}

int DisplayLead(int position, bool cabrera)
{
    static constexpr int kCabrera[6] = {4, 0, 3, 1, 5, 2};
    if (cabrera && position >= 0 && position < 6)
        return kCabrera[position];
    return position;
}

const char* DisplayName(int position, bool cabrera)
{
    static const char* const kNames[kMaxLeads] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3",
                                                  "V4", "V5", "V6",  "V3R", "V4R", "V5R", "V7", "V8", "V9"};
    static const char* const kCabreraNames[6] = {"aVL", "I", "-aVR", "II", "aVF", "III"};
    if (position < 0 || position >= kMaxLeads)
        return "";
    if (cabrera && position < 6)
        return kCabreraNames[position];
    return kNames[position];
}

bool DisplayInverted(int position, bool cabrera)
{
    return cabrera && position == 2;
}

void BeatWindow::Clear()
{
    records.clear();
    x.clear();
    first = 0;
    meanRR = 0;
    rate = 0;
}

int BeatPosition(const BeatRecord& record)
{
    return record.m_items[0].m_nRPos;
}

int RateFromRR(double rr_ms)
{
    if (rr_ms <= 0)
        return 0;
    return static_cast<int>(60000.0 / rr_ms + 0.5);
}

std::vector<std::string> WaveFilePaths(const CasePaths& paths, int system)
{
    return {paths.filtered[system], paths.beats[system],    paths.pace[system],    paths.raw[system],
            paths.leadOff[system],  paths.overload[system], paths.diagnose[system]};
}

int CaseHeartRate(const CCaseFileSet& files, const std::string& diagnosePath, const std::string& beatPath)
{
    uint8_t header[12] = {};
    if (files.ReadAt(diagnosePath, 0, header, sizeof header) == sizeof header) {
        const int32_t samples = le::GetI32(header, 4);
        const int32_t channels = le::GetI32(header, 8);
        if (samples == DiagnosisFileLayout::kSamples && channels >= 1 && channels <= 18 &&
            files.Length(diagnosePath) >= static_cast<uint64_t>(DiagnosisFileLayout::TextAt(channels))) {
            uint8_t global[GlobalMeasure::kSize] = {};
            if (files.ReadAt(diagnosePath, static_cast<uint64_t>(DiagnosisFileLayout::GlobalMeasureAt(channels)),
                             global, sizeof global) == sizeof global)
                return std::max(0, static_cast<int>(GlobalMeasure::Decode(global).m_nHR));
        }
    }
    const uint64_t records = files.Length(beatPath) / kBeatRecordBytes;
    if (records < 2)
        return 0;
    std::vector<uint8_t> first(kBeatRecordBytes), last(kBeatRecordBytes);
    if (ReadBeatRecords(files, beatPath, first.data(), 0, 1) != 1 ||
        ReadBeatRecords(files, beatPath, last.data(), static_cast<uint32_t>(records - 1), 1) != 1)
        return 0;
    // Wide: a damaged beat file's positions may lie at both ends of int32.
    const int64_t span =
        int64_t {BeatPosition(BeatRecord::Decode(last.data()))} - BeatPosition(BeatRecord::Decode(first.data()));
    return span <= 0 ? 0 : RateFromRR(static_cast<double>(span) / static_cast<double>(records - 1));
}

uint32_t ReadBeatRecords(const CCaseFileSet& files, const std::string& beatPath, void* buffer, uint32_t first,
                         uint32_t count)
{
    const uint64_t records = files.Length(beatPath) / kBeatRecordBytes;
    if (first >= records || buffer == nullptr)
        return 0;
    const uint64_t wanted = std::min<uint64_t>(count, records - first);
    return static_cast<uint32_t>(files.ReadAt(beatPath, uint64_t {first} * kBeatRecordBytes, buffer,
                                              static_cast<size_t>(wanted * kBeatRecordBytes)) /
                                 kBeatRecordBytes);
}

void LoadBeats(const CCaseFileSet& files, const std::string& beatPath, int leadCount, uint64_t start, uint64_t end,
               BeatWindow& window)
{
    window.Clear();
    constexpr uint32_t kBlock = 1000;
    std::vector<uint8_t> buffer(static_cast<size_t>(kBlock) * kBeatRecordBytes);
    for (uint32_t first = 0;; first += kBlock) {
        const uint32_t read = ReadBeatRecords(files, beatPath, buffer.data(), first, kBlock);
        for (uint32_t i = 0; i < read; ++i) {
            const BeatRecord record = BeatRecord::Decode(buffer.data() + static_cast<size_t>(i) * kBeatRecordBytes);
            const int position = BeatPosition(record);
            const int64_t byte = static_cast<int64_t>(position) * static_cast<int64_t>(FrameBytes(leadCount));
            if (byte < static_cast<int64_t>(start)) {
                window.first = static_cast<int>(first + i + 1);
                continue;
            }
            if (byte > static_cast<int64_t>(end) || window.Count() >= kMaxBeats)
                return;
            window.records.push_back(record);
        }
        if (read < kBlock)
            return;
    }
}

void UpdateBeatWindow(const CCaseFileSet& files, const std::string& beatPath, uint64_t sampleFileLength, int leadCount,
                      uint64_t start, int width, double mspp, BeatWindow& window)
{
    if (files.Length(beatPath) == 0 || sampleFileLength == 0 || width <= 0 || mspp <= 0) {
        window.Clear();
        return;
    }
    const uint64_t frameBytes = FrameBytes(leadCount);
    const uint64_t end = std::min<uint64_t>(start + static_cast<uint64_t>(width * mspp) * frameBytes, sampleFileLength);
    LoadBeats(files, beatPath, leadCount, start, end, window);
    window.x.resize(window.records.size());
    for (size_t i = 0; i < window.records.size(); ++i) {
        const int64_t d = static_cast<int64_t>(BeatPosition(window.records[i])) * static_cast<int64_t>(frameBytes) -
                          static_cast<int64_t>(start);
        window.x[i] = static_cast<int>(static_cast<int64_t>(d / mspp) / static_cast<int64_t>(frameBytes));
    }
    const int count = window.Count();
    if (count >= 2) {
        window.meanRR = (BeatPosition(window.records.back()) - BeatPosition(window.records.front())) / (count - 1);
        window.rate = RateFromRR(window.meanRR);
    } else {
        window.meanRR = 0;
        window.rate = 0;
    }
}

int NearestBeat(const BeatWindow& window, int x)
{
    const int n = static_cast<int>(window.x.size());
    if (n == 0)
        return -1;
    if (n == 1)
        return 0;
    for (int i = 0; i < n; ++i) {
        const bool afterLeft = i == 0 || x >= (window.x[i - 1] + window.x[i]) / 2;
        const bool beforeRight = i == n - 1 || x <= (window.x[i] + window.x[i + 1]) / 2;
        if (afterLeft && beforeRight)
            return i;
    }
    return n - 1;
}

SampleBlock ReadBlock(const CCaseFileSet& files, const std::string& samplePath, const std::string& pacePath,
                      int leadCount, uint64_t start, int frames, int paceHeader)
{
    SampleBlock block;
    block.leadCount = ValidLeads(leadCount);
    if (frames <= 0 || start > UINT32_MAX)
        return block;
    const uint64_t bytes = static_cast<uint64_t>(frames) * FrameBytes(leadCount);
    if (bytes > UINT32_MAX)
        return block;
    block.samples.assign(static_cast<size_t>(frames) * block.leadCount, static_cast<int16_t>(kMidScale));
    const uint64_t aligned = start / FrameBytes(leadCount) * FrameBytes(leadCount);
    const size_t read = files.ReadAt(samplePath, aligned, block.samples.data(), static_cast<size_t>(bytes));
    block.frames = static_cast<int>(read / FrameBytes(leadCount));
    block.samples.resize(static_cast<size_t>(block.frames) * block.leadCount);
    block.pace.assign(static_cast<size_t>(block.frames), 0);
    if (!pacePath.empty() && block.frames > 0)
        files.ReadAt(pacePath, start / FrameBytes(leadCount) + static_cast<uint64_t>(paceHeader), block.pace.data(),
                     block.pace.size());
    return block;
}

void ReadMarkWords(SampleBlock& block, const CCaseFileSet& files, const std::string& leadOffPath,
                   const std::string& overloadPath, uint64_t start, int header)
{
    const auto read = [&](const std::string& path, std::vector<uint16_t>& words) {
        words.clear();
        if (!files.Has(path) || block.frames <= 0)
            return;
        words.assign(static_cast<size_t>(block.frames), 0);
        const uint64_t frame = start / FrameBytes(block.leadCount) + static_cast<uint64_t>(header);
        std::vector<uint8_t> bytes(static_cast<size_t>(block.frames) * 2, 0);
        files.ReadAt(path, frame * 2, bytes.data(), bytes.size());
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    };
    read(leadOffPath, block.leadOff);
    read(overloadPath, block.overload);
}

std::vector<MarkTip> MarkTips(const SampleBlock& block, LeadOffLayout layout, int leadCount, int lead, int columns,
                              double mspp, int textWidth)
{
    std::vector<MarkTip> tips;
    if (lead < 0 || lead >= kLeadFlagCount || mspp <= 0)
        return tips;
    // The first frame of column x flagged for the lead, by the mapping given.
    const auto flagged = [&](const std::vector<uint16_t>& words, int x, bool overload) {
        const int first = static_cast<int>(x * mspp);
        const int n = std::max(1, static_cast<int>(mspp));
        for (int i = first; i < first + n && i < static_cast<int>(words.size()); ++i) {
            LeadFlags flags {};
            if (overload)
                MapLeadOffBits(words[static_cast<size_t>(i)], flags);
            else
                MapLeadOffWord(words[static_cast<size_t>(i)], layout, leadCount, flags);
            if (flags[static_cast<size_t>(lead)] != 0)
                return true;
        }
        return false;
    };
    bool offRun = false, overRun = false;
    int lastTip = 0;
    for (int x = 1; x < columns; ++x) {
        const bool room = tips.empty() || textWidth < x - lastTip;
        const bool off = !block.leadOff.empty() && flagged(block.leadOff, x, false);
        if (off && !offRun && !overRun && room) {
            tips.push_back({x, false});
            lastTip = x;
        }
        offRun = off;
        if (!offRun && !block.overload.empty()) {
            const bool over = flagged(block.overload, x, true);
            if (over && !overRun && (tips.empty() || textWidth < x - lastTip)) {
                tips.push_back({x, true});
                lastTip = x;
            }
            overRun = over;
        }
    }
    return tips;
}

int MarkHeader(const CCaseFileSet& files, const std::string& filteredPath, const std::string& rawPath)
{
    return files.Has(filteredPath) && files.Has(rawPath) && files.Length(filteredPath) == files.Length(rawPath) ? 0
                                                                                                                : 1109;
}

int VisibleColumns(uint64_t fileLength, int leadCount, uint64_t start, int width, double mspp)
{
    if (start >= fileLength || width <= 0 || mspp <= 0)
        return 0;
    const auto columns = static_cast<int64_t>(((fileLength - start) / FrameBytes(leadCount)) / mspp);
    return static_cast<int>(std::min<int64_t>(width, columns));
}

int ColumnValue(const SampleBlock& block, int column, double mspp, int lead)
{
    const int first = static_cast<int>(column * mspp);
    if (first >= block.frames || first < 0)
        return kMidScale;
    const int n = std::min(std::max(1, static_cast<int>(mspp)), block.frames - first);
    return PickColumnSample(block.samples.data(), block.pace.empty() ? nullptr : block.pace.data(), first, n,
                            block.leadCount, lead);
}

void ArrangeLeads(const SampleBlock& block, int columns, double mspp, int gainMmPerMv, const WaveStyle& style,
                  int leadCount, const int* shown, int equalSpacing, int waveHeight, Arrangement& out)
{
    leadCount = ValidLeads(leadCount);
    const bool cabrera = style.CABRE != 0;
    const auto height = [&](int lead, int column) {
        const int value = ColumnValue(block, column, mspp, lead);
        return -static_cast<int>((value - kMidScale) * 0.09 * gainMmPerMv / 10.0);
    };
    const auto track = [&](int row, int h) {
        if (h > out.rowMax[row])
            out.rowMax[row] = h;
        else if (h < out.rowMin[row])
            out.rowMin[row] = h;
    };
    if (style.COL <= 1) {
        for (int r = 0; r < leadCount; ++r) {
            out.rowMax[r] = out.rowMin[r] = 0;
            const int lead = DisplayLead(r, cabrera);
            for (int k = 0; k < columns; ++k)
                track(r, height(lead, k));
        }
    } else {
        const int rows = std::min(style.ROW + style.ADD, kMaxLeads);
        const int columnWidth = columns / style.COL;
        for (int r = 0; r < rows; ++r) {
            out.rowMax[r] = out.rowMin[r] = 0;
            if (r >= style.ROW) {
                const int lead = style.AddedLead(r - style.ROW);
                for (int k = 0; k < columns; ++k)
                    track(r, height(lead, k));
                continue;
            }
            if (columnWidth <= 0)
                continue;
            int t = 0;
            for (int k = 0; k < columns; ++k, ++t) {
                if (k % columnWidth == 0 && k > 0 && style.SAME != 0)
                    t = 0;
                const int position = (k / columnWidth) * style.ROW + r;
                if (position >= leadCount)
                    break;
                track(r, height(DisplayLead(position, cabrera), t));
            }
        }
    }

    int shownCount = 0;
    double total = 0;
    for (int r = 0; r < leadCount; ++r) {
        if (shown[r] != 0) {
            ++shownCount;
            total += out.rowMax[r] - out.rowMin[r];
        }
    }
    if (equalSpacing != 0) {
        int c = 0;
        for (int r = 0; r < leadCount; ++r) {
            if (shown[r] != 0)
                out.position[r] = (2.0 * c++ + 1) / (2.0 * std::max(shownCount, 1));
            else
                out.position[r] = (2.0 * r + 1) / (2.0 * leadCount);
        }
        return;
    }
    const double h = std::max(waveHeight, 1);
    double gap = 0, divisor = total;
    if (total < h) {
        gap = (h - total) / (shownCount + 1);
        divisor = h;
    }
    if (divisor <= 0)
        divisor = 1;
    double offset = std::trunc(gap);
    for (int r = 0; r < leadCount; ++r) {
        if (shown[r] != 0) {
            out.position[r] = (std::abs(out.rowMin[r]) + offset) / divisor;
            offset += std::trunc((out.rowMax[r] - out.rowMin[r]) + gap);
        } else {
            out.position[r] = (2.0 * r + 1) / (2.0 * leadCount);
        }
    }
}

RulerResult MeasureRuler(int width, int height, int speedIndex, int gainIndex)
{
    RulerResult result;
    const int w = std::abs(width), h = std::abs(height);
    if (h >= 1)
        result.amplitude_mV = (h - 1) * 10.0 / Gain(gainIndex) / 40.0;
    if (w >= 1)
        result.time_ms = (w - 1) * MsPerPixel(speedIndex);
    result.rate = result.time_ms == 0 ? 0 : RateFromRR(std::max(result.time_ms, 1.0));
    return result;
}

std::vector<TimeMark> TimeMarks(uint64_t start, uint64_t fileLength, int leadCount, int width, double mspp)
{
    std::vector<TimeMark> marks;
    if (width <= 0 || mspp <= 0)
        return marks;
    const uint64_t frameBytes = FrameBytes(leadCount);
    const int64_t s = static_cast<int64_t>(start / frameBytes);
    const int64_t frames = static_cast<int64_t>(fileLength / frameBytes);
    const int n = static_cast<int>(static_cast<int64_t>(width * mspp) / 1000 + 1);
    for (int p = 0; p < n; ++p) {
        const int64_t second = s / 1000 + p + 1;
        if (second * 1000 > frames)
            break;
        const int x = static_cast<int>((p * 1000.0 - static_cast<double>(s % 1000) + 1000.0) / mspp);
        if (x >= width)
            break;
        marks.push_back({x, static_cast<int>(second)});
    }
    return marks;
}

const char* BeatKindName(int kind)
{
    static const char* const kNames[24] = {"UNKNOWN", "N",  "V",   "S",  "L",  "MISS", "ROnT", "D",
                                           "O",       "A",  "AFB", "AO", "P",  "PFB",  "PO",   "OO",
                                           "O",       "Z1", "Z2",  "Z3", "Z4", "Z5",   "Z6",   "Del"};
    return kind >= 0 && kind < 24 ? kNames[kind] : "";
}

} // namespace wave
