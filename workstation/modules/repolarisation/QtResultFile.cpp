/*
 * Turns the stored QT dispersion into bytes and back, and measures it again when the stored copy
 * cannot be used. LoadQtResultFile is the entry that ties the rest together: it tries the read,
 * and on failure measures, writes and reads once more. Encoding and reading rely on the same
 * layout arithmetic, so a change of an offset has to be made in EncodeQtResultFile, HeaderMatches
 * and ReadQtResultFile together. No state is kept between calls.
 */
#include "workstation/modules/repolarisation/QtResultFile.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/core/LittleEndian.h"
#include "platform/AtomicFile.h"

namespace {

constexpr size_t kResultOffset = 32;
constexpr size_t kQtOffset = 112;

// Compares all eight header words with those computed for n leads, so a file of another layout is
// refused even when its length fits. The caller must supply at least 32 bytes.
bool HeaderMatches(const uint8_t* bytes, int n)
{
    // Five beats of two bytes give 10 bytes a lead. For 12 leads a table takes 120 bytes, the QTM
    // table starts at 232, the beat index at 352 and the file ends at 356.
    const int32_t tableSize = 10 * n;
    const int32_t expected[8] = {static_cast<int32_t>(QtResultFile::FileSize(n)),
                                 static_cast<int32_t>(kResultOffset),
                                 static_cast<int32_t>(QtResult::kSize),
                                 static_cast<int32_t>(kQtOffset),
                                 tableSize,
                                 static_cast<int32_t>(kQtOffset) + tableSize,
                                 tableSize,
                                 static_cast<int32_t>(kQtOffset) + 2 * tableSize};
    for (int i = 0; i < 8; ++i) {
        if (le::GetI32(bytes, 4 * i) != expected[i])
            return false;
    }
    return true;
}

} // namespace

std::string EncodeQtResultFile(const QtResultFile& file)
{
    const int n = file.leadCount;
    // A negative lead count becomes 0 before the cast, which would otherwise turn it into a huge
    // cell count; the next test then refuses it.
    const size_t cells = static_cast<size_t>(CCalcQT::kBeats) * static_cast<size_t>(n > 0 ? n : 0);
    if (n < 1 || n > CCalcQT::kMaxLeads || file.qt.size() != cells || file.qtm.size() != cells)
        return {};
    std::string bytes(QtResultFile::FileSize(n), '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    const int32_t tableSize = 10 * n;
    le::PutI32(p, 0, static_cast<int32_t>(bytes.size()));
    le::PutI32(p, 4, static_cast<int32_t>(kResultOffset));
    le::PutI32(p, 8, static_cast<int32_t>(QtResult::kSize));
    le::PutI32(p, 12, static_cast<int32_t>(kQtOffset));
    le::PutI32(p, 16, tableSize);
    le::PutI32(p, 20, static_cast<int32_t>(kQtOffset) + tableSize);
    le::PutI32(p, 24, tableSize);
    le::PutI32(p, 28, static_cast<int32_t>(kQtOffset) + 2 * tableSize);
    file.result.Encode(p + kResultOffset);
    for (size_t i = 0; i < cells; ++i) {
        le::PutI16(p, kQtOffset + 2 * i, file.qt[i]);
        le::PutI16(p, kQtOffset + tableSize + 2 * i, file.qtm[i]);
    }
    le::PutI32(p, kQtOffset + 2 * tableSize, file.firstBeat);
    return bytes;
}

bool WriteQtResultFile(const std::string& path, const QtResultFile& file, std::string* error)
{
    const std::string bytes = EncodeQtResultFile(file);
    if (bytes.empty()) {
        if (error != nullptr)
            *error = "no qt.kdx for " + std::to_string(file.leadCount) + " leads";
        return false;
    }
    return WriteFileAtomically(path, bytes, error);
}

bool ReadQtResultFile(const std::string& path, int leadCount, QtResultFile& file)
{
    if (leadCount < 1 || leadCount > CCalcQT::kMaxLeads)
        return false;
    const size_t size = QtResultFile::FileSize(leadCount);
    analysis::CReadOnlyFile in;
    // The exact length is required before anything is read, so a file stored for a different
    // number of leads fails here.
    if (!in.Open(path) || in.Length() != static_cast<int64_t>(size))
        return false;
    std::string bytes(size, '\0');
    if (in.ReadAt(0, bytes.data(), size) != static_cast<int64_t>(size))
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!HeaderMatches(p, leadCount))
        return false;
    const size_t cells = static_cast<size_t>(CCalcQT::kBeats) * static_cast<size_t>(leadCount);
    const size_t tableSize = 10 * static_cast<size_t>(leadCount);
    // The caller's object is first touched here, after every check has passed, so a failed read
    // leaves it as it was.
    file.leadCount = leadCount;
    file.result = QtResult::Decode(p + kResultOffset);
    file.qt.assign(cells, 0);
    file.qtm.assign(cells, 0);
    for (size_t i = 0; i < cells; ++i) {
        file.qt[i] = le::GetI16(p, kQtOffset + 2 * i);
        file.qtm[i] = le::GetI16(p, kQtOffset + tableSize + 2 * i);
    }
    file.firstBeat = le::GetI32(p, kQtOffset + 2 * tableSize);
    return true;
}

bool MeasureAndWriteQtResult(int leadCount, const CasePaths& paths, const std::string& path)
{
    CCalcQT calc(leadCount, paths);
    // All five beats must exist and have their marks loaded before measuring; with fewer, nothing
    // is written and the stored file stays.
    if (!calc.IsReady() || calc.GetBeatCount() < CCalcQT::kBeats)
        return false;
    QtMarks marks[CCalcQT::kBeats] {};
    if (calc.LoadTemplateMarks(marks) < CCalcQT::kBeats)
        return false;
    QtResultFile file;
    file.leadCount = leadCount;
    if (!calc.Measure(file.result, marks, 0))
        return false;
    // The tables get their full size first because CopyQtMarks receives only bare pointers and the
    // lead count.
    file.qt.assign(static_cast<size_t>(CCalcQT::kBeats * leadCount), 0);
    file.qtm.assign(file.qt.size(), 0);
    calc.CopyQtMarks(file.qt.data(), file.qtm.data(), leadCount);
    file.firstBeat = 0;
    return WriteQtResultFile(path.empty() ? paths.qt : path, file);
}

bool LoadQtResultFile(int leadCount, const CasePaths& paths, QtResultFile& file)
{
    if (ReadQtResultFile(paths.qt, leadCount, file))
        return true;
    // The new file is read back instead of handing over the measured values, so success means that
    // the result is on disk and readable.
    return MeasureAndWriteQtResult(leadCount, paths, paths.qt) && ReadQtResultFile(paths.qt, leadCount, file);
}
