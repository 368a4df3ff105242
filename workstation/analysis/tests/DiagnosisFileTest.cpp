// The diagnosis file: layout and round trip for every channel count, the
// files that are refused, and the values another program's XML files put
// into it.
#include "workstation/analysis/tests/support/TestFiles.h"

#include "platform/TextEncoding.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/DeviceParamXml.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

namespace {

// A measurement run's records with distinct values everywhere.
struct MeasureRun {
    int channels = 12;
    int meanRR = 812;
    std::vector<int16_t> beat;
    std::vector<WavePoints> points;
    std::vector<LeadMeasure> measures;
    GlobalMeasure global;
    QrsShapes shapes;
    std::string conclusion;

    // The three vectors get exactly c channels, with no spare room, so code that takes a larger
    // channel count at its word reads past their end.
    explicit MeasureRun(int c, std::string text = "Total 9 beats, normal 9 beats.\r\nSinus rhythm;")
        : channels(c), conclusion(std::move(text))
    {
        beat.resize(static_cast<size_t>(1000) * c);
        // Values run from 2048 - 450 = 1598 to 2497, so no saved sample can be mistaken for the
        // 7777 that marks unwritten places in Loaded.
        for (size_t i = 0; i < beat.size(); ++i)
            beat[i] = static_cast<int16_t>(2048 + (i * 37) % 900 - 450);
        points.resize(static_cast<size_t>(c));
        measures.resize(static_cast<size_t>(c));
        for (int k = 0; k < c; ++k) {
            points[k].m_nPOn = 200 + k;
            points[k].m_nTOff = 750 - k;
            // Each lead gets its own block of 40 values: 980 to 1019 for lead 0, 1980 to 2019 for
            // lead 1. The blocks do not overlap, so a swapped lead or a shifted field shows up in
            // the comparison.
            int32_t v[40];
            for (int i = 0; i < 40; ++i)
                v[i] = (k + 1) * 1000 + i - 20;
            measures[k].FromInts(v);
            // The longest name, "qRs17", takes 6 bytes with its NUL, within the 10 bytes per
            // channel of the shapes section.
            const std::string shape = "qRs" + std::to_string(k);
            std::memcpy(shapes.m_szShape[k], shape.c_str(), shape.size() + 1);
        }
        global.m_nQrsOn = 360;
        global.m_nHR = 74;
        global.m_nPR = 158;
        global.m_nQRSAxis = -123;
        global.m_nTAxis = 455;
    }

    // Not const, because a save may change the run: with DeviceParam or DavaConclusion set, the
    // global values, lead measures and conclusion can be replaced by those of the XML files. Tests
    // read the members afterwards to see what was taken over.
    int Save(const std::filesystem::path& path, const InterpretationSettings& s = InterpretationSettings {})
    {
        return SaveDiagnosisFile(path, beat.data(), 1000, channels, meanRR, measures.data(), global, points.data(),
                                 shapes, conclusion, s);
    }
};

// Output buffers for 18 channels filled with a marker, to see what a load
// touched.
struct Loaded {
    // 1000 samples for 18 channels, the largest beat a file may hold. A file with fewer channels
    // fills only the front, and the rest keeps the marker.
    std::vector<int16_t> beat = std::vector<int16_t>(18000, 7777);
    int meanRR = -1;
    std::vector<LeadMeasure> measures = std::vector<LeadMeasure>(18);
    GlobalMeasure global;
    std::vector<WavePoints> points = std::vector<WavePoints>(18);
    QrsShapes shapes;
    std::string conclusion = "untouched";
    CWaveDiagnose diagnose;

