// The USB printer page of a stored case: drawn, turned into the printer's
// page bitmap, and sent in each printer language through the tool; the
// independent decoders read back the page the tool wrote as PNG.
#include "cart/analysis/OutsideInterpretation.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/gui/PngFile.h"
#include "cart/printer/PageBitmap.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/UsbPrintPage.h"
#include "support/TestPages.h"
#include "../SyntheticCase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Follows a USB page from its header text to the bytes for the printer. The text builders are
// checked by value, whole pages are rendered from a synthetic case and compared dot by dot, and
// the print tool's jobs are decoded and held against the PNG it writes beside them. The UsbPage
// fixture supplies the case, collects the printer states and restores the shared settings, hooks
// and paths; tests outside it that change the settings restore them themselves. Page comparisons
// vary one input between renders, so that a differing dot can be traced to it.
constexpr const char* kCaseId = "20260315093000";

// A landscape view of the page, a quarter of its size, for a look.
void WriteLandscapeSnapshot(const std::string& path, const std::vector<uint8_t>& page)
{
    const int width = kPageRows / 4, height = kPageDots / 4;
    // The picture starts white and a pixel turns black as soon as one dot falling on it is set, so
    // lines one dot thin survive the reduction.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFFFF);
    for (int row = 0; row < kPageRows; ++row) {
        for (int dot = 0; dot < kPageDots; ++dot) {
            if (PageDot(page.data(), dot, row))
                pixels[static_cast<size_t>(dot / 4) * width + static_cast<size_t>((kPageRows - 1 - row) / 4)] = 0;
        }
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WritePng(path, width, height, pixels.data(), width);
}

// Gives each test its own folder with one stored case, and undoes the global changes afterwards.
// The settings are saved but not set to defaults, so a test that depends on one must set it.
class UsbPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paths left by an earlier test are dropped first, then only the runtime folder is
        // redirected; a test that needs a printer or an archive path sets it itself.
        ResetCartPaths();
        SetCartPath(CartPathId::RuntimeDir, folder.File("run"));
        savedSettings = g_Settings;
        savedBk = g_BkSettings;
        std::filesystem::create_directories(folder.File("archive"));
        synthetic::WriteCase(folder.File("archive/") + kCaseId, 12, 6000);
        SetPrinterStateSink([this](int state) { states.push_back(state); });
    }
    void TearDown() override
    {
        // The sink holds this fixture's address, so it is removed before the fixture and its
        // states vector are destroyed. The hooks go too, or the next test would print this one's
        // patient.
        SetPrinterStateSink(nullptr);
        SetPrintCaseHooks({});
        g_Settings = savedSettings;
        g_BkSettings = savedBk;
        ResetCartPaths();
    }
    TempFolder folder;
    DeviceSettings savedSettings;
    BkSettings savedBk;
    // Printer states in the order they were reported; a test that runs several jobs clears it
    // between them.
    std::vector<int> states;
};

TEST(UsbFilterText, CodesGiveTheirFilters)
{
    // The decimal digits line up with the parts of the text: in 1324 the thousands digit 1 goes
    // with AC50Hz and the hundreds digit 3 with EMG35Hz, while in 2051 the 2 goes with AC60Hz and
    // the 0 leaves the EMG part out. The drift part appears even for code 0.
    EXPECT_EQ(UsbFilterText(1324, false), "AC50Hz+EMG35Hz+DFT0.50Hz+LPF");
    EXPECT_EQ(UsbFilterText(0, false), "DFT0.05Hz");
    EXPECT_EQ(UsbFilterText(2051, true), "AC60Hz+DFT0.25Hz+LPF75Hz");
    EXPECT_EQ(UsbFilterText(10, true), "DFT0.05Hz") << "tens digit 1: drift index -1";
}

