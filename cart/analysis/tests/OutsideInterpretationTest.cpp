// The outside interpretation program, played by a small script that
// records its arguments and leaves prepared output files.
#include "cart/analysis/OutsideInterpretation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Stores the value low byte first, whatever the byte order of the host. The block must already
// reach offset + 2, because indexing does not grow a string. Example: -700 is 0xFD44, stored as 44
// FD.
void Put16(std::string& block, size_t offset, int16_t value)
{
    block[offset] = static_cast<char>(value & 0xff);
    block[offset + 1] = static_cast<char>((value >> 8) & 0xff);
}

// Gives each test its own folder with the script, the case's .ecg and the prepared outputs. A test
// calls WriteOutputs, then Run, and then looks at Args or at the member buffers that Run filled.
class OutsideFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array.
        char dir[] = "/tmp/cart outside XXXXXX"; // a blank in the path on purpose
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        m_settings.archiveDir = m_dir + "/";
        m_settings.programPath = m_dir + "/grianlys";
        m_settings.statementLibrary = m_dir + "/grianlys.src";
        m_settings.timeout_ms = 5000;
        WriteProgram("0", "");
        m_patient.caseId = "20260101120000";
        m_patient.sex = 2;
        m_patient.age = 40;
        std::ofstream(m_dir + "/" + m_patient.caseId + ".ecg") << "x";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The text in before runs ahead of everything else, so a sleep there delays the argument
    // record and the copies too. A later call replaces the script that SetUp wrote.
    void WriteProgram(const std::string& exitCode, const std::string& before)
    {
        const std::string path = m_settings.programPath;
        std::ofstream script(path);
        // $6 and $8 are the values after -interp and -tvxfile, so this script depends on the
        // argument order checked in the first test. An output that was not prepared is skipped,
        // and the exit code stays the one asked for.
        script << "#!/bin/sh\n"
               << before << "\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << m_dir << "/args.txt\"\n"
               << "[ -f \"" << m_dir << "/out.interp\" ] && cp \"" << m_dir << "/out.interp\" \"$6\"\n"
               << "[ -f \"" << m_dir << "/out.matrix\" ] && cp \"" << m_dir << "/out.matrix\" \"$8\"\n"
               << "exit " << exitCode << "\n";
        // The text must be flushed and the file closed before Run: Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        fs::permissions(path, fs::perms::owner_all);
    }

    // Leaves the files for the script to copy. The matrix is the measurement block followed
    // directly by the beat block, and fields not set here stay zero.
    void WriteOutputs(const std::string& interp, int16_t hr)
    {
        std::ofstream(m_dir + "/out.interp", std::ios::binary) << interp;
        std::string measure(kMeasureBlockBytes, '\0');
        Put16(measure, 1354, hr);
        Put16(measure, 1350, 172);
        Put16(measure, 1322, 96);
        Put16(measure, 1262, 60);
        // Rows are 30 bytes apart with two bytes per lead, so lead 8 (V3) of row 24 lies at 720 +
        // 16 = 736.
        Put16(measure, 30 * 24 + 2 * 8, -700); // S(V3)
        Put16(measure, 30 * 23 + 2 * 4, 500);  // R(aVL)
        Put16(measure, 30 * 2 + 2 * 0, 380);   // QRS onset of lead I
        Put16(measure, 30 * 3 + 2 * 0, 96);
        std::string beat(kBeatBlockBytes, '\0');
        // Samples 5 and 6 of the first lead, after 10 leading bytes. Each sample covers two frames
        // of the result: sample 5 comes back in frames 10 and 11, sample 6 from frame 12.
        Put16(beat, 10 + 2 * 5, -3);
        Put16(beat, 10 + 2 * 6, 3);
        std::ofstream(m_dir + "/out.matrix", std::ios::binary) << measure << beat;
    }

    // Clears every output buffer first, so a second Run in one test cannot pass on results of the
    // first.
    int Run(int slots, int rerun = 1)
    {
        // One slot more than the callee is told about; it stays zero unless the callee writes too
        // far.
        m_statements = std::make_unique<OutsideStatement[]>(static_cast<size_t>(slots) + 1);
        std::memset(m_statements.get(), 0, (static_cast<size_t>(slots) + 1) * sizeof(OutsideStatement));
        std::memset(&m_mea, 0, sizeof(m_mea));
        std::memset(m_marks, 0, sizeof(m_marks));
        std::memset(&m_average, 0, sizeof(m_average));
        m_beats.assign(1200 * 12, 0);
        return ecgAnalyzeAllInOneGrian(m_patient, m_settings, m_statements.get(), slots, &m_mea, m_marks, &m_average,
                                       m_beats.data(), rerun);
    }

    // Reads one argument per line, so a path with a blank stays one entry. Without args.txt the
    // list is empty.
    std::vector<std::string> Args() const
    {
        std::ifstream in(m_dir + "/args.txt");
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }

    std::string m_dir;
    OutsideProgramSettings m_settings;
    OutsidePatient m_patient;
    std::unique_ptr<OutsideStatement[]> m_statements;
    GrianMea m_mea {};
    EcgWaveMarks m_marks[12] {};
    EcgWaveMarks m_average {};
    std::vector<int16_t> m_beats;
};

} // namespace