    int Load(const std::filesystem::path& path)
    {
        return diagnose.LoadDiagnosisFile(path, beat.data(), meanRR, measures.data(), global, points.data(), shapes,
                                          conclusion);
    }
    // Meaningful only on an object that has not loaded a file successfully yet, since a good load
    // replaces the markers. The 12 is the channel count a new CWaveDiagnose starts with.
    bool Untouched() const
    {
        return meanRR == -1 && beat[0] == 7777 && conclusion == "untouched" && diagnose.m_nChannels == 12;
    }
};

// Compares all 40 values as plain integers, so that padding or the member order of LeadMeasure
// plays no part.
bool SameMeasure(const LeadMeasure& a, const LeadMeasure& b)
{
    int32_t x[40], y[40];
    a.ToInts(x);
    b.ToInts(y);
    return std::memcmp(x, y, sizeof x) == 0;
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    // Binary mode keeps the bytes as given, without line end translation, and streaming a
    // std::string writes its full length, embedded NULs included. The stream closes on return, so
    // the code under test finds the complete file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace

TEST(DiagnosisFile, SectionOffsets)
{
    using L = DiagnosisFileLayout;
    // The offsets follow from a 12-byte header, 2000 bytes of samples per channel, 36 bytes of
    // points, 160 of measures, a fixed 76 of global values and 10 of shape per channel. For 3
    // channels: 12 + 6000 = 6012, + 108 = 6120, + 480 = 6600, + 76 = 6676, + 30 = 6706. A change
    // here makes existing files unreadable.
    const struct {
        int c;
        int64_t points, measures, global, shapes, text;
    } table[] = {
        {3, 6012, 6120, 6600, 6676, 6706},
        {12, 24012, 24444, 26364, 26440, 26560},
        {15, 30012, 30552, 32952, 33028, 33178},
        {18, 36012, 36660, 39540, 39616, 39796},
    };
    for (const auto& row : table) {
        EXPECT_EQ(L::WavePointsAt(row.c), row.points);
        EXPECT_EQ(L::LeadMeasuresAt(row.c), row.measures);
        EXPECT_EQ(L::GlobalMeasureAt(row.c), row.global);
        EXPECT_EQ(L::ShapesAt(row.c), row.shapes);
        EXPECT_EQ(L::TextAt(row.c), row.text);
    }
}

TEST(DiagnosisFile, RoundTripForEveryChannelCount)
{
    TempFolder folder;
    for (int c : {3, 12, 15, 18}) {
        MeasureRun run(c);
        const std::filesystem::path path = folder / ("Diagnose" + std::to_string(c) + ".kdx");
        ASSERT_EQ(run.Save(path), 1) << c;
        const std::vector<uint8_t> bytes = testfiles::ReadBytes(path);
        // The text runs to the end of the file with neither a length field nor a closing NUL, so
        // the file size alone tells how long it is.
        ASSERT_EQ(static_cast<int64_t>(bytes.size()),
                  DiagnosisFileLayout::TextAt(c) + static_cast<int64_t>(run.conclusion.size()))
            << c;
        // Read byte by byte at fixed places instead of through the loader, since a mistake made
        // alike in saving and loading would pass a round trip unnoticed.
        EXPECT_EQ(le::GetI32(bytes.data(), 0), 812);
        EXPECT_EQ(le::GetI32(bytes.data(), 4), 1000);
        EXPECT_EQ(le::GetI32(bytes.data(), 8), c);
        EXPECT_EQ(le::GetI32(bytes.data(), static_cast<size_t>(DiagnosisFileLayout::GlobalMeasureAt(c)) + 68),
                  -123); // QRS axis

        // A new object for each count, so that no value can be left over from the file before.
        Loaded in;
        ASSERT_EQ(in.Load(path), 1) << c;
        EXPECT_EQ(in.diagnose.m_nChannels, c);
        EXPECT_EQ(in.meanRR, 812);
        EXPECT_TRUE(std::equal(run.beat.begin(), run.beat.end(), in.beat.begin()));
        // With 18 channels the beat fills the buffer completely and there is no element behind it
        // to look at.
        if (c < 18) {
            EXPECT_EQ(in.beat[run.beat.size()], 7777) << "nothing written beyond the file's channels";
        }
        for (int k = 0; k < c; ++k) {
            EXPECT_EQ(in.points[k], run.points[k]);
            EXPECT_TRUE(SameMeasure(in.measures[k], run.measures[k])) << c << " lead " << k;
            EXPECT_EQ(in.shapes.Of(k), run.shapes.Of(k));
        }
        EXPECT_EQ(in.global.Points(), run.global.Points());
        EXPECT_EQ(in.global.m_nHR, 74);
        EXPECT_EQ(in.global.m_nTAxis, 455);
        EXPECT_EQ(in.conclusion, run.conclusion);
    }
}

TEST(DiagnosisFile, ConclusionTextOnlyWhenPresentAndSwitchedOn)
{
    TempFolder folder;
    MeasureRun empty(12, "");
    ASSERT_EQ(empty.Save(folder / "a.kdx"), 1);
    // 26560 is TextAt(12): without a conclusion the file ends right after the shapes.
    EXPECT_EQ(testfiles::ReadBytes(folder / "a.kdx").size(), 26560u);
    Loaded in;
    ASSERT_EQ(in.Load(folder / "a.kdx"), 1);
    EXPECT_EQ(in.conclusion, "");

    MeasureRun off(12, "Sinus rhythm;");
    InterpretationSettings s;
    // The conclusion is not empty here, so only the switch can keep it out of the file.
    s.SetConclusion = 0;
    ASSERT_EQ(off.Save(folder / "b.kdx", s), 1);
    EXPECT_EQ(testfiles::ReadBytes(folder / "b.kdx").size(), 26560u);
    ASSERT_EQ(in.Load(folder / "b.kdx"), 1);
    EXPECT_EQ(in.conclusion, "");

    // A text that holds a NUL ends there when read back.
    std::vector<uint8_t> bytes = testfiles::ReadBytes(folder / "b.kdx");
    // The explicit length 10 counts 5 letters, the NUL and 4 letters. Without it the string would
    // end at the NUL and the junk would never reach the file. As b.kdx has no text, the appended
    // bytes are the whole text section.
    for (char ch : std::string("Sinus\0junk", 10))
        bytes.push_back(static_cast<uint8_t>(ch));
    testfiles::WriteBytes(folder / "c.kdx", bytes);
    ASSERT_EQ(in.Load(folder / "c.kdx"), 1);
    EXPECT_EQ(in.conclusion, "Sinus");

    // A text in the GBK code page of an older installation reads as UTF-8.
    bytes = testfiles::ReadBytes(folder / "b.kdx");
    // The file has no field for the code page and Load takes no such argument, so the reader has
    // to tell GBK from UTF-8 by the bytes themselves.
    for (char ch : Utf8ToGbk("窦性心律;"))
        bytes.push_back(static_cast<uint8_t>(ch));
    testfiles::WriteBytes(folder / "d.kdx", bytes);
    ASSERT_EQ(in.Load(folder / "d.kdx"), 1);
    EXPECT_EQ(in.conclusion, "窦性心律;");
}

TEST(DiagnosisFile, DamagedFilesAreRefusedAndLeaveTheOutputs)
{
    TempFolder folder;
    MeasureRun run(12);
    ASSERT_EQ(run.Save(folder / "good.kdx"), 1);
    const std::vector<uint8_t> good = testfiles::ReadBytes(folder / "good.kdx");
    const std::filesystem::path bad = folder / "bad.kdx";

    Loaded in;
    EXPECT_EQ(in.Load(folder / "missing.kdx"), 0);
    EXPECT_TRUE(in.Untouched());

    // Cut at every section boundary and inside the header.
    for (int64_t length : {int64_t {0}, int64_t {4}, int64_t {11}, int64_t {12}, int64_t {24011}, int64_t {24443},
                           int64_t {26363}, int64_t {26439}, int64_t {26559}}) {
        // Length 12 leaves a header without samples. The lengths from 24011 on each stop one byte
        // short of the end of a section, the last at 26559 where the shapes end at 26560, so a
        // size check that is off by one is caught.
        testfiles::WriteBytes(bad, std::vector<uint8_t>(good.begin(), good.begin() + length));
        Loaded cut;
        EXPECT_EQ(cut.Load(bad), 0) << length;
        EXPECT_TRUE(cut.Untouched()) << length;
    }
    // Channel counts and sample counts the buffers cannot take.
    for (const auto& [offset, value] : {std::pair {8, 19}, std::pair {8, 0}, std::pair {8, -1}, std::pair {8, 1 << 30},
                                        std::pair {4, 999}, std::pair {4, 2000}}) {
        std::vector<uint8_t> b = good;
        // Offset 8 holds the channel count and offset 4 the sample count. 2000 samples of 12
        // channels would be 24000 values for a buffer of 18000; 999 would fit but is refused too,
        // as only 1000 is valid. With 1 << 30 channels the sample bytes alone exceed 32 bits, so a
        // size calculated in int would wrap.
        le::PutI32(b.data(), static_cast<size_t>(offset), value);
        testfiles::WriteBytes(bad, b);
        Loaded wrong;
        EXPECT_EQ(wrong.Load(bad), 0) << offset << "=" << value;
        EXPECT_TRUE(wrong.Untouched());
    }
    // A file that claims 18 channels but holds the sections of 12.
    std::vector<uint8_t> b = good;
    // 18 channels need 39796 bytes before the text, while this file has 26560 plus a 45-byte
    // conclusion. The count is valid in itself, so only a comparison with the file size can refuse
    // it.
    le::PutI32(b.data(), 8, 18);
    testfiles::WriteBytes(bad, b);
    EXPECT_EQ(in.Load(bad), 0);
    // A text beyond the largest conclusion.
    b = good;
    // Growing the file keeps the run's own text and adds x up to one byte over the limit. Taking
    // that byte off again below gives the largest text that is accepted.
    b.resize(static_cast<size_t>(DiagnosisFileLayout::TextAt(12)) + kMaxConclusionBytes + 1, 'x');
    testfiles::WriteBytes(bad, b);
    EXPECT_EQ(in.Load(bad), 0);
    b.pop_back();
    testfiles::WriteBytes(bad, b);
    EXPECT_EQ(in.Load(bad), 1);
    EXPECT_EQ(in.conclusion.size(), kMaxConclusionBytes);
    // A folder of that name.
    EXPECT_EQ(in.Load(folder.Path()), 0);
}

TEST(DiagnosisFile, RandomDamageNeverCrashes)
{
    TempFolder folder;
    MeasureRun run(15);
    ASSERT_EQ(run.Save(folder / "good.kdx"), 1);
    const std::vector<uint8_t> good = testfiles::ReadBytes(folder / "good.kdx");
    // The fixed seed repeats the same damage on every run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 rng(6);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> b = good;
        // The new length lies between an empty file and 64 bytes more than the good one; added
        // bytes are 0xA5.
        b.resize(std::uniform_int_distribution<size_t>(0, good.size() + 64)(rng), 0xA5);
        const int flips = std::uniform_int_distribution<int>(0, 6)(rng);
        // The check for an empty file comes first because b.size() - 1 would wrap around to a huge
        // index.
        for (int f = 0; f < flips && !b.empty(); ++f) {
            // Odd rounds hit only bytes 0 to 11, the header, where damage affects how the rest is
            // read; even rounds hit any byte. The minimum keeps the index inside files shorter
            // than the header.
            const size_t at = std::uniform_int_distribution<size_t>(
                0, std::min<size_t>(b.size() - 1, i % 2 ? 11 : b.size() - 1))(rng);
            b[at] = static_cast<uint8_t>(rng());
        }
        testfiles::WriteBytes(folder / "fuzz.kdx", b);
        Loaded in;
        const int result = in.Load(folder / "fuzz.kdx");
        // Either result is right, since damage within samples or text leaves a readable file. What
        // must hold is that an accepted file has 1 to 18 channels and a refused one changes
        // nothing.
        ASSERT_TRUE(result == 0 || result == 1);
        if (result == 1) {
            EXPECT_GE(in.diagnose.m_nChannels, 1);
            EXPECT_LE(in.diagnose.m_nChannels, 18);
        } else {
            EXPECT_TRUE(in.Untouched());
        }
    }
}

TEST(DiagnosisFile, InvalidRunsAndFailedWritesKeepTheRecords)
{
    TempFolder folder;
    MeasureRun run(12);
    EXPECT_EQ(SaveDiagnosisFile(folder / "x.kdx", run.beat.data(), 999, 12, 800, run.measures.data(), run.global,
                                run.points.data(), run.shapes, run.conclusion, InterpretationSettings {}),
              0);
    // The run holds 12 channels, so the count of 19 has to be refused before any record is read.
    EXPECT_EQ(SaveDiagnosisFile(folder / "x.kdx", run.beat.data(), 1000, 19, 800, run.measures.data(), run.global,
                                run.points.data(), run.shapes, run.conclusion, InterpretationSettings {}),
              0);
    EXPECT_FALSE(std::filesystem::exists(folder / "x.kdx"));

    // The target cannot be replaced (a folder stands there): the values of
    // DeviceParam.xml are not taken over.
    WriteText(folder / kDeviceParamFileName, R"(<Data><Lead12 HR="99" Diagnose="From the cart"/></Data>)");
    std::filesystem::create_directory(folder / "DiagnoseW.kdx");
    InterpretationSettings s;
    s.DeviceParam = 1;
    // The XML values are there to be read, yet the records may change only once the file has been
    // written. Taking them over earlier would leave the run different from what is on disk.
    EXPECT_EQ(run.Save(folder / "DiagnoseW.kdx", s), 0);
    EXPECT_EQ(run.global.m_nHR, 74);
    EXPECT_EQ(run.conclusion, "Total 9 beats, normal 9 beats.\r\nSinus rhythm;");

    // An old file survives a failed write whole.
    std::filesystem::remove(folder / "DiagnoseW.kdx");
    ASSERT_EQ(run.Save(folder / "DiagnoseW.kdx"), 1);
    const std::vector<uint8_t> before = testfiles::ReadBytes(folder / "DiagnoseW.kdx");
    // One byte over the limit makes the save fail, which must happen before the existing file is
    // opened for truncation or replaced.
    run.conclusion.assign(kMaxConclusionBytes + 1, 'x');
    EXPECT_EQ(run.Save(folder / "DiagnoseW.kdx"), 0);
    EXPECT_EQ(testfiles::ReadBytes(folder / "DiagnoseW.kdx"), before);
}

TEST(DiagnosisFile, DeviceParamValuesReplaceTheMeasuredOnes)
{
    TempFolder folder;
    WriteText(
        folder / kDeviceParamFileName,
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<Data><Lead12 HR="68" PR="172" PDur="104" QRSDur="96" TDur="180" QTDur="392" QTCDur="417" )"
        R"x(PAxis="45.67" QRSAxis="-30" TAxis=" 12.5 " RV5="2150" SV1="-980" Diagnose="Sinus rhythm (cart)"/></Data>)x");
    // The XML above sits in a raw string with the delimiter x, because the value ending in (cart)
    // followed by a quote would close a plain one.
    MeasureRun run(12);
    InterpretationSettings s;
    s.DeviceParam = 1;
    ASSERT_EQ(run.Save(folder / "DiagnoseW.kdx", s), 1);
    const GlobalMeasure& g = run.global;
    EXPECT_EQ(g.m_nHR, 68);
    EXPECT_EQ(g.m_nPR, 172);
    EXPECT_EQ(g.m_nPDur, 104);
    EXPECT_EQ(g.m_nQRSDur, 96);
    EXPECT_EQ(g.m_nTDur, 180);
    EXPECT_EQ(g.m_nQTDur, 392);
    EXPECT_EQ(g.m_nQTCDur, 417);
    // Axes are kept in tenths of a degree: "45.67" becomes 456.7 and then 456, "-30" becomes -300,
    // and " 12.5 " gives 125 despite its spaces.
    EXPECT_EQ(g.m_nPAxis, 456); // truncated
    EXPECT_EQ(g.m_nQRSAxis, -300);
    EXPECT_EQ(g.m_nTAxis, 125);
    // In the 12-lead order I, II, III, aVR, aVL, aVF, V1 to V6, index 10 is V5 and index 6 is V1.
    EXPECT_EQ(run.measures[10].m_nRAmp, 2150);
    EXPECT_EQ(run.measures[6].m_nSAmp, -980);
    EXPECT_EQ(run.conclusion, "Sinus rhythm (cart)");
    // The file has to carry the replaced values as well, so that a later load agrees with the
    // records in memory.
    Loaded in;
    ASSERT_EQ(in.Load(folder / "DiagnoseW.kdx"), 1);
    EXPECT_EQ(in.global.m_nPAxis, 456);
    EXPECT_EQ(in.measures[10].m_nRAmp, 2150);
    EXPECT_EQ(in.conclusion, "Sinus rhythm (cart)");