// The heart rate is printed from 30 bpm on (29 leaves the label alone),
// and R(V5) is the R of lead V5 (index 10).
TEST(UsbHeader, HeartRateFromThirtyAndRFromV5)
{
    const DeviceSettings savedSettings = g_Settings;
    const BkSettings savedBk = g_BkSettings;
    g_Settings.printdata = 0;
    g_BkSettings.noanaly = 0;
    // The two rates lie on either side of the limit: 29 must leave the value blank while its label
    // stays, and 30 must be printed.
    for (const auto& [hr, line] :
         {std::pair {29, " HR              [bpm]:"}, std::pair {30, " HR              [bpm]:30"}}) {
        UsbHeaderInput input;
        input.szID = kCaseId;
        input.status = 0;
        input.frames = 10000;
        input.global.hr = hr;
        // Each lead gets a different R, so the printed number tells which lead was read: index 10
        // gives 1100 uV, shown as 1.10, whereas index 9 would show 1.00.
        for (int l = 0; l < 12; ++l)
            input.leads[l].rAmp = 100 * (l + 1);
        // S is stored as a negative amplitude and printed without its sign, -400 uV as 0.40.
        input.leads[6].sAmp = -400;
        const UsbHeaderText text = BuildUsbHeaderText(input, nullptr);
        EXPECT_EQ(text.lines[22], line);
        // The line is looked for by its whole text, so this check does not depend on the row where
        // it lands.
        bool found = false;
        for (const std::string& l : text.lines)
            found = found || l == " R(V5)/S(V1)     [mV ]:1.10/0.40";
        EXPECT_TRUE(found) << "R of V5: 1100 uV";
    }
    g_Settings = savedSettings;
    g_BkSettings = savedBk;
}

// One patient and the exact text expected at one index of the header's lines, tabs and padding
// included.
struct HeaderCase {
    const char* name;
    PrintPatientFields patient;
    int line;
    const char* text;
};

TEST(UsbHeader, PatientLinesFillTheirFields)
{
    // A zero stands for a value not entered, which the header shows as underscores. Case number
    // and name are the same for each patient, so their rows need no arguments.
    auto patient = [](int sex, int age, int height, int weight, int sys, int dia) {
        PrintPatientFields p;
        p.sex = sex;
        p.age = age;
        p.height = height;
        p.weight = weight;
        p.systolic = sys;
        p.diastolic = dia;
        p.caseNumber = "A17";
        p.name = "Wang";
        return p;
    };
    // Height with weight and systolic with diastolic share a line. The spacing and the number of
    // underscores depend on which of the pair is present, so each half is tried alone.
    const HeaderCase cases[] = {
        {"no sex, age 45", patient(0, 45, 0, 0, 0, 0), 25, "Sex: ______Age: 45"},
        {"female", patient(2, 0, 0, 0, 0, 0), 25, "Sex: Female  \t\tAge: ______"},
        {"height only", patient(1, 0, 170, 0, 0, 0), 24, "Height:170 cm\t\t  Weight:_____ kg"},
        {"weight only", patient(1, 0, 0, 65, 0, 0), 24, "Height:_____ cm   Weight:65 kg"},
        {"systolic only", patient(1, 0, 0, 0, 120, 0), 23, "SYS/DIA:120/____ mmHg"},
        {"no pressure", patient(1, 0, 0, 0, 0, 0), 23, "SYS/DIA:____/____mmHg"},
        {"case number", patient(1, 0, 0, 0, 0, 0), 27, "ID:    A17"},
        {"name", patient(1, 0, 0, 0, 0, 0), 26, "Name: Wang"},
    };
    for (const HeaderCase& c : cases) {
        UsbHeaderInput input;
        input.szID = kCaseId;
        input.patient = c.patient;
        const UsbHeaderText text = BuildUsbHeaderText(input, nullptr);
        EXPECT_EQ(text.lines[static_cast<size_t>(c.line)], c.text) << c.name;
        // The date line comes from the case id: 20260315093000 is split into 2026-03-15 and
        // 09:30:00.
        EXPECT_EQ(text.lines[29], " 2026-03-15 09:30:00");
    }
}