TEST_F(OutsideFixture, RunsTheProgramByArgumentVectorAndReadsItsResults)
{
    // The line "ab" yields no statement, and the numbering before the other two is dropped.
    WriteOutputs("1) Sinus rhythm\nab\n2) Normal ECG\n", 72);
    ASSERT_EQ(Run(26), kOutsideOk);
    const std::vector<std::string> args = Args();
    const std::string base = m_dir + "/" + m_patient.caseId;
    EXPECT_EQ(args, (std::vector<std::string> {"-language", "English", "-statementfile", m_settings.statementLibrary,
                                               "-interp", base + ".griinterp", "-tvxfile", base + ".grimatrix",
                                               "-tvxparam", base + ".gridata", "-leads", "12", base + ".ecg"}));
    EXPECT_STREQ(m_statements[0], "Sinus rhythm");
    EXPECT_STREQ(m_statements[1], "Normal ECG");
    EXPECT_STREQ(m_statements[2], "");
    EXPECT_EQ(m_mea.hr, 72);
    EXPECT_EQ(m_mea.prInterval, 172);
    // The 60 put into the matrix comes back in tenths of a degree.
    EXPECT_EQ(m_mea.pAxis, 600);
    // |S(V3)| + R(aVL) = 700 + 500 uV.
    EXPECT_EQ(m_mea.cornellVoltage, 1200);
    // 1200 uV x 96 ms QRS duration = 115200, divided by 1000 and kept whole.
    EXPECT_EQ(m_mea.cornellProduct, 115);
    EXPECT_EQ(m_marks[0].mark[1], 380);
    // Onset 380 plus the duration of 96.
    EXPECT_EQ(m_marks[0].mark[2], 476);
    EXPECT_EQ(m_beats[10 * 12], -1); // -3 uV is -1 count, truncated
    EXPECT_EQ(m_beats[11 * 12], -1);
    EXPECT_EQ(m_beats[12 * 12], 1);

    std::ifstream caseFile(base + ".gridata");
    std::stringstream text;
    text << caseFile.rdbuf();
    EXPECT_EQ(text.str().substr(0, 13), "##1.5\n\n\n\nF\nU\n");
    // The age is written in days: 40 x 365 = 14600, without leap days.
    EXPECT_NE(text.str().find("\n14600\n"), std::string::npos);
    EXPECT_NE(text.str().find("\n50 100\n"), std::string::npos);

    EcgGlobalMeasure g {};
    EcgLeadMeasure leads[12] {};
    grianMatchMea(&m_mea, &g, leads);
    EXPECT_EQ(g.hr, 72);
    EXPECT_EQ(g.pAxis, 600);
    FillLeadResult(&m_mea, leads);
    EXPECT_EQ(leads[8].sAmp, -700);
    EcgWaveMarks marks[12] {};
    EcgWaveMarks average {};
    CopyLeadMeasures(m_marks, marks, &m_average, &average);
    EXPECT_EQ(marks[0].mark[1], 380);
}

