/*
 * Turns the analysis results of one case into the fixed byte image of an .app file and back, and
 * judges whether stored values can be measurements at all. Encoder and decoder walk the same parts
 * in the same order, least significant byte first: lead records, global record, average beat,
 * marks, signals. A table of fields describes that image by offset, count and range, and the range
 * check runs on the raw bytes before anything is decoded. Reading a file therefore goes through
 * length check, range check, decoding and finally the blanking of values that have no signal
 * behind them; a failure on the way leaves the contents zeroed.
 */
#include "cart/analysis/AppFile.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// A level against the lead's baseline: two int16 samples apart at 2.5 uV
// a count (65535 counts).
constexpr int32_t kLevelLimit_uV = 163837;
// The QRS area: such a level over every frame of the window.
constexpr int32_t kAreaLimit = kBeatWindowFrames * kLevelLimit_uV;
// A time between two wave points: the points lie in the window (a T offset
// up to 100 frames past it), so no span reaches two windows.
constexpr int32_t kSpanLimit_ms = 2 * kBeatWindowFrames;
// The rate is 60000 / the mean RR in frames, which is 1 at least.
constexpr int32_t kRateLimit = 60000;
// Of the corrected QT values Hodges' QT + 1.75 (HR - 60) reaches furthest;
// Bazett's QT / sqrt(RR) stays within 32 QT.
constexpr int32_t kCorrectedLimit_ms = kSpanLimit_ms + 7 * kRateLimit / 4;
constexpr int32_t kAxisLimit = 1800; // tenths of a degree
// Lies outside the axis limits on purpose, so it cannot be mistaken for an angle; the range check
// admits it only for fields flagged orNoAxis.
constexpr int32_t kNoAxis = -3600;

// A field of the per-lead records, its values within -limit .. limit.
constexpr AppFileField LeadField(const char* name, size_t offset, size_t bytes, int32_t limit)
{
    // The byte size gives the number of values, as every field of the lead record is made of
    // int32: tAmp has 16 bytes, so 4 values. The stride of one whole record leads from a lead to
    // the same field of the next.
    return {name, offset, static_cast<int>(bytes / 4), kLeadCount, sizeof(EcgLeadMeasure), 4, -limit, limit, false};
}

// A field of the global record.
constexpr AppFileField GlobalField(const char* name, size_t offset, int32_t low, int32_t high, bool orNoAxis = false)
{
    // The global record follows the twelve lead records, so its first field, hr, sits at byte 12 *
    // 160 = 1920. There is one record, hence the stride of 0.
    return {name, kLeadCount * sizeof(EcgLeadMeasure) + offset, 1, 1, 0, 4, low, high, orNoAxis};
}

// The block offsets are summed from the sizes of the parts, because the encoder writes them back
// to back; padding inside AppFileContents would not show up in the file. The beat starts at 1920 +
// 52 = 1972.
constexpr size_t kBeatOffset = kLeadCount * sizeof(EcgLeadMeasure) + sizeof(EcgGlobalMeasure);
constexpr size_t kLeadMarksOffset = kBeatOffset + sizeof(AppFileContents::beat);
constexpr size_t kBeatMarksOffset = kLeadMarksOffset + sizeof(AppFileContents::leadMarks);
constexpr size_t kSignalsOffset = kBeatMarksOffset + sizeof(EcgWaveMarks);
constexpr int kMarkCount = static_cast<int>(sizeof(EcgWaveMarks) / 2);
constexpr int kSampleCount = kBeatWindowFrames * kLeadCount;