TEST(UsbHeader, MeasurementsFollowTheQtcModeWithoutChangingIt)
{
    const DeviceSettings savedSettings = g_Settings;
    const BkSettings savedBk = g_BkSettings;
    UsbHeaderInput input;
    input.szID = kCaseId;
    input.status = 0;
    input.frames = 10000;
    input.patient.sex = 2;
    // The values are matched to the fields by position, so reordering the struct's fields would
    // change their meaning here. From the lines expected below, 400 is QT and 420 QTc, 500 and 600
    // are the P and QRS axes in tenths of a degree, -3600 is an axis that stays blank, and the
    // last three are QTcH, QTcFri and QTcFra.
    input.global = {72, 100, 160, 100, 180, 400, 420, 500, 600, -3600, 410, 415, 412};
    // With the S of index 8 this gives the Cornell voltage: 500 + 700 = 1200 uV, printed as 1.20.
    input.leads[4].rAmp = 500;
    input.leads[8].sAmp = -700;
    // Seven statements are one more than the third column takes, so the last must move on to the
    // next column.
    input.statements = {"Sinus rhythm", "Normal ECG", "s3", "s4", "s5", "s6", "s7"};
    g_Settings.printdata = 0;
    g_BkSettings.noanaly = 0;
    g_BkSettings.cornell = 0;
    // This mode prints three QTc lines, at 17, 16 and 15, which puts the axis line at 14. The
    // lines are filled towards lower indexes, so each line left out moves the later ones up by one
    // index.
    std::strcpy(g_BkSettings.QTc_Mode, "01110");
    UsbHeaderText text = BuildUsbHeaderText(input, nullptr);
    EXPECT_EQ(text.lines[22], " HR              [bpm]:72");
    EXPECT_EQ(text.lines[17], " QTcH             [ms ]:400/410");
    EXPECT_EQ(text.lines[16], " QTcFra           [ms ]:400/412");
    EXPECT_EQ(text.lines[15], " QTcFri           [ms ]:400/415");
    EXPECT_EQ(text.lines[14], " P/QRS/T Axis    [deg]:50.0/60.0/   ");
    EXPECT_EQ(text.lines[11], " Cornell Voltage [mV  ]:1.20");
    // Slots also run downwards: the title is at 19, the first statement at 15 and the seventh at
    // 15 - 6 = 9.
    EXPECT_EQ(text.slots[15], "Sinus rhythm");
    EXPECT_EQ(text.slots[9], "s7") << "the seventh statement opens column 4";
    EXPECT_EQ(text.slots[19], "<<Conclusions>>");
    EXPECT_EQ(text.slots[0], " Physician ___________");

    // With 1 in first place the single QT/QTc line replaces the three, although later digits are
    // set as well, and the axis line follows directly at 16.
    std::strcpy(g_BkSettings.QTc_Mode, "10111");
    text = BuildUsbHeaderText(input, nullptr);
    EXPECT_EQ(text.lines[17], " QT/QTc        [ms ]:400/420");
    EXPECT_EQ(text.lines[16], " P/QRS/T Axis    [deg]:50.0/60.0/   ") << "no further QTc line";
    EXPECT_STREQ(g_BkSettings.QTc_Mode, "10111") << "the settings stay as they were";

    // The same input is built again with only printdata changed: 1 drops the statements, and 3
    // also empties the measurement lines.
    g_Settings.printdata = 1;
    text = BuildUsbHeaderText(input, nullptr);
    EXPECT_EQ(text.slots[15], "") << "values but no statements";
    g_Settings.printdata = 3;
    text = BuildUsbHeaderText(input, nullptr);
    EXPECT_EQ(text.lines[22], "");
    EXPECT_EQ(text.lines[19], "");
    g_Settings.printdata = 0;
    input.frames = 7999;
    text = BuildUsbHeaderText(input, nullptr);
    EXPECT_EQ(text.lines[22], "");
    EXPECT_EQ(text.lines[19], " HR              [bpm]:") << "a short recording shows the labels";
    g_Settings = savedSettings;
    g_BkSettings = savedBk;
}

