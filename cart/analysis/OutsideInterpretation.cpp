/*
 * Runs the outside interpretation program for one case and turns its files into the cart's
 * statements, measurements, marks and average beats. ecgAnalyzeAllInOneGrian checks the case name,
 * writes the case file, runs the program or reuses earlier outputs, then reads the statements and
 * hands the matrix to ParseGrianMatrix. A missing or short matrix is read as zeros, so a heart
 * rate of zero is what reports it. The last three functions carry the parsed values into the
 * cart's own records and need a GrianMea or marks that have been filled before.
 */
#include "cart/analysis/OutsideInterpretation.h"

#include "cart/analysis/Statements.h"
#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<int> g_nGrianlys {0};

namespace {

// The statement file holds short lines of text; far more than any real
// one, far less than could hurt.
constexpr size_t kStatementFileLimit = 256 * 1024;
constexpr size_t kStatementLineLimit = 254;

// The log function is optional, and calling an empty std::function would throw.
void Log(const OutsideProgramSettings& settings, const std::string& text)
{
    if (settings.log)
        settings.log(text);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Reads a signed little-endian short: bytes 0x2C 0x01 give 300. An offset whose two bytes do not
// both lie in the block gives 0.
int16_t At16(const std::string& block, size_t offset)
{
    if (offset + 1 >= block.size())
        return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(block.data() + offset);
    return static_cast<int16_t>(b[0] | (b[1] << 8));
}

// The measurement block starts with arrays of 15 shorts, one short per lead, so an array takes 30
// bytes. Array 24, lead 7 lies at 30 * 24 + 2 * 7 = 734.
int16_t Entry(const std::string& block, int array, int lead)
{
    return At16(block, static_cast<size_t>(30 * array + 2 * lead));
}

// Reads up to `size` bytes at `offset`; the rest stays zero.
std::string ReadBlock(FILE* file, size_t size)
{
    // Reading starts at the current file position, so two calls on one handle return successive
    // blocks. A null file gives a block of zeros.
    std::string block(size, '\0');
    if (file != nullptr) {
        const size_t got = std::fread(block.data(), 1, size, file);
        (void)got;
    }
    return block;
}

// Cuts converted text to fit a slot without splitting a character of the
// slot's encoding.
std::string CutForEncoding(const std::string& text, size_t maxBytes, const char* encoding)
{
    if (text.size() <= maxBytes)
        return text;
    if (encoding == nullptr || std::strcmp(encoding, kUtf8) == 0)
        return CutAtCharacter(text, maxBytes);
    if (std::strcmp(encoding, kGbk) == 0) {
        // Walks from the start, because a byte in the middle of GBK text does not show whether it
        // begins a character. With 64 two-byte characters and a limit of 127 the cut falls at 126.
        size_t i = 0;
        while (i < text.size()) {
            const size_t len = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
            if (i + len > maxBytes)
                break;
            i += len;
        }
        return text.substr(0, i);
    }
    return text.substr(0, maxBytes); // single-byte code page
}

// Chooses the target encoding for statements that arrive as UTF-8; a null result also makes
// CutForEncoding cut at UTF-8 characters.
const char* StatementEncoding(const std::string& language)
{
    if (language == "Chinese")
        return kGbk;
    if (language == "English" || language == "French" || language == "Italian" || language == "Spanish" ||
        language == "German")
        return "ISO-8859-1";
    return nullptr; // copied unchanged
}

} // namespace

// The ranges are spelled out so that the locale cannot admit further letters. Neither '.' nor '/'
// passes, so a name such as ".." is refused.
bool IsPlainCaseName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    });
}

// Only sex, race, age and the two rate limits vary; the other fields are fixed text. Codes outside
// the listed ones become "U".
std::string BuildCaseFileText(const OutsidePatient& patient, const OutsideProgramSettings& settings)
{
    const char* sex = patient.sex == 1 ? "M" : patient.sex == 2 ? "F" : "U";
    const char* race = patient.race == 1 ? "C" : patient.race == 2 ? "B" : patient.race == 3 ? "M" : "U";
    std::string t = "##1.5\n\n\n\n";
    // The age is written in days, 60 years as 21900, and multiplied in 64 bits so that no input
    // value can overflow.
    t += std::string(sex) + "\n" + race + "\n" + std::to_string(static_cast<int64_t>(patient.age) * 365) + "\n";
    t += "00/00/0000,00/00/0000\n11:45:30\nAdult\n0 0\n0 0\n0\n";
    t += std::to_string(settings.bradycardia) + " " + std::to_string(settings.tachycardia) + "\n";
    t += "QTcHodge\n0 0\n12Lead\n111111111111\nI,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6\n400\n500\n5000\n12\n";
    return t;
}

