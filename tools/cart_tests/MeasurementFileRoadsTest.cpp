// Every road that reads a stored case's measurement file (.app) against a
// file with each of its fields at its type's limits: a value no
// measurement can be (a damaged or foreign file) is told in the log and
// the case analysed afresh, as for a missing file, so the road gives what
// it gives without the file; a value a measurement can be is read as it
// stands and taken in arithmetic wide enough for it (the sanitized build
// holds that). The fields are the file's own list; a road that reads the
// file is added here.
#include "cart/analysis/AppFile.h"
#include "cart/analysis/CaseResult.h"
#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/UsbPrintPage.h"
#include "cart/sync/DavaService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Base() puts the recording under this name, and StoredCasePrint and UsbPage hand the same id on
// by itself, so all three must keep using the one constant.
constexpr const char* kCaseId = "20260101120000";

// A file that cannot be opened gives an empty string, so a missing .app shows up as a wrong size
// in the test.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are written before a
    // road, which may be another process, opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every value of the field, in every record, set to v (little-endian).
void SetField(std::string& image, const AppFileField& field, int64_t v)
{
    for (int r = 0; r < field.records; ++r)
        for (int i = 0; i < field.values; ++i) {
            // Records lie stride bytes apart and values width bytes apart: with offset 100, stride
            // 40 and width 2, value 3 of record 2 starts at 100 + 80 + 6 = 186.
            const size_t at = field.offset + r * field.stride + static_cast<size_t>(i) * field.width;
            // Going through uint64_t keeps the two's complement bits of a negative value: -32768
            // in two bytes is written as 00 80.
            for (int b = 0; b < field.width; ++b)
                image[at + b] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * b)) & 0xFF);
        }
}

std::string Paper(const std::string& base, PaperLayout layout)
{
    PaperOptions options;
    options.layout = layout;
    options.columns = 3;
    std::vector<uint8_t> paper;
    const int code = RenderCasePaper(base, options, &paper);
    // The return code stands in front of the paper, so a failed render never compares equal to a
    // successful one with the same bytes.
    return std::to_string(code) + ":" + std::string(paper.begin(), paper.end());
}

// The review's print of the stored case with its result pages: the average
// beats and the ST map.
std::string StoredCasePrint(const std::string&)
{
    // These globals outlive the call; TearDown puts the factory settings back.
    g_Settings.printqrs = 2;
    g_Settings.printstvector = 1;
    std::vector<uint8_t> paper;
    // The capture points at the local vector, so it has to be taken away on each way out before
    // the vector goes.
    SetPaperCapture(&paper);
    printerfree = 1;
    PrintTask task;
    task.kind = kPrintStoredCase;
    task.nStyle = 3;
    task.speed = 4;
    task.gain = 2;
    task.nSubDots = 2500;
    std::snprintf(task.szID, sizeof task.szID, "%s", kCaseId);
    if (PrintBegin(&task) != 1) {
        SetPaperCapture(nullptr);
        return "not started";
    }
    // The print goes on after PrintBegin returns, so this polls until the printer is free and the
    // task no longer printing. The limit of 120 s keeps a stuck print from hanging the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && (printerfree == 0 || GetPrintTask()->printing))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SetPaperCapture(nullptr);
    if (printerfree == 0)
        return "still printing";
    return std::string(paper.begin(), paper.end());
}

std::string UsbPage(const std::string& base)
{
    std::vector<uint8_t> page;
    std::string job;
    const int code =
        RenderUsbCase(fs::path(base).parent_path().string(), kCaseId, kPrintTypePcl5, UsbPageOptions {}, &page, &job);
    // Only the code and the page bitmap are compared; the printer job is left out.
    return std::to_string(code) + ":" + std::string(page.begin(), page.end());
}

// The label function returns its key, so the rows compare by key and value and not by the wording
// of a language.
std::string ResultScreen(const std::string& base)
{
    CaseResult result;
    const int code = AnalyseAndInterpretCase(base, ResultSettings {}, ResultPatient {1, 50}, result);
    std::string shown = std::to_string(code) + (result.haveResult ? " result" : " none");
    for (const std::string& row :
         MeasurementRows(result.app.global, result.app.lead, 1, true, [](const char* key) { return key; }))
        shown += "\n" + row;
    for (const std::string& text : result.texts)
        shown += "\n" + text;
    return shown;
}

std::string SyncRecord(const std::string& base)
{
    const cartsync::CaseResultTexts texts = cartsync::CaseRecordResults(base, 1, 50);
    return texts.statements + "|" + texts.measures;
}

// Runs the tool as a process of its own, which does not see the globals set in this test. Its
// stderr is dropped, so only stdout and the status are compared.
std::string AnalyseTool(const std::string& base)
{
    FILE* pipe = ::popen((std::string(CART_ANALYSE_CASE_PATH) + " " + base + " 2>/dev/null").c_str(), "r");
    std::string out;
    std::array<char, 512> buffer {};
    while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        out += buffer.data();
    const int rc = pipe != nullptr ? ::pclose(pipe) : -1;
    // This is the raw wait status, not the exit code; it serves only to tell equal runs from
    // different ones.
    return std::to_string(rc) + ":" + out;
}