TEST_F(UsbPage, ThePageCarriesGridTracesAndHeader)
{
    PrintCaseHooks hooks;
    // The hook supplies the patient in place of a database row, and hasRow tells the page that
    // such a row exists.
    hooks.patient = [] {
        PrintPatientFields p;
        p.szID = kCaseId;
        p.name = "Zhang San";
        p.caseNumber = "0042";
        p.sex = 1;
        p.age = 61;
        p.hasRow = true;
        p.filterCode = 1324;
        return p;
    };
    SetPrintCaseHooks(hooks);
    UsbPageOptions options;
    std::vector<uint8_t> page;
    std::string job;
    // Returns 0 on success and hands back both the page bitmap and the printer job, so the drawing
    // and its encoding are checked from a single render.
    ASSERT_EQ(RenderUsbCase(folder.File("archive"), kCaseId, kPrintTypePcl5, options, &page, &job), 0);
    WriteLandscapeSnapshot(std::string(TEST_OUTPUT_DIR) + "/cart-usbprint-page.png", page);
    ASSERT_EQ(page.size(), kPageBytes);
    // Drawing dot (x, y) is page dot y of row 7013 - x.
    auto drawn = [&](int x, int y) { return PageDot(page.data(), y, kPageRows - 1 - x); };
    EXPECT_TRUE(drawn(472, 1268)) << "the grid's corner";
    EXPECT_TRUE(drawn(472, 118)) << "the header box";
    // The 277 dots are the height of one lead's row, 6666 / 24 rounded down, so the count stays
    // within the first row under the grid's top edge.
    int traceDots = 0;
    for (int y = 1268; y < 1268 + 277; ++y)
        traceDots += drawn(1000, y);
    EXPECT_GT(traceDots, 2) << "lead I crosses column 1000";
    // ESC E is the PCL printer reset, which has to come first so that the job does not inherit the
    // state of an earlier one.
    EXPECT_EQ(job.compare(0, 2,
                          "\x1B"
                          "E"),
              0);
}

// With the outside interpretation program on the cart its statements and
// measurements fill the header (they were left out: column 3 stayed empty
// when that program supplied the results).
TEST_F(UsbPage, OutsideProgramStatementsFillTheHeader)
{
    SetCartPath(CartPathId::ProgramDir, folder.File(""));
    std::filesystem::create_directories(folder.File("Ganalyzefiles"));
    // The program as the cart starts it: its statement file is argument 6,
    // its matrix argument 8.
    auto write = [&](const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of its statement, so the file is complete on
        // disk before its path is returned.
        std::ofstream(folder.File(name), std::ios::binary) << text;
        return folder.File(name);
    };
    // The block is zero but for the heart rate, so a 72 in the result can only have come from this
    // offset.
    std::string measure(kMeasureBlockBytes, '\0');
    measure[1354] = 72; // heart rate
    // The numbering is part of the file but not of the result, so the expected statements below
    // lack the "1) " and "2) ".
    write("out.interp", "1) Sinus rhythm\n2) Left axis deviation\n");
    write("out.matrix", measure + std::string(kBeatBlockBytes, '\0'));
    // A shell script takes the program's place and copies the prepared files to the paths it is
    // given, so the real call, its argument order and the reading of both results are exercised.
    const std::string program =
        write("Ganalyzefiles/grianlys", "#!/bin/sh\ncp \"" + folder.File("out.interp") + "\" \"$6\"\ncp \"" +
                                            folder.File("out.matrix") + "\" \"$8\"\n");
    // Without execute permission the script could not be started.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    PrintTask task;
    std::strcpy(task.szID, kCaseId);
    // The flag is raised only around the call, so later tests run without the outside program.
    g_nGrianlys = 1;
    const UsbHeaderInput input = UsbHeaderInputOf(&task, UsbPageOptionsOf(&task, false));
    g_nGrianlys = 0;
    EXPECT_TRUE(input.outsideProgram);
    EXPECT_EQ(input.status, 0);
    EXPECT_EQ(input.global.hr, 72);
    EXPECT_EQ(input.outsideStatements, (std::vector<std::string> {"Sinus rhythm", "Left axis deviation"}));
}