// Each element reaches the program as one argument, so a space in a path needs no quoting. The
// .griinterp, .grimatrix and .gridata names must match those in ecgAnalyzeAllInOneGrian, which
// writes the case file and reads the outputs.
std::vector<std::string> BuildCommand(const OutsideProgramSettings& settings, const std::string& basePath)
{
    return {settings.programPath,
            "-language",
            settings.languageText.substr(0, 31),
            "-statementfile",
            settings.statementLibrary,
            "-interp",
            basePath + ".griinterp",
            "-tvxfile",
            basePath + ".grimatrix",
            "-tvxparam",
            basePath + ".gridata",
            "-leads",
            "12",
            basePath + ".ecg"};
}

// Reads fixed offsets of the first block for the global values and the per-lead arrays through
// Entry. Short blocks are allowed, since At16 gives 0 beyond their end.
int ParseGrianMatrix(const std::string& m, const std::string& beatBlock, GrianMea* mea, EcgWaveMarks* leadMarks,
                     EcgWaveMarks* averageMarks, int16_t* beats)
{
    std::memset(mea, 0, sizeof(*mea));
    mea->hr = At16(m, 1354);
    mea->pDuration = At16(m, 1320);
    mea->prInterval = At16(m, 1350);
    mea->qrsDuration = At16(m, 1322);
    mea->tDuration = At16(m, 1326);
    mea->qt = At16(m, 1352);
    mea->qtc = At16(m, 1366);
    mea->qtcFri = At16(m, 1368);
    mea->qtcFra = At16(m, 1370);
    mea->qtcH = At16(m, 1364);
    // Stored in tenths of a degree, so a matrix value of 45 becomes 450.
    mea->pAxis = At16(m, 1262) * 10;
    mea->qrsAxis = At16(m, 1260) * 10;
    mea->tAxis = At16(m, 1266) * 10;
    mea->rV5 = At16(m, 1334);
    mea->sV1 = At16(m, 1332);
    mea->sV2 = Entry(m, 24, 7);
    mea->rV6 = Entry(m, 23, 11);
    // Magnitudes are added, so the sign of the S wave does not matter: S = -1200 and R = 800 give
    // 2000.
    mea->cornellVoltage = std::abs(Entry(m, 24, 8)) + std::abs(Entry(m, 23, 4));
    // 2000 with a QRS of 90 gives 180. Even the largest inputs, 65536 * 32767, still fit in 32
    // bits before the division.
    mea->cornellProduct = mea->cornellVoltage * mea->qrsDuration / 1000;
    for (int i = 0; i < 12; ++i) {
        mea->st[i] = Entry(m, 48, i);
        mea->q[i] = Entry(m, 22, i);
        mea->r[i] = Entry(m, 23, i);
        mea->s[i] = Entry(m, 24, i);
        int16_t* mark = leadMarks[i].mark;
        mark[1] = Entry(m, 2, i);
        // The lead arrays hold a start and a length, while the marks need an end: start 120 and
        // length 100 give 220. The average marks further down are read as they stand.
        mark[2] = static_cast<int16_t>(Entry(m, 2, i) + Entry(m, 3, i));
        mark[18] = Entry(m, 0, i);
        mark[19] = static_cast<int16_t>(Entry(m, 0, i) + Entry(m, 1, i));
        mark[27] = Entry(m, 13, i);
        mark[28] = static_cast<int16_t>(Entry(m, 13, i) + Entry(m, 14, i));
        for (int k = 0; k < 600; ++k) {
            // Scales by 400 / 1000, so 1000 becomes 400 counts. Each lead has 600 samples, or 1200
            // bytes, after the first 10 bytes of the block.
            const int32_t v = At16(beatBlock, static_cast<size_t>(10 + 1200 * i + 2 * k)) * 400 / 1000;
            // Each sample fills two frames, so 600 samples give the 1200 frames of a beat: k = 599
            // goes to frames 1198 and 1199. The buffer must hold 1200 * kLeadCount shorts.
            beats[(2 * k) * kLeadCount + i] = static_cast<int16_t>(v);
            beats[(2 * k + 1) * kLeadCount + i] = static_cast<int16_t>(v);
        }
    }
    averageMarks->mark[1] = At16(m, 1294);
    averageMarks->mark[2] = At16(m, 1296);
    averageMarks->mark[18] = At16(m, 1290);
    averageMarks->mark[19] = At16(m, 1292);
    averageMarks->mark[27] = At16(m, 1298);
    averageMarks->mark[28] = At16(m, 1300);
    return mea->hr != 0 ? kOutsideOk : kOutsideNoHeartRate;
}