struct Road {
    const char* name;
    // The road analyses the case before it reads the file, whatever the
    // file holds.
    bool analysesFirst;
    // Gives all the road produced as one string, so that two runs can be compared whole.
    std::function<std::string(const std::string& base)> run;
};

const Road kRoads[] = {
    {"StMapPrint", false, [](const std::string& b) { return Paper(b, PaperLayout::StMap); }},
    {"AverageBeatPrint", false, [](const std::string& b) { return Paper(b, PaperLayout::Average); }},
    {"StoredCasePrint", false, StoredCasePrint},
    {"UsbPage", true, UsbPage},
    {"ResultScreen", true, ResultScreen},
    {"SyncCaseRecord", false, SyncRecord},
    {"CartAnalyseCase", true, AnalyseTool},
};

// GoogleTest finds this by argument lookup and names the road in its messages; otherwise it would
// dump the bytes of the struct.
void PrintTo(const Road& road, std::ostream* out)
{
    *out << road.name;
}

class MeasurementFileRoads : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        fs::create_directories(folder.Program("archive"));
        cartsynth::Options o;
        // A beat every 857 ms from 600 ms on is about 70 bpm (60000 / 857).
        o.beats = cartsynth::RegularBeats(600, 857, 10000);
        const cartsynth::Recording recording = cartsynth::Generate(o);
        ASSERT_TRUE(cartsynth::WriteEcg(recording, Base()));
        // No pace mark, no electrode off, no overload.
        const size_t frames = static_cast<size_t>(recording.Frames());
        // The .pace file takes one byte a frame, .lost and .over a two-byte word, hence the
        // doubled sizes.
        WriteBytes(Base() + ".pace", std::string(frames, '\0'));
        WriteBytes(Base() + ".lost", std::string(2 * frames, '\0'));
        WriteBytes(Base() + ".over", std::string(2 * frames, '\0'));
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
    }
    std::string Base() const { return folder.Program(std::string("archive/") + kCaseId); }

    CartFolder folder;
};

TEST_P(MeasurementFileRoads, EachFieldAtItsTypesLimitsIsAMeasurementOrTheCaseIsAnalysedAfresh)
{
    const Road& road = GetParam();
    const std::string app = Base() + ".app";
    // SetUp writes no .app, so this first run shows what the road gives without one and leaves
    // behind the file its own analysis wrote.
    const std::string reference = road.run(Base());
    const std::string fresh = ReadBytes(app);
    ASSERT_EQ(fresh.size(), kAppFileSize)
        << "the road's own analysis wrote no whole file; it gave " << reference.substr(0, 40);
    // The untouched file must pass the range check itself, or a later refusal could not be put
    // down to the field being changed.
    ASSERT_TRUE(AppFileValueOutOfRange(fresh).empty()) << AppFileValueOutOfRange(fresh);

    std::vector<int> covered(kAppFileSize, 0);
    for (const AppFileField& field : AppFileFields()) {
        // Counts how many fields claim each byte, for the check after the loop.
        for (int r = 0; r < field.records; ++r)
            for (size_t b = 0; b < static_cast<size_t>(field.values) * field.width; ++b)
                ++covered[field.offset + r * field.stride + b];
        const int64_t limits[2] = {field.width == 2 ? INT16_MIN : INT32_MIN, field.width == 2 ? INT16_MAX : INT32_MAX};
        for (const int64_t limit : limits) {
            SCOPED_TRACE(::testing::Message() << road.name << ": " << field.name << " = " << limit);
            // Each round starts from the fresh image, so exactly one field is at a limit.
            std::string image = fresh;
            SetField(image, field, limit);
            WriteBytes(app, image);
            ::testing::internal::CaptureStderr();
            const std::string given = road.run(Base());
            const std::string log = ::testing::internal::GetCapturedStderr();
            // Both bounds are included: a two-byte field allowed 0 to 32767 accepts its upper
            // limit as a measurement, while -32768 has to be refused.
            const bool measurement = (limit >= field.low && limit <= field.high) || (field.orNoAxis && limit == -3600);
            if (measurement) {
                // A road that analyses first has overwritten the image with its own result;
                // another must leave the planted file as it was. Comparing inside EXPECT_TRUE
                // keeps binary data out of the failure message.
                EXPECT_TRUE(ReadBytes(app) == (road.analysesFirst ? fresh : image))
                    << "the file was not read as it stands";
                EXPECT_FALSE(given.empty());
                continue;
            }
            EXPECT_TRUE(given == reference) << "the road gave other than without the file";
            EXPECT_TRUE(ReadBytes(app) == fresh) << "the case was not analysed afresh";
            // Roads that analyse first replace the planted file before reading it, so they have
            // nothing to refuse and no message is expected.
            if (!road.analysesFirst) {
                EXPECT_NE(log.find(std::string(field.name)), std::string::npos) << "the refusal was not told:\n" << log;
            }
        }
    }
    // A byte in no field counts 0 and one in two fields counts 2, so either makes the number of
    // ones fall short of the file size.
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<long>(kAppFileSize))
        << "a byte of the file lies in no field or in two";
}

// The road's name ends the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryRoad, MeasurementFileRoads, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

} // namespace