// Statement slots were once filled without a limit: more lines than slots
// wrote past the caller's array.
TEST_F(OutsideFixture, StatementsStayWithinTheSlotsAndTheirLength)
{
    // 40 lines for 26 slots, each with 300 characters after a three-character prefix. Both limits
    // are exceeded at once.
    std::string interp;
    for (int i = 0; i < 40; ++i)
        interp += "xx " + std::string(300, 'a') + "\n";
    WriteOutputs(interp, 60);
    ASSERT_EQ(Run(26), kOutsideOk);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(std::strlen(m_statements[i]), 127u) << i;
    EXPECT_STREQ(m_statements[26], ""); // the guard slot past the caller's count
}

// The names cover a path upward, shell characters, an empty name, a blank and a dot. The absent
// args.txt shows that the script was not run for any of them.
TEST_F(OutsideFixture, RefusesACaseNameThatIsNotPlain)
{
    for (const char* id : {"../etc/passwd", "1; rm -rf x", "", "a b", "case.ecg"}) {
        m_patient.caseId = id;
        EXPECT_EQ(Run(26), kOutsideBadCase) << id;
    }
    EXPECT_FALSE(fs::exists(m_dir + "/args.txt"));
}

// A non-zero exit, a timeout and a missing program share one result code. With exit code 3 the
// script has already copied good outputs, so the exit code outweighs them.
TEST_F(OutsideFixture, ProgramFailuresAreReportedAsFailures)
{
    WriteOutputs("1) Sinus rhythm\n", 72);
    WriteProgram("3", "");
    EXPECT_EQ(Run(26), kOutsideProgramFailed);
    WriteProgram("0", "sleep 5");
    // Far below the five seconds the script sleeps.
    m_settings.timeout_ms = 200;
    EXPECT_EQ(Run(26), kOutsideProgramFailed);
    m_settings.programPath = m_dir + "/missing";
    EXPECT_EQ(Run(26), kOutsideProgramFailed);
}

TEST_F(OutsideFixture, MissingMatrixGivesNoHeartRate)
{
    WriteOutputs("1) Sinus rhythm\n", 0);
    // The script now finds no matrix to copy, yet the statements must still be delivered.
    fs::remove(m_dir + "/out.matrix");
    EXPECT_EQ(Run(26), kOutsideNoHeartRate);
    EXPECT_STREQ(m_statements[0], "Sinus rhythm");
    EXPECT_EQ(m_mea.hr, 0);
}

// A case file that could not be written was once reported as success.
TEST_F(OutsideFixture, UnwritableCaseFileIsAFailure)
{
    // This folder does not exist, and creating a file does not create its parent folders.
    m_settings.archiveDir = m_dir + "/no such folder/";
    EXPECT_EQ(Run(26), kOutsideNoCaseFile);
}

TEST_F(OutsideFixture, WithoutRerunExistingOutputsAreUsed)
{
    WriteOutputs("", 65);
    // Placed under the name the program would have written. No .griinterp exists, and the result
    // is still a success.
    fs::copy_file(m_dir + "/out.matrix", m_dir + "/" + m_patient.caseId + ".grimatrix");
    // Exit code 9 would turn the result into a failure if the program were started after all.
    WriteProgram("9", "");
    EXPECT_EQ(Run(26, 0), kOutsideOk);
    EXPECT_EQ(m_mea.hr, 65);
    EXPECT_FALSE(fs::exists(m_dir + "/args.txt"));
}

TEST_F(OutsideFixture, ChineseStatementsAreConvertedToGbkAndOthersCopied)
{
    // Four characters of three bytes each in UTF-8; GBK needs two each, so 12 bytes become 8.
    WriteOutputs("1) \xE7\xAA\xA6\xE6\x80\xA7\xE5\xBF\x83\xE5\xBE\x8B\n", 70); // 窦性心律
    m_settings.language = "Chinese";
    ASSERT_EQ(Run(26), kOutsideOk);
    EXPECT_STREQ(m_statements[0], "\xF1\xBC\xD0\xD4\xD0\xC4\xC2\xC9");
    m_settings.language = "Portuguese";
    ASSERT_EQ(Run(26), kOutsideOk);
    EXPECT_STREQ(m_statements[0], "\xE7\xAA\xA6\xE6\x80\xA7\xE5\xBF\x83\xE5\xBE\x8B");
}