    // Switched off, the file is not read.
    MeasureRun plain(12);
    ASSERT_EQ(plain.Save(folder / "DiagnoseW.kdx"), 1);
    EXPECT_EQ(plain.global.m_nHR, 74);
}

TEST(DiagnosisFile, DamagedDeviceParamChangesOnlyWhatReads)
{
    // Each attribute stands or falls alone: in the third row HR is beyond int32 and the axis
    // beyond double, yet "+150" is taken. A number with trailing letters such as "12x" is dropped
    // whole, not read as 12, and an empty Diagnose does not clear the conclusion. In a file that
    // is not well formed, even the readable HR="80" is ignored.
    const struct {
        const char* xml;
        int32_t hr;
        int32_t pr;
        int32_t axis;
        const char* conclusion;
    } table[] = {
        {R"(<Data><Lead12 HR="80"/></Data>)", 80, 158, -123, "kept"},
        {R"(<Data><Lead12 HR="abc" PR="12x" QRSAxis="nan" Diagnose=""/></Data>)", 74, 158, -123, "kept"},
        {R"(<Data><Lead12 HR="99999999999" PR="+150" QRSAxis="1e400"/></Data>)", 74, 150, -123, "kept"},
        {R"(<Other><Lead12 HR="80" Diagnose="x"/></Other>)", 74, 158, -123, "kept"},
        {R"(<Data><Lead HR="80"/></Data>)", 74, 158, -123, "kept"},
        {R"(<Data><Lead12 HR="80" Diagnose="x">)", 74, 158, -123, "kept"}, // not well formed
        {"", 74, 158, -123, "kept"},
    };
    for (const auto& row : table) {
        TempFolder folder;
        WriteText(folder / kDeviceParamFileName, row.xml);
        MeasureRun run(12, "kept");
        InterpretationSettings s;
        s.DeviceParam = 1;
        // Bad XML does not fail the save; the measured values are written instead.
        ASSERT_EQ(run.Save(folder / "DiagnoseW.kdx", s), 1) << row.xml;
        EXPECT_EQ(run.global.m_nHR, row.hr) << row.xml;
        EXPECT_EQ(run.global.m_nPR, row.pr) << row.xml;
        EXPECT_EQ(run.global.m_nQRSAxis, row.axis) << row.xml;
        EXPECT_EQ(run.global.m_nTAxis, 455) << row.xml;
        EXPECT_EQ(run.conclusion, row.conclusion) << row.xml;
    }
    // The Frank file has no V5 or V1 to take RV5 and SV1.
    TempFolder folder;
    WriteText(folder / kDeviceParamFileName, R"(<Data><Lead12 RV5="2000" SV1="-900" HR="61"/></Data>)");
    MeasureRun frank(3);
    InterpretationSettings s;
    s.DeviceParam = 1;
    // The run has 3 lead measures, so storing at index 10 or 6 would write outside the vector. HR
    // belongs to no lead and is still taken.
    ASSERT_EQ(frank.Save(folder / "DiagnoseF.kdx", s), 1);
    EXPECT_EQ(frank.global.m_nHR, 61);
}

