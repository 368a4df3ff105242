/*
 * Converts HRV results to and from the bytes of hrv.kdx. Writing goes from a calculated CCalcHRV
 * through EncodeHrvFile to an atomic replacement, either at a path or in the staged folder of an
 * open case. Reading checks the header first and decodes only when the sections lie back to back,
 * so the decoders can walk the bytes with one running offset. The conclusion text has no header
 * entry; it is whatever follows the last section, and the remake path reads it from the old file
 * before replacing that file.
 */
#include "workstation/modules/variability/HrvResultFile.h"

#include "workstation/analysis/LittleEndian.h"
#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <cstring>

namespace {

// 13 words of 4 bytes: 52, where the first section starts.
constexpr size_t kHeaderBytes = 4 * CCalcHRV::kHeaderWords;

// Copies the bit pattern through an integer, so the byte order is settled by PutU32 and no pointer
// of the wrong type is read.
void PutF32(uint8_t* p, size_t off, float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    le::PutU32(p, off, u);
}

float GetF32(const uint8_t* p, size_t off)
{
    const uint32_t u = le::GetU32(p, off);
    float v = 0;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

} // namespace

// calc must have been calculated. The sections are written in the order of the header's
// offset/size pairs; reordering them here would put the data out of step with the header.
std::string EncodeHrvFile(const CCalcHRV& calc, std::string_view conclusion)
{
    int32_t header[CCalcHRV::kHeaderWords];
    calc.GetHeader(header);
    const size_t params = static_cast<size_t>(calc.GetParamCount());
    const size_t spectrum = static_cast<size_t>(calc.GetSpectrumCount());
    const size_t rrCount = static_cast<size_t>(calc.GetRRCount());
    const size_t diffCount = static_cast<size_t>(calc.GetDiffCount());
    const size_t rrPairs = static_cast<size_t>(calc.GetRRHistogramCount());
    const size_t diffPairs = static_cast<size_t>(calc.GetDiffHistogramCount());
    // Must equal the sum of the writes below, since they go through a raw pointer into a buffer of
    // this size that doesn't grow.
    const size_t length = kHeaderBytes + 8 * params + 4 * spectrum + 2 * rrCount + 2 * diffCount + 8 * rrPairs +
                          8 * diffPairs + conclusion.size();

    std::vector<double> paramValues(params);
    std::vector<float> spectrumValues(spectrum);
    std::vector<int16_t> rr(rrCount);
    std::vector<int16_t> diff(diffCount);
    std::vector<HrvHistogramPair> rrHistogram(rrPairs);
    std::vector<HrvHistogramPair> diffHistogram(diffPairs);
    // Each getter fills a buffer already sized from its count.
    calc.GetParams(paramValues.data());
    calc.GetSpectrum(spectrumValues.data());
    calc.GetRRIntervals(rr.data());
    calc.GetRRDifferences(diff.data());
    calc.GetRRHistogram(rrHistogram.data());
    calc.GetDiffHistogram(diffHistogram.data());

    std::string bytes(length, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    // The length is set here because it includes the conclusion, which is passed in separately
    // from calc.
    header[0] = static_cast<int32_t>(length);
    size_t off = 0;
    for (int32_t word : header) {
        le::PutI32(p, off, word);
        off += 4;
    }
    for (double v : paramValues) {
        le::PutF64(p, off, v);
        off += 8;
    }
    for (float v : spectrumValues) {
        PutF32(p, off, v);
        off += 4;
    }
    for (int16_t v : rr) {
        le::PutI16(p, off, v);
        off += 2;
    }
    for (int16_t v : diff) {
        le::PutI16(p, off, v);
        off += 2;
    }
    // RR pairs first, then difference pairs, as in header words 9 to 12.
    for (const auto* pairs : {&rrHistogram, &diffHistogram}) {
        for (const HrvHistogramPair& pair : *pairs) {
            le::PutI32(p, off, pair.value);
            le::PutI32(p, off + 4, pair.count);
            off += 8;
        }
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!conclusion.empty())
        std::memcpy(p + off, conclusion.data(), conclusion.size());
    return bytes;
}

bool WriteHrvFile(const CCalcHRV& calc, const std::string& path, std::string_view conclusion, std::string* error)
{
    if (path.empty()) {
        if (error != nullptr)
            *error = "hrv.kdx has no path";
        return false;
    }
    // The bytes are complete in memory before the file is touched.
    return WriteFileAtomically(path, EncodeHrvFile(calc, conclusion), error);
}

CaseSaveOutcome SaveHrvFile(const CCalcHRV& calc, CCaseReadState& state, std::string_view conclusion,
                            std::string* error)
{
    // The callback writes to the staged path it is handed, not to the case's own hrv.kdx. It holds
    // calc and conclusion by reference, so both must stay alive for the whole call.
    return CCaseReadStateDoor::Save(
        state,
        [&](const CasePaths& staged, std::string& why) { return WriteHrvFile(calc, staged.hrv, conclusion, &why); },
        error);
}

std::string ReadHrvConclusion(const CCaseReadState& state)
{
    return ReadHrvConclusion(CCaseReadStateDoor::Paths(state).hrv);
}

namespace {

// Checks the header of hrv.kdx bytes against the file's length. Results:
// Ok when every section lies in place, Stale otherwise; lengthMatters false
// skips only the check of word 0 against the length.
HrvFileState CheckHrvLayout(const std::string& data, bool lengthMatters, int32_t (&header)[CCalcHRV::kHeaderWords])
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    const int64_t length = static_cast<int64_t>(data.size());
    // Comes before the header is read, because a shorter file doesn't hold all 13 words.
    if (length < static_cast<int64_t>(kHeaderBytes))
        return HrvFileState::Stale;
    for (int i = 0; i < CCalcHRV::kHeaderWords; ++i)
        header[i] = le::GetI32(p, 4 * static_cast<size_t>(i));
    if (lengthMatters && header[0] != length)
        return HrvFileState::Stale;

    // Sections back to back from byte 52, each of whole items, inside the file.
    const int itemSize[6] = {8, 4, 2, 2, 8, 8};
    // Where the next section has to start. The parameters at 52 with 120 bytes require the
    // spectrum at 172, and its 3276 bytes require the RR series at 3448.
    int64_t expected = static_cast<int64_t>(kHeaderBytes);
    for (int s = 0; s < 6; ++s) {
        // Section s has its offset in word 1 + 2s and its size in word 2 + 2s, so the last one
        // uses words 11 and 12. The 64-bit type keeps offset + size from overflowing on damaged
        // words.
        const int64_t offset = header[1 + 2 * s];
        const int64_t size = header[2 + 2 * s];
        // Whole items matter because the reader divides the size by the item size to get its
        // counts.
        if (offset != expected || size < 0 || size % itemSize[s] != 0 || offset + size > length)
            return HrvFileState::Stale;
        expected = offset + size;
    }
    // These two sections have a fixed size. ReadHrvFile fills all its parameters without looking
    // at word 2, so a smaller section would make it read into the spectrum.
    if (header[2] != 8 * kHrvParamCount || header[4] != 4 * CCalcHRV::kSpectrumKept)
        return HrvFileState::Stale;
    return HrvFileState::Ok;
}

// The text after the last section of a checked file.
std::string ConclusionOf(const std::string& data, const int32_t (&header)[CCalcHRV::kHeaderWords])
{
    // The layout check keeps this sum within the data; when it equals the length, the result is
    // empty.
    return data.substr(static_cast<size_t>(header[11]) + static_cast<size_t>(header[12]));
}

} // namespace

HrvFileState ReadHrvFile(const std::string& path, HrvFileContents& contents)
{
    std::string data;
    // A file that exists but can't be read counts as stale, so ReadOrMakeHrvFile tries to make it
    // again just as it does a missing one.
    switch (ReadWholeFile(path, data)) {
    case FileReadResult::Missing:
        return HrvFileState::Missing;
    case FileReadResult::Error:
        return HrvFileState::Stale;
    case FileReadResult::Ok:
        break;
    }
    int32_t header[CCalcHRV::kHeaderWords];
    if (CheckHrvLayout(data, true, header) != HrvFileState::Ok)
        return HrvFileState::Stale;

    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    // Decoded into a local object and moved out at the end, so contents stays untouched unless the
    // result is Ok.
    HrvFileContents read;
    std::memcpy(read.header, header, sizeof header);
    // One offset serves all sections: the check proved that each starts where the one before it
    // ends.
    size_t off = static_cast<size_t>(header[1]);
    for (double& v : read.params) {
        v = le::GetF64(p, off);
        off += 8;
    }
    // Counts come from the section sizes: 3276 / 4 gives 819 spectrum values.
    read.spectrum.resize(static_cast<size_t>(header[4] / 4));
    for (float& v : read.spectrum) {
        v = GetF32(p, off);
        off += 4;
    }
    read.rr.resize(static_cast<size_t>(header[6] / 2));
    for (int16_t& v : read.rr) {
        v = le::GetI16(p, off);
        off += 2;
    }
    read.diff.resize(static_cast<size_t>(header[8] / 2));
    for (int16_t& v : read.diff) {
        v = le::GetI16(p, off);
        off += 2;
    }
    read.rrHistogram.resize(static_cast<size_t>(header[10] / 8));
    read.diffHistogram.resize(static_cast<size_t>(header[12] / 8));
    // Same order as in EncodeHrvFile; both vectors must be resized before this loop.
    for (auto* pairs : {&read.rrHistogram, &read.diffHistogram}) {
        for (HrvHistogramPair& pair : *pairs) {
            pair.value = le::GetI32(p, off);
            pair.count = le::GetI32(p, off + 4);
            off += 8;
        }
    }
    read.conclusion = ConclusionOf(data, header);
    contents = std::move(read);
    return HrvFileState::Ok;
}

std::string ReadHrvConclusion(const std::string& path)
{
    std::string data;
    if (ReadWholeFile(path, data) != FileReadResult::Ok)
        return {};
    int32_t header[CCalcHRV::kHeaderWords];
    // Ignoring the length word still finds the text, because its start follows from the sections
    // and its end from the real file size.
    if (CheckHrvLayout(data, false, header) != HrvFileState::Ok)
        return {};
    return ConclusionOf(data, header);
}

bool MakeHrvFile(int leadCount, const std::string& path, const CasePaths& paths)
{
    const std::string target = path.empty() ? paths.hrv : path;
    // The physician's conclusion outlives every recalculation of the values.
    const std::string conclusion = ReadHrvConclusion(target);
    CCalcHRV calc(leadCount, paths);
    // Has to come before WriteHrvFile, which takes the values from calc. The conclusion is already
    // in memory by then, since the write replaces the file that held it.
    calc.Calculate();
    return WriteHrvFile(calc, target, conclusion);
}

bool ReadOrMakeHrvFile(int leadCount, HrvFileContents& contents, const std::string& path, const CasePaths& paths)
{
    // Resolved once, so the first read, the remake and the second read use the same file.
    const std::string target = path.empty() ? paths.hrv : path;
    if (ReadHrvFile(target, contents) == HrvFileState::Ok)
        return true;
    // The new file is read back rather than filling contents from the calculation, so the caller
    // gets checked file contents, conclusion included. A failed write skips the read and returns
    // false.
    return MakeHrvFile(leadCount, target, paths) && ReadHrvFile(target, contents) == HrvFileState::Ok;
}