// The check goes through this table from the top, so its order decides which of several bad values
// is reported. A field added to a record needs an entry of its own here, or its values go
// unchecked.
constexpr AppFileField kFields[] = {
    LeadField("pAmp", offsetof(EcgLeadMeasure, pAmp), sizeof(EcgLeadMeasure::pAmp), kLevelLimit_uV),
    LeadField("qAmp", offsetof(EcgLeadMeasure, qAmp), sizeof(EcgLeadMeasure::qAmp), kLevelLimit_uV),
    LeadField("rAmp", offsetof(EcgLeadMeasure, rAmp), sizeof(EcgLeadMeasure::rAmp), kLevelLimit_uV),
    LeadField("sAmp", offsetof(EcgLeadMeasure, sAmp), sizeof(EcgLeadMeasure::sAmp), kLevelLimit_uV),
    LeadField("r2Amp", offsetof(EcgLeadMeasure, r2Amp), sizeof(EcgLeadMeasure::r2Amp), kLevelLimit_uV),
    LeadField("s2Amp", offsetof(EcgLeadMeasure, s2Amp), sizeof(EcgLeadMeasure::s2Amp), kLevelLimit_uV),
    LeadField("rAmp16", offsetof(EcgLeadMeasure, rAmp16), sizeof(EcgLeadMeasure::rAmp16), kLevelLimit_uV),
    LeadField("rAmp28", offsetof(EcgLeadMeasure, rAmp28), sizeof(EcgLeadMeasure::rAmp28), kLevelLimit_uV),
    LeadField("qAmp16", offsetof(EcgLeadMeasure, qAmp16), sizeof(EcgLeadMeasure::qAmp16), kLevelLimit_uV),
    LeadField("qAmp28", offsetof(EcgLeadMeasure, qAmp28), sizeof(EcgLeadMeasure::qAmp28), kLevelLimit_uV),
    LeadField("stJ", offsetof(EcgLeadMeasure, stJ), sizeof(EcgLeadMeasure::stJ), kLevelLimit_uV),
    LeadField("st20", offsetof(EcgLeadMeasure, st20), sizeof(EcgLeadMeasure::st20), kLevelLimit_uV),
    LeadField("st40", offsetof(EcgLeadMeasure, st40), sizeof(EcgLeadMeasure::st40), kLevelLimit_uV),
    LeadField("st60", offsetof(EcgLeadMeasure, st60), sizeof(EcgLeadMeasure::st60), kLevelLimit_uV),
    LeadField("st80", offsetof(EcgLeadMeasure, st80), sizeof(EcgLeadMeasure::st80), kLevelLimit_uV),
    LeadField("tAmp", offsetof(EcgLeadMeasure, tAmp), sizeof(EcgLeadMeasure::tAmp), kLevelLimit_uV),
    LeadField("pDur", offsetof(EcgLeadMeasure, pDur), sizeof(EcgLeadMeasure::pDur), kSpanLimit_ms),
    LeadField("qDur", offsetof(EcgLeadMeasure, qDur), sizeof(EcgLeadMeasure::qDur), kSpanLimit_ms),
    LeadField("rDur", offsetof(EcgLeadMeasure, rDur), sizeof(EcgLeadMeasure::rDur), kSpanLimit_ms),
    LeadField("sDur", offsetof(EcgLeadMeasure, sDur), sizeof(EcgLeadMeasure::sDur), kSpanLimit_ms),
    LeadField("r2Dur", offsetof(EcgLeadMeasure, r2Dur), sizeof(EcgLeadMeasure::r2Dur), kSpanLimit_ms),
    LeadField("s2Dur", offsetof(EcgLeadMeasure, s2Dur), sizeof(EcgLeadMeasure::s2Dur), kSpanLimit_ms),
    LeadField("rWidth", offsetof(EcgLeadMeasure, rWidth), sizeof(EcgLeadMeasure::rWidth), kSpanLimit_ms),
    LeadField("sWidth", offsetof(EcgLeadMeasure, sWidth), sizeof(EcgLeadMeasure::sWidth), kSpanLimit_ms),
    LeadField("r2Width", offsetof(EcgLeadMeasure, r2Width), sizeof(EcgLeadMeasure::r2Width), kSpanLimit_ms),
    LeadField("s2Width", offsetof(EcgLeadMeasure, s2Width), sizeof(EcgLeadMeasure::s2Width), kSpanLimit_ms),
    LeadField("tDur", offsetof(EcgLeadMeasure, tDur), sizeof(EcgLeadMeasure::tDur), kSpanLimit_ms),
    LeadField("qrsArea", offsetof(EcgLeadMeasure, qrsArea), sizeof(EcgLeadMeasure::qrsArea), kAreaLimit),
    GlobalField("hr", offsetof(EcgGlobalMeasure, hr), 0, kRateLimit),
    GlobalField("pDuration", offsetof(EcgGlobalMeasure, pDuration), -kSpanLimit_ms, kSpanLimit_ms),
    GlobalField("prInterval", offsetof(EcgGlobalMeasure, prInterval), -kSpanLimit_ms, kSpanLimit_ms),
    GlobalField("qrsDuration", offsetof(EcgGlobalMeasure, qrsDuration), -kSpanLimit_ms, kSpanLimit_ms),
    GlobalField("tDuration", offsetof(EcgGlobalMeasure, tDuration), -kSpanLimit_ms, kSpanLimit_ms),
    GlobalField("qtInterval", offsetof(EcgGlobalMeasure, qtInterval), -kSpanLimit_ms, kSpanLimit_ms),
    GlobalField("qtc", offsetof(EcgGlobalMeasure, qtc), -kCorrectedLimit_ms, kCorrectedLimit_ms),
    GlobalField("pAxis", offsetof(EcgGlobalMeasure, pAxis), -kAxisLimit, kAxisLimit, true),
    GlobalField("qrsAxis", offsetof(EcgGlobalMeasure, qrsAxis), -kAxisLimit, kAxisLimit, true),
    GlobalField("tAxis", offsetof(EcgGlobalMeasure, tAxis), -kAxisLimit, kAxisLimit, true),
    GlobalField("qtcHodges", offsetof(EcgGlobalMeasure, qtcHodges), -kCorrectedLimit_ms, kCorrectedLimit_ms),
    GlobalField("qtcFridericia", offsetof(EcgGlobalMeasure, qtcFridericia), -kCorrectedLimit_ms, kCorrectedLimit_ms),
    GlobalField("qtcFramingham", offsetof(EcgGlobalMeasure, qtcFramingham), -kCorrectedLimit_ms, kCorrectedLimit_ms),
    // Samples, and frame numbers saturated to 16 bits: any value may stand.
    {"beat", kBeatOffset, kSampleCount, 1, 0, 2, INT16_MIN, INT16_MAX, false},
    {"leadMarks", kLeadMarksOffset, kMarkCount, kLeadCount, sizeof(EcgWaveMarks), 2, INT16_MIN, INT16_MAX, false},
    {"beatMarks", kBeatMarksOffset, kMarkCount, 1, 0, 2, INT16_MIN, INT16_MAX, false},
    {"signals", kSignalsOffset, kSampleCount, 1, 0, 2, INT16_MIN, INT16_MAX, false},
};
// Ties the summed offsets to the size that reading and writing rely on. It covers whole blocks
// only and does not notice a record field that the table lacks.
static_assert(kSignalsOffset + sizeof(AppFileContents::signals) == kAppFileSize);