TEST(DiagnosisFile, LatestDiagnosisGivesTheConclusion)
{
    TempFolder folder;
    WriteText(folder / kDeviceParamFileName, R"(<Data><Lead12 Diagnose="From DeviceParam"/></Data>)");
    InterpretationSettings s;
    s.DeviceParam = 1;
    s.DavaConclusion = 1;
    // Every call starts from a new run with the text "automatic", so the result shows which source
    // won: the latest diagnosis, then DeviceParam.xml, then the run's own text.
    const auto saved = [&](const std::string& latest) {
        WriteText(folder / kLatestDiagnosisFileName, latest);
        MeasureRun run(12, "automatic");
        EXPECT_EQ(run.Save(folder / "DiagnoseW.kdx", s), 1);
        return run.conclusion;
    };
    EXPECT_EQ(saved("<ignored>Sinus rhythm</ignored>"), "<ignored>Sinus rhythm</ignored>"); // taken unparsed, wins
    EXPECT_EQ(saved(""), "From DeviceParam");
    EXPECT_EQ(saved(std::string("Cut\0here", 8)), "Cut");
    // The text is cut at the NUL first and tested for emptiness afterwards, so a leading NUL
    // counts as no text.
    EXPECT_EQ(saved(std::string("\0rest", 5)), "From DeviceParam");
    EXPECT_EQ(saved(Utf8ToGbk("窦性心律")), "窦性心律");
    EXPECT_EQ(saved(std::string(kLatestDiagnosisLimit + 1, 'x')), "From DeviceParam"); // too long: not used
    EXPECT_EQ(saved(std::string(kLatestDiagnosisLimit, 'x')).size(), kLatestDiagnosisLimit);
    // DavaConclusion stays on, so this also covers a latest diagnosis file that does not exist.
    std::filesystem::remove(folder / kLatestDiagnosisFileName);
    s.DeviceParam = 0;
    MeasureRun run(12, "automatic");
    ASSERT_EQ(run.Save(folder / "DiagnoseW.kdx", s), 1);
    EXPECT_EQ(run.conclusion, "automatic");
}