int ecgAnalyzeAllInOneGrian(const OutsidePatient& patient, const OutsideProgramSettings& settings,
                            OutsideStatement* statements, int slotCount, GrianMea* mea, EcgWaveMarks* leadMarks,
                            EcgWaveMarks* averageMarks, int16_t* beats, int rerun)
{
    // Must come before any path is built, because the name is appended to the archive folder as it
    // is.
    if (!IsPlainCaseName(patient.caseId)) {
        Log(settings, "outside analysis: case name refused");
        return kOutsideBadCase;
    }
    const std::string base = settings.archiveDir + patient.caseId;
    const std::string caseFile = base + ".gridata";
    const std::string interpFile = base + ".griinterp";
    // Exactly as long as interpFile, since both endings have ten characters, so the length test
    // below covers this name too.
    const std::string matrixFile = base + ".grimatrix";
    // The names must fit the cart's path buffers whole.
    if (interpFile.size() >= kOutsidePathBytes || caseFile.size() >= kOutsidePathBytes)
        return kOutsideBadCase;
    Log(settings, "caseinfofile:" + caseFile);
    Log(settings, "interpfile:" + interpFile);
    Log(settings, "grimatrixfile:" + matrixFile);
    Log(settings, "datafile:" + base + ".ecg");
    // Written before the run is decided, so the case file is renewed even when earlier outputs are
    // reused.
    if (!WriteFileAtomically(caseFile, BuildCaseFileText(patient, settings))) {
        std::printf("des file cannot be opened\n");
        return kOutsideNoCaseFile;
    }

    bool run = true;
    // Old outputs are deleted before a forced run, so results of an earlier run cannot be read as
    // new ones. Without rerun, either output alone is enough to skip the program.
    if (rerun != 0) {
        ::unlink(interpFile.c_str());
        ::unlink(matrixFile.c_str());
    } else if (Exists(interpFile) || Exists(matrixFile)) {
        run = false;
    }
    if (run) {
        CChildProcess program;
        std::string error;
        const std::vector<std::string> argv = BuildCommand(settings, base);
        // The joined line is for the log only; the program is started from argv.
        std::string line;
        for (const std::string& word : argv)
            line += (line.empty() ? "" : " ") + word;
        Log(settings, "cmdline:" + line);
        if (!program.Start(argv, &error)) {
            Log(settings, "outside program not started: " + error);
            return kOutsideProgramFailed;
        }
        int exitCode = -1;
        if (!program.Wait(settings.timeout_ms, &exitCode)) {
            program.Stop(1000);
            Log(settings, "outside program stopped after its time limit");
            return kOutsideProgramFailed;
        }
        Log(settings, "system ret code :" + std::to_string(exitCode));
        if (exitCode != 0)
            return kOutsideProgramFailed;
    }

    // Statements (rule 4).
    std::string text;
    // A statement file that cannot be read, or is not accepted under the size limit, leaves the
    // slots untouched. The matrix is still read and alone decides the result code.
    if (ReadWholeFile(interpFile, text, nullptr, kStatementFileLimit) == FileReadResult::Ok) {
        const char* encoding = StatementEncoding(settings.language);
        int slot = 0;
        size_t pos = 0;
        while (pos < text.size() && slot < slotCount) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            // Only the copy is shortened; pos moves past the whole line, so the tail of a long
            // line does not become another statement.
            std::string line = text.substr(pos, std::min(end - pos, kStatementLineLimit));
            pos = end + 1;
            // Lines this short use no slot. From longer ones the first three bytes are removed, so
            // a kept statement starts with at least three bytes.
            if (line.size() <= 5)
                continue;
            std::string statement = line.substr(3);
            if (encoding != nullptr)
                statement = ConvertTextLenient(statement, kUtf8, encoding);
            // Cut after the conversion, because that changes the length: an accented letter takes
            // two bytes in UTF-8 but one in ISO-8859-1. One byte stays free for the closing zero,
            // which the memset below provides.
            statement = CutForEncoding(statement, kOutsideStatementBytes - 1, encoding);
            std::memset(statements[slot], 0, kOutsideStatementBytes);
            std::memcpy(statements[slot], statement.data(), statement.size());
            Log(settings, "chDiag[" + std::to_string(slot) + "]:" + statement);
            ++slot;
        }
    }

    // Matrix: a missing or short file leaves zeros.
    FILE* matrix = std::fopen(matrixFile.c_str(), "rb");
    // The order of these two reads matters: the beat block follows the measurement block in the
    // file.
    const std::string measureBlock = ReadBlock(matrix, kMeasureBlockBytes);
    const std::string beatBlock = ReadBlock(matrix, kBeatBlockBytes);
    if (matrix != nullptr)
        std::fclose(matrix);
    const int code = ParseGrianMatrix(measureBlock, beatBlock, mea, leadMarks, averageMarks, beats);
    Log(settings, "HR :" + std::to_string(mea->hr));
    Log(settings, "PR interval :" + std::to_string(mea->prInterval));
    Log(settings, "QRS  Duration:" + std::to_string(mea->qrsDuration));
    return code;
}