// Indexed by lead number, in the order of the records and of the samples within a frame.
constexpr const char* kLeadNames[kLeadCount] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                                "V1", "V2", "V3",  "V4",  "V5",  "V6"};

// Reads one signed little-endian value; a width other than 2 is read as four bytes. The cast to
// int16_t carries the sign over, so FF FF gives -1 and not 65535. The caller makes sure that the
// bytes lie within data.
int32_t ValueAt(const std::string& data, size_t at, int width)
{
    const auto* b = reinterpret_cast<const uint8_t*>(data.data() + at);
    if (width == 2)
        return static_cast<int16_t>(b[0] | (b[1] << 8));
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

// Goes through unsigned values so that the shifts are well defined for negative numbers, and
// writes the low byte first whatever the machine's own order: -2 becomes FE FF FF FF.
void PutInt32s(std::string& out, const int32_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const auto v = static_cast<uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<char>(v >> (8 * b)));
    }
}

void PutInt16s(std::string& out, const int16_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const auto v = static_cast<uint16_t>(values[i]);
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>(v >> 8));
    }
}

// Moves pos past what it read, so that successive calls walk through the file. It does not look at
// the length; DecodeAppFile has compared that with the full size beforehand.
void GetInt32s(const std::string& in, size_t& pos, int32_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i, pos += 4) {
        const auto* b = reinterpret_cast<const uint8_t*>(in.data() + pos);
        values[i] = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
}

void GetInt16s(const std::string& in, size_t& pos, int16_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i, pos += 2) {
        const auto* b = reinterpret_cast<const uint8_t*>(in.data() + pos);
        values[i] = static_cast<int16_t>(b[0] | (b[1] << 8));
    }
}

} // namespace