TEST(DeviceParamXml, ReadsTheLead12Attributes)
{
    TempFolder folder;
    const std::filesystem::path path = folder / "DeviceParam.xml";
    WriteText(path, R"(<Data><Lead12 HR="72" PR="150" SV1="-1" Diagnose=" a &amp; b "/></Data>)");
    ECG_PARAM_INFO info;
    // Filled in beforehand to tell a field that is cleared from one that is left alone.
    info.RV5 = "old";
    info.Rv5_Sv1_1 = "keep";
    // Success is 0 here, unlike saving and loading a diagnosis file, where it is 1.
    EXPECT_EQ(ReadDiagnosisXml(path.string(), info), 0);
    EXPECT_EQ(info.HR, "72");
    EXPECT_EQ(info.PR, "150");
    EXPECT_EQ(info.SV1, "-1");
    EXPECT_EQ(info.RV5, ""); // missing attribute: empty
    EXPECT_EQ(info.Rv5_Sv1_1, "keep");
    EXPECT_EQ(info.Diagnose, " a & b ");

    WriteText(path, R"(<Root><Lead12 HR="1"/></Root>)");
    ECG_PARAM_INFO other;
    other.HR = "keep";
    ReadDiagnosisXml(path.string(), other);
    // Missing attributes are emptied only once Lead12 is found under Data. With another root
    // element, or no file, the whole record stays as it was.
    EXPECT_EQ(other.HR, "keep");
    ReadDiagnosisXml(folder / "missing.xml", other);
    EXPECT_EQ(other.HR, "keep");
}