// On the page itself: with the outside program the third header column
// shows the conclusions title and under it the first 11 of the program's
// statements, one every 3 text heights (96 dots) from y 138; a twelfth is
// left out.
TEST_F(UsbPage, OutsideStatementsOnThePageStopAtEleven)
{
    // The statements are passed in the options, so no program is run, and the pages differ in
    // nothing but their number.
    const auto render = [&](int count) {
        UsbPageOptions options;
        options.outsideProgram = true;
        for (int i = 1; i <= count; ++i)
            options.outsideStatements.push_back("Outside statement " + std::to_string(i));
        std::vector<uint8_t> page;
        std::string job;
        EXPECT_EQ(RenderUsbCase(folder.File("archive"), kCaseId, kPrintTypePcl5, options, &page, &job), 0);
        return page;
    };
    // Ten against eleven isolates the dots of the eleventh statement, and eleven against twelve
    // shows where the list stops.
    const std::vector<uint8_t> ten = render(10), eleven = render(11), twelve = render(12);
    ASSERT_EQ(eleven.size(), kPageBytes);
    WriteLandscapeSnapshot(std::string(TEST_OUTPUT_DIR) + "/cart-usbprint-outside.png", eleven);
    EXPECT_TRUE(twelve == eleven) << "the twelfth statement is not drawn";
    // The eleventh lies in column 3, right of its separator at
    // 2 x (6541 / 5 + 120) = 2856, on the line 138 + 11 x 96 = 1194.
    int differing = 0, outside = 0;
    for (int row = 0; row < kPageRows; ++row) {
        for (int dot = 0; dot < kPageDots; ++dot) {
            if (PageDot(ten.data(), dot, row) == PageDot(eleven.data(), dot, row))
                continue;
            ++differing;
            const int x = kPageRows - 1 - row, y = dot;
            // The allowed box runs from x 2857 to 3 x 1635 + 472 = 5377 and from y 1194 to 1289,
            // one line of 96 dots.
            outside += x <= 2856 || x > 3 * (6541 / 4) + 472 || y < 1194 || y >= 1194 + 96;
        }
    }
    // Needed beside the next check, which would also pass if the eleventh statement drew nothing
    // at all.
    EXPECT_GT(differing, 200) << "the eleventh statement is drawn";
    EXPECT_EQ(outside, 0) << "on its own line of column 3";
}

TEST_F(UsbPage, NoPrinterNoPage)
{
    // The path is set but no file is created there. The job must then give up with -1 and leave
    // printerfree at 1, or the next print could not start.
    SetCartPath(CartPathId::UsbPrinter, folder.File("lp0"));
    PrintTask task;
    std::strcpy(task.szID, kCaseId);
    EXPECT_EQ(HPrintUsbBegin(&task), -1);
    EXPECT_EQ(states, (std::vector<int> {0, 11}));
    EXPECT_EQ(printerfree.load(), 1);
}

