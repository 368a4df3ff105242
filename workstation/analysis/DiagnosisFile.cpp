/*
 * Packs one measurement run into a single binary file and unpacks it again, with both directions
 * taking their offsets from the same layout struct. Saving first lets values from two optional XML
 * files replace measured ones, working on copies that reach the caller only after the write
 * succeeds. Loading checks the header, shape and length before it fills the first output. Text
 * read from files passes through one helper that cuts it at a NUL and brings it to UTF-8.
 */
#include "workstation/analysis/DiagnosisFile.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"
#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/DeviceParamXml.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/core/ProgramLog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

using L = DiagnosisFileLayout;

// Used in both directions. When loading it has to come before any offset is computed, since the
// channel count then comes from the file.
bool ValidShape(int samples, int channels)
{
    return samples == L::kSamples && channels >= 1 && channels <= analysis::kMaxChannels;
}

// Results: true with `value` when the text, blanks around it aside, is one
// decimal number ("72", "-30", "45.67", "+5").
bool ParseNumber(const std::string& text, double& value)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return false;
    const size_t e = text.find_last_not_of(" \t\r\n") + 1;
    // std::from_chars does not accept a leading plus sign, so it is skipped by hand.
    if (text[b] == '+')
        ++b;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The number has to use up the whole text, so "72 bpm" is refused. from_chars also accepts
    // "inf" and "nan", which the finite test turns away.
    return ec == std::errc() && ptr == last && first != last && std::isfinite(value);
}

// Replaces `field` by trunc(number x scale) when the text holds a number
// that fits.
void Override(const std::string& text, double scale, int32_t& field)
{
    double v = 0;
    if (!ParseNumber(text, v))
        return;
    // Cuts toward zero: an axis of "45.67" with scale 10 gives 456.7 and is stored as 456.
    const double t = std::trunc(v * scale);
    // Checked while still a double, because casting a value outside the int32 range is undefined;
    // "3000000000" leaves the field as measured.
    if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max())
        return;
    field = static_cast<int32_t>(t);
}

// Text from outside is UTF-8, or the GBK of older installations.
std::string OutsideText(std::string text)
{
    // c_str() ends at the first NUL, so this drops everything from there on before the encoding is
    // judged.
    text.resize(std::strlen(text.c_str()));
    return IsValidUtf8(text) ? text : GbkToUtf8(text);
}

void ApplyDeviceParams(const std::string& xml, int channels, GlobalMeasure& g, LeadMeasure* m, std::string& conclusion)
{
    ECG_PARAM_INFO info;
    // The analysis goes on with its own measurements; the log keeps why
    // the cart's were not taken.
    if (std::string why; ReadDiagnosisXml(xml, info, &why) == 0 && !why.empty())
        WriteLog("device parameters not taken: " + why);
    Override(info.HR, 1, g.m_nHR);
    Override(info.PDur, 1, g.m_nPDur);
    Override(info.PR, 1, g.m_nPR);
    Override(info.QRSDur, 1, g.m_nQRSDur);
    Override(info.TDur, 1, g.m_nTDur);
    Override(info.QTDur, 1, g.m_nQTDur);
    Override(info.QTCDur, 1, g.m_nQTCDur);
    // The axes are kept in tenths of a degree, so "-30" becomes -300.
    Override(info.PAxis, 10, g.m_nPAxis);
    Override(info.QRSAxis, 10, g.m_nQRSAxis);
    Override(info.TAxis, 10, g.m_nTAxis);
    // V5 and V1 exist only in a Wilson file.
    if (channels > lead::V5)
        Override(info.RV5, 1, m[lead::V5].m_nRAmp);
    if (channels > lead::V1)
        Override(info.SV1, 1, m[lead::V1].m_nSAmp);
    const std::string diagnose = OutsideText(info.Diagnose);
    if (!diagnose.empty())
        conclusion = diagnose;
}

// Results: the text of LatestDiagnosis.xml up to its first NUL; empty when
// the file is missing, empty, unreadable or longer than the limit.
std::string ReadLatestDiagnosis(const std::string& path)
{
    analysis::CReadOnlyFile file;
    if (!file.Open(path))
        return {};
    const int64_t length = file.Length();
    // The limit is applied before the buffer is allocated, so an oversized file costs no memory.
    if (length <= 0 || length > static_cast<int64_t>(kLatestDiagnosisLimit))
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    if (file.ReadAt(0, text.data(), text.size()) != length)
        return {};
    return OutsideText(std::move(text));
}

} // namespace