// Takes the span between the lowest and highest sample of one lead over the whole window, so a
// constant offset does not count as signal. A span of exactly 8 counts is still no signal, 9 is
// one.
bool BeatLeadHoldsSignal(const int16_t* beat, int lead)
{
    // Held in 32 bits because the span of two int16 samples can reach 65535.
    int32_t low = beat[lead], high = beat[lead];
    for (int f = 1; f < kBeatWindowFrames; ++f) {
        // Samples are interleaved by frame: lead 2 of frame 3 is at 3 * 12 + 2 = 38.
        const int32_t v = beat[f * kLeadCount + lead];
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return high - low > kNoSignalRange;
}

// Clears what the average beat does not bear out, in memory only. A lead without signal gets an
// all-zero record, which is what LeadMeasured takes as not measured.
void WithholdUnmeasured(AppFileContents& c)
{
    for (int l = 0; l < kLeadCount; ++l)
        if (!BeatLeadHoldsSignal(c.beat, l))
            c.lead[l] = EcgLeadMeasure {};
    EcgGlobalMeasure& g = c.global;
    const bool frontal = BeatLeadHoldsSignal(c.beat, 0) && BeatLeadHoldsSignal(c.beat, 2);
    // A wave without a positive duration is absent, and an axis of 0 would read as a real angle of
    // zero degrees, so the marker value takes its place.
    if (!frontal || g.pDuration <= 0)
        g.pAxis = -3600;
    if (!frontal || g.qrsDuration <= 0)
        g.qrsAxis = -3600;
    if (!frontal || g.tDuration <= 0)
        g.tAxis = -3600;
}

// The order of these calls is the file format and has to match DecodeAppFile and the offsets
// above. The records can be written as plain int32 arrays because they hold nothing but int32
// fields, without padding: 160 bytes are 40 values.
std::string EncodeAppFile(const AppFileContents& c)
{
    std::string out;
    out.reserve(kAppFileSize);
    PutInt32s(out, reinterpret_cast<const int32_t*>(c.lead), sizeof(c.lead) / 4);
    PutInt32s(out, reinterpret_cast<const int32_t*>(&c.global), sizeof(c.global) / 4);
    PutInt16s(out, c.beat, std::size(c.beat));
    PutInt16s(out, reinterpret_cast<const int16_t*>(c.leadMarks), sizeof(c.leadMarks) / 2);
    PutInt16s(out, c.beatMarks.mark, std::size(c.beatMarks.mark));
    PutInt16s(out, c.signals, std::size(c.signals));
    return out;
}

bool DecodeAppFile(const std::string& data, AppFileContents& c)
{
    // Cleared before the length test, so that a caller who ignores the result finds zeros and not
    // the values of an earlier case.
    std::memset(&c, 0, sizeof(c));
    // Longer data is accepted, and the bytes past the full size are ignored.
    if (data.size() < kAppFileSize)
        return false;
    size_t pos = 0;
    GetInt32s(data, pos, reinterpret_cast<int32_t*>(c.lead), sizeof(c.lead) / 4);
    GetInt32s(data, pos, reinterpret_cast<int32_t*>(&c.global), sizeof(c.global) / 4);
    GetInt16s(data, pos, c.beat, std::size(c.beat));
    GetInt16s(data, pos, reinterpret_cast<int16_t*>(c.leadMarks), sizeof(c.leadMarks) / 2);
    GetInt16s(data, pos, c.beatMarks.mark, std::size(c.beatMarks.mark));
    GetInt16s(data, pos, c.signals, std::size(c.signals));
    return true;
}

std::span<const AppFileField> AppFileFields()
{
    return kFields;
}

// Returns an empty string when every value fits, otherwise a description of the first one that
// does not.
std::string AppFileValueOutOfRange(const std::string& data)
{
    if (data.size() < kAppFileSize)
        return "the file is short";
    for (const AppFileField& f : kFields) {
        // Fields that admit the whole 16-bit range cannot fail, so the samples and marks are
        // skipped without being read.
        const bool anyFits = f.width == 2 && f.low <= INT16_MIN && f.high >= INT16_MAX;
        for (int r = 0; r < f.records && !anyFits; ++r)
            for (int i = 0; i < f.values; ++i) {
                // For tAmp[2] of V1 this is 72 + 6 * 160 + 2 * 4 = byte 1040.
                const int32_t v = ValueAt(data, f.offset + r * f.stride + static_cast<size_t>(i) * f.width, f.width);
                // Both limits are themselves allowed: an axis of 1800 passes, 1801 is refused, and
                // -3600 passes through the second condition.
                if ((v >= f.low && v <= f.high) || (f.orNoAxis && v == kNoAxis))
                    continue;
                std::string where = f.name;
                if (f.values > 1)
                    where += "[" + std::to_string(i) + "]";
                if (f.records == kLeadCount)
                    where += std::string(" of lead ") + kLeadNames[r];
                // Reads, for example, "pAmp[1] of lead II holds 200000, no measurement (-163837 to
                // 163837)".
                return where + " holds " + std::to_string(v) + ", no measurement (" + std::to_string(f.low) + " to " +
                       std::to_string(f.high) + ")";
            }
    }
    return {};
}

// Returns true only with decoded and blanked contents. The refused text, if asked for, is set only
// for a value out of range; after an unreadable or short file it is empty, which lets the caller
// tell the two cases apart.
bool ReadAppFile(const std::string& path, AppFileContents& contents, std::string* refused)
{
    if (refused)
        refused->clear();
    std::string data;
    if (ReadWholeFile(path, data, nullptr, kAppFileSize) != FileReadResult::Ok || data.size() < kAppFileSize) {
        std::memset(&contents, 0, sizeof(contents));
        return false;
    }
    // A damaged or foreign file: its values would overflow the arithmetic
    // of every page and list drawn from them.
    if (std::string why = AppFileValueOutOfRange(data); !why.empty()) {
        std::memset(&contents, 0, sizeof(contents));
        if (refused)
            *refused = path + ": " + why;
        return false;
    }
    if (!DecodeAppFile(data, contents))
        return false;
    // Comes last because it needs the decoded beat. Every reader thus gets the same blanks,
    // whatever the file stores for a flat lead.
    WithholdUnmeasured(contents);
    return true;
}