// Writes only two lead amplitudes, R in V5 and S in V1. FillLeadResult sets the same two fields,
// so the later call decides their values.
void grianMatchMea(const GrianMea* mea, EcgGlobalMeasure* g, EcgLeadMeasure* leads)
{
    g->hr = mea->hr;
    g->pDuration = mea->pDuration;
    g->prInterval = mea->prInterval;
    g->qrsDuration = mea->qrsDuration;
    g->tDuration = mea->tDuration;
    g->qtInterval = mea->qt;
    g->qtc = mea->qtc;
    g->pAxis = mea->pAxis;
    g->qrsAxis = mea->qrsAxis;
    g->tAxis = mea->tAxis;
    g->qtcHodges = mea->qtcH;
    g->qtcFridericia = mea->qtcFri;
    g->qtcFramingham = mea->qtcFra;
    leads[10].rAmp = mea->rV5;
    leads[6].sAmp = mea->sV1;
}

// Copies the twelve leads only, although the source arrays have 15 places. Fields not named here
// keep their values.
void FillLeadResult(const GrianMea* mea, EcgLeadMeasure* leads)
{
    for (int i = 0; i < 12; ++i) {
        leads[i].qAmp = mea->q[i];
        leads[i].rAmp = mea->r[i];
        leads[i].sAmp = mea->s[i];
        leads[i].st60 = mea->st[i];
        leads[i].st80 = mea->st2[i];
    }
}

// The P marks move from 18 and 19 in the outside layout to 3 and 4; the others keep their index.
// Marks not listed stay as the destination had them.
void CopyLeadMeasures(const EcgWaveMarks* srcLeadMarks, EcgWaveMarks* dstLeadMarks, const EcgWaveMarks* srcAverageMarks,
                      EcgWaveMarks* dstAverageMarks)
{
    auto copy = [](const EcgWaveMarks& src, EcgWaveMarks& dst) {
        dst.mark[1] = src.mark[1];
        dst.mark[2] = src.mark[2];
        dst.mark[3] = src.mark[18];
        dst.mark[4] = src.mark[19];
        dst.mark[27] = src.mark[27];
        dst.mark[28] = src.mark[28];
    };
    for (int i = 0; i < 12; ++i)
        copy(srcLeadMarks[i], dstLeadMarks[i]);
    copy(*srcAverageMarks, *dstAverageMarks);
}