TEST_F(UsbPage, AFailedSendIsReportedAsFailure)
{
    // With storage device 1 the case is looked up in UsbArchiveDir, which is pointed at the
    // fixture's own archive.
    g_Settings.storagedevice = 1;
    SetCartPath(CartPathId::UsbArchiveDir, folder.File("archive/"));
    PrintTask task;
    std::strcpy(task.szID, kCaseId);
    UsbPageOptions options;
    int sends = 0;
    // This callback takes the place of the transfer to the printer, so the outcome of the send can
    // be chosen and the attempts counted.
    options.send = [&](const uint8_t*) {
        ++sends;
        return UsbSpoolResult::WriteFailed;
    };
    EXPECT_EQ(HPrintUsbBegin(&task, options), -1);
    // One call means that a failed send is not tried again.
    EXPECT_EQ(sends, 1);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), kPrinterUsbFailed);
    EXPECT_EQ(std::count(states.begin(), states.end(), kPrinterUsbPageSent), 0);

    states.clear();
    options.send = [&](const uint8_t*) { return UsbSpoolResult::Sent; };
    EXPECT_EQ(HPrintUsbBegin(&task, options), 0);
    EXPECT_EQ(states.back(), kPrinterUsbPageSent);

    states.clear();
    // The callback still answers Sent, so the failure reported here must come from the recording
    // that cannot be found.
    std::strcpy(task.szID, "20260101000000");
    EXPECT_EQ(HPrintUsbBegin(&task, options), -1) << "a missing recording";
    EXPECT_EQ(states.back(), kPrinterUsbFailed);
}

// A recording holding pace marks is drawn with them whatever its patient
// record says: the page once drew them only for a patient marked paced.
TEST_F(UsbPage, PaceMarksOfTheRecordingAreDrawnForAnyPatient)
{
    PrintCaseHooks hooks;
    hooks.patient = [] {
        PrintPatientFields p;
        p.szID = kCaseId;
        p.hasRow = true;
        p.paced = false;
        return p;
    };
    SetPrintCaseHooks(hooks);
    const std::string pacePath = folder.File("archive/") + kCaseId + ".pace";
    // Rewrites the case's pace file and prints the page again. The file keeps its 6000 bytes
    // either way, so only the marks differ; they are put at 500, 1300 and so on up to 5300, seven
    // in all.
    const auto render = [&](bool marks) {
        std::string pace(6000, '\0');
        if (marks)
            for (size_t f = 500; f < pace.size(); f += 800)
                pace[f] = 1;
        std::ofstream(pacePath, std::ios::binary | std::ios::trunc) << pace;
        std::vector<uint8_t> page;
        std::string job;
        EXPECT_EQ(RenderUsbCase(folder.File("archive"), kCaseId, kPrintTypePcl5, UsbPageOptions {}, &page, &job), 0);
        return page;
    };
    const std::vector<uint8_t> without = render(false), with = render(true);
    ASSERT_EQ(with.size(), kPageBytes);
    ASSERT_EQ(without.size(), kPageBytes);
    // A mark is a line from the bottom line (y 4531) 60 dots up; the
    // traces over the grid (from y 1268) stay as they were. (The header
    // above differs: a paced recording has no analysis; the speed and
    // filter line below steps down to stay clear of a mark.)
    int inBand = 0, elsewhere = 0;
    // The loop starts at the grid's top edge and ends two dots below the bottom line, which leaves
    // out the header and the speed line.
    for (int row = 0; row < kPageRows; ++row)
        for (int dot = 1268; dot <= 4531 + 2; ++dot) {
            if (PageDot(with.data(), dot, row) == PageDot(without.data(), dot, row))
                continue;
            // The band covers a mark's 60 dots with two spare at each end, from 4469 to 4533.
            const bool band = dot >= 4531 - 62 && dot <= 4531 + 2;
            (band ? inBand : elsewhere) += 1;
        }
    // Five marks of at least 55 dots each, 275 in all, are asked for, fewer than the seven
    // written.
    EXPECT_GT(inBand, 5 * 55) << "a mark for each of the paced beats on the page";
    EXPECT_EQ(elsewhere, 0);
}