int SaveDiagnosisFile(const std::string& path, const int16_t* beat, int samples, int channels, int meanRR_ms,
                      LeadMeasure* measures, GlobalMeasure& global, const WavePoints* leadPoints,
                      const QrsShapes& shapes, std::string& conclusion, const InterpretationSettings& settings)
{
    if (!ValidShape(samples, channels) || beat == nullptr || measures == nullptr || leadPoints == nullptr)
        return 0;
    const int c = channels;
    // Work goes on in copies, so that a return of 0 further down leaves the caller's records as
    // they were.
    GlobalMeasure g = global;
    std::vector<LeadMeasure> m(measures, measures + c);
    std::string text = conclusion;

    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (settings.DeviceParam != 0)
        ApplyDeviceParams((folder / kDeviceParamFileName).string(), c, g, m.data(), text);
    // Runs after the device parameters, so with both settings on a non-empty LatestDiagnosis.xml
    // wins over the Diagnose attribute.
    if (settings.DavaConclusion != 0) {
        const std::string latest = ReadLatestDiagnosis((folder / kLatestDiagnosisFileName).string());
        if (!latest.empty())
            text = latest;
    }
    if (text.size() > kMaxConclusionBytes)
        return 0;

    // SetConclusion only decides whether the text goes into the file; the caller gets the
    // conclusion back either way.
    const bool withText = !text.empty() && settings.SetConclusion != 0;
    // For 8 channels the text begins at byte 17736 (88 + 16000 + 1648), so a text of 20 bytes
    // makes a file of 17756.
    std::vector<uint8_t> bytes(static_cast<size_t>(L::TextAt(c)) + (withText ? text.size() : 0), 0);
    uint8_t* b = bytes.data();
    le::PutI32(b, 0, meanRR_ms);
    le::PutI32(b, 4, samples);
    le::PutI32(b, 8, c);
    le::EncodeSamples(beat, b + L::BeatAt(), static_cast<size_t>(L::kSamples) * c);
    for (int k = 0; k < c; ++k) {
        leadPoints[k].Encode(b + L::WavePointsAt(c) + static_cast<int64_t>(WavePoints::kSize) * k);
        m[k].Encode(b + L::LeadMeasuresAt(c) + static_cast<int64_t>(LeadMeasure::kSize) * k);
        std::memcpy(b + L::ShapesAt(c) + static_cast<int64_t>(QrsShapes::kShapeSize) * k, shapes.m_szShape[k],
                    QrsShapes::kShapeSize);
    }
    g.Encode(b + L::GlobalMeasureAt(c));
    if (withText)
        std::memcpy(b + L::TextAt(c), text.data(), text.size());

    if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return 0;
    // The file is in place now, so the caller's records may take the values that were written.
    global = g;
    std::copy(m.begin(), m.end(), measures);
    conclusion = text;
    return 1;
}

// The caller cannot know the channel count beforehand, so its arrays need room for the largest one
// ValidShape accepts, with 1000 samples per channel in beat.
int CWaveDiagnose::LoadDiagnosisFile(const std::string& path, int16_t* beat, int& meanRR_ms, LeadMeasure* measures,
                                     GlobalMeasure& global, WavePoints* leadPoints, QrsShapes& shapes,
                                     std::string& conclusion)
{
    analysis::CReadOnlyFile file;
    if (beat == nullptr || measures == nullptr || leadPoints == nullptr || !file.Open(path))
        return 0;
    const int64_t length = file.Length();
    uint8_t header[L::kHeaderSize];
    if (length < L::kHeaderSize || file.ReadAt(0, header, sizeof header) != L::kHeaderSize)
        return 0;
    const int samples = le::GetI32(header, 4);
    const int c = le::GetI32(header, 8);
    if (!ValidShape(samples, c))
        return 0;
    // Everything after the fixed sections is text, so the file length alone gives its size: 17736
    // bytes with 8 channels mean an empty conclusion. This also bounds the allocation below.
    if (length < L::TextAt(c) || length - L::TextAt(c) > static_cast<int64_t>(kMaxConclusionBytes))
        return 0;

    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (file.ReadAt(0, bytes.data(), bytes.size()) != length)
        return 0;
    const uint8_t* b = bytes.data();

    // No check can fail from here on, so the outputs are either all replaced or all left alone.
    meanRR_ms = le::GetI32(b, 0);
    m_nChannels = c;
    le::DecodeSamples(b + L::BeatAt(), beat, static_cast<size_t>(L::kSamples) * c);
    for (int k = 0; k < c; ++k) {
        leadPoints[k] = WavePoints::Decode(b + L::WavePointsAt(c) + static_cast<int64_t>(WavePoints::kSize) * k);
        measures[k] = LeadMeasure::Decode(b + L::LeadMeasuresAt(c) + static_cast<int64_t>(LeadMeasure::kSize) * k);
        std::memcpy(shapes.m_szShape[k], b + L::ShapesAt(c) + static_cast<int64_t>(QrsShapes::kShapeSize) * k,
                    QrsShapes::kShapeSize);
        // The file may hold ten characters without a NUL; the forced terminator keeps string
        // functions from reading past the entry.
        shapes.m_szShape[k][QrsShapes::kShapeSize - 1] = '\0';
    }
    global = GlobalMeasure::Decode(b + L::GlobalMeasureAt(c));
    // Files of older installations hold the text in the GBK code page.
    const char* text = reinterpret_cast<const char*>(b + L::TextAt(c));
    conclusion = OutsideText(std::string(text, static_cast<size_t>(length - L::TextAt(c))));
    return 1;
}