// The header's values of a case whose limb leads hold no signal: no
// amplitude is read from them (a Cornell voltage once came from R(aVL) = 0),
// and a Cornell product needs the sex (0.00 once stood for a sex not
// entered).
TEST(UsbHeader, NoValueFromALeadWithoutSignalOrASexNotEntered)
{
    const DeviceSettings savedSettings = g_Settings;
    const BkSettings savedBk = g_BkSettings;
    g_Settings.printdata = 0;
    g_BkSettings.noanaly = 0;
    g_BkSettings.cornell = 0;
    UsbHeaderInput input;
    input.szID = kCaseId;
    input.status = 0;
    input.frames = 10000;
    input.global.hr = 72;
    input.global.qrsDuration = 100;
    // -3600 marks an axis without a value, so the three places between the slashes stay blank.
    input.global.pAxis = input.global.qrsAxis = input.global.tAxis = -3600;
    // Only the chest leads, index 6 to 11, get amplitudes. The limb leads keep their default
    // values, which is how a lead without signal looks to the header.
    for (int l = 6; l < 12; ++l) {
        input.leads[l].rAmp = 1000;
        input.leads[l].sAmp = -700;
    }
    // Returns what follows a label. A missing label gives "(none)", so an expected empty string
    // means that the label is printed and its value is blank.
    auto line = [](const UsbHeaderText& text, const std::string& label) {
        for (const std::string& l : text.lines)
            if (l.rfind(" " + label, 0) == 0)
                return l.substr(label.size() + 1);
        return std::string("(none)");
    };
    // One combination of sex and aVL signal with the Cornell texts it must give; an empty text
    // means no value.
    struct Row {
        const char* name;
        int sex;
        bool aVL;
        const char* voltage;
        const char* product;
    };
    // |S(V3)| + R(aVL) = 700 + 500 uV; x 100 ms, + 800 uV for a woman.
    const Row rows[] = {
        {"limb leads without signal", 1, false, "", ""},
        {"male", 1, true, "1.20", "120.00"},
        {"female", 2, true, "1.20", "200.00"},
        {"sex not entered", 0, true, "1.20", ""},
    };
    for (const Row& row : rows) {
        input.patient.sex = row.sex;
        // Cleared on each pass so that an R set for one row cannot leak into the next.
        input.leads[4] = EcgLeadMeasure {};
        if (row.aVL)
            input.leads[4].rAmp = 500;
        const UsbHeaderText text = BuildUsbHeaderText(input, nullptr);
        EXPECT_EQ(line(text, "Cornell Voltage [mV  ]:"), row.voltage) << row.name;
        // For a man 1200 uV x 100 ms gives 120.00 mVms, and for a woman (1200 + 800) x 100 gives
        // 200.00. With no sex entered it is not known whether the 800 applies, so the product is
        // blank while the voltage remains.
        EXPECT_EQ(line(text, "Cornell Product [mVms]:"), row.product) << row.name;
        EXPECT_EQ(line(text, "R(V5)/S(V1)     [mV ]:"), "1.00/0.70") << row.name;
        EXPECT_EQ(line(text, "P/QRS/T Axis    [deg]:"), "   /   /   ") << row.name;
    }
    // With V5 gone the ratio still shows its S part, but the sum needs both leads and must be
    // blank.
    input.leads[10] = EcgLeadMeasure {};
    const UsbHeaderText text = BuildUsbHeaderText(input, nullptr);
    EXPECT_EQ(line(text, "R(V5)/S(V1)     [mV ]:"), "/0.70") << "V5 without signal";
    EXPECT_EQ(line(text, "R(V5)+S(V1)     [mV ]:"), "");
    g_Settings = savedSettings;
    g_BkSettings = savedBk;
}

// One printer language as the tool names it, with what is needed to compare its decoded picture
// with the page.
struct ToolLanguage {
    const char* name;
    const char* decoder; // empty: PCL, checked in the language tests
    // Width in dots of the decoded picture, which may exceed the page's because of padding or
    // doubled dots.
    int width;
    // Blank dots to the left of the page, counted in the decoded picture's own dots.
    int offset;
};

// Adds the language parameter to the UsbPage fixture, so the stored case is set up anew for each
// language.
class UsbPageTool : public UsbPage, public ::testing::WithParamInterface<ToolLanguage> {};

TEST_P(UsbPageTool, DecoderReadsBackThePagePng)
{
    const ToolLanguage& language = GetParam();
    // The tool writes the job under this name and the page it encoded beside it with .png added.
    const std::string out = folder.File(std::string("job.") + language.name);
    const std::string command = std::string(CART_PRINT_CASE_PATH) + " " + folder.File("archive/") + kCaseId + " usb-" +
                                language.name + " " + out + " > " + folder.File("tool.txt") + " 2>&1";
    ASSERT_EQ(RunCommand(command), 0) << ReadWholeFile(folder.File("tool.txt"));
    int width = 0, height = 0;
    std::vector<uint32_t> png;
    ASSERT_TRUE(ReadPng(out + ".png", &width, &height, &png));
    ASSERT_EQ(width, kPageDots);
    ASSERT_EQ(height, kPageRows);
    // The page picture is kept for viewing from one language only, so the parameter runs do not
    // overwrite each other's copy.
    if (std::strcmp(language.name, "hbpl") == 0)
        std::filesystem::copy_file(out + ".png", std::string(TEST_OUTPUT_DIR) + "/cart-usbprint-page-portrait.png",
                                   std::filesystem::copy_options::overwrite_existing);
    // Without a decoder only the job's size is checked, after the PNG's dimensions have been
    // confirmed above.
    if (language.decoder[0] == '\0') {
        EXPECT_GT(std::filesystem::file_size(out), 1000u);
        return;
    }
    // Run inside the folder because the decoder writes its planes to the current directory, under
    // names that begin with the given prefix.
    ASSERT_EQ(RunCommand("cd " + folder.Path() + " && " + language.decoder + " -d plane < " + out + " > decode.txt"),
              0);
    std::string decoded;
    // Only the prefix of the output's name is relied on, so the folder is searched for it.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("plane", 0) == 0)
            decoded = entry.path().string();
    }
    ASSERT_FALSE(decoded.empty()) << ReadWholeFile(folder.File("decode.txt"));
    Pbm picture;
    ASSERT_TRUE(ReadPbm(decoded, &picture));
    EXPECT_EQ(picture.width, language.width);
    ASSERT_EQ(picture.height, 7012);
    // The 9984-dot picture holds each page dot twice across, so two neighbouring picture dots map
    // to one page dot.
    const int scale = language.width > 9000 ? 2 : 1;
    int wrong = 0;
    // Stops after five wrong dots, since a shifted page would otherwise report millions.
    for (int y = 0; y < 7012 && wrong < 5; ++y) {
        for (int x = 0; x < picture.width && wrong < 5; ++x) {
            // The sign is tested before dividing because -1 / 2 is 0 in C++, which would take the
            // dot just left of the page for its first column. At scale 2, offsets 10 and 11 both
            // give dot 5.
            const int dot = x - language.offset >= 0 ? (x - language.offset) / scale : -1;
            // Padding on either side of the page counts as white, so a black dot there is reported
            // as an error.
            const bool black = dot >= 0 && dot < kPageDots && png[static_cast<size_t>(y) * kPageDots + dot] == 0;
            if (picture.Dot(x, y) != black) {
                ADD_FAILURE() << language.name << " dot " << x << "," << y;
                ++wrong;
            }
        }
    }
}

// The names serve twice, as the usb- argument of the tool and as the test's suffix, where gtest
// accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages, UsbPageTool,
                         ::testing::Values(ToolLanguage {"zjs", ZJSDECODE_PATH, 4800, 0},
                                           ToolLanguage {"xqx", XQXDECODE_PATH, 9984, 2 * kPageLeftPad},
                                           ToolLanguage {"hbpl", HBPLDECODE_PATH, 4992, kPageLeftPad},
                                           ToolLanguage {"pcl5", "", 0, 0}, ToolLanguage {"pcl3gui", "", 0, 0}),
                         [](const ::testing::TestParamInfo<ToolLanguage>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
