// The thermal report and RR pages: their texts, their statistics, and the
// paper they leave for the recorder (captured offline).
#include "cart/analysis/BeatDetector.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/ReportPages.h"
#include "support/TestPages.h"
#include "../SyntheticCase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ReportPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSettings = g_Settings;
        savedBk = g_BkSettings;
        g_Settings.printdata = 0;
        g_BkSettings.noanaly = 0;
        g_BkSettings.cornell = 1;
        g_BkSettings.printreportnotes = 0;
        std::strcpy(g_BkSettings.QTc_Mode, "1000");
        input.szID = "20260315093000";
        input.status = 0;
        input.global = {72, 100, 160, 100, 180, 400, 420, 500, 600, 450, 410, 415, 412};
        input.sex = 2;
        input.leads[4].rAmp = 500;
        input.leads[8].sAmp = -700;
    }
    void TearDown() override
    {
        g_Settings = savedSettings;
        g_BkSettings = savedBk;
    }
    DeviceSettings savedSettings;
    BkSettings savedBk;
    ReportPageInput input;
};

TEST_F(ReportPage, MeasurementsStatementsAndPhysician)
{
    input.statements = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};
    const auto lines = BuildReportLines(input, nullptr);
    EXPECT_EQ(lines[22], " HR              [bpm]:72");
    EXPECT_EQ(lines[17], " QT/QTc        [ms ]:400/420");
    EXPECT_EQ(lines[16], " P/QRS/T Axis    [deg]:50.0/60.0/45.0");
    EXPECT_EQ(lines[27], " 2026-03-15 09:30:00");
    EXPECT_EQ(lines[10], " <<Conclusions>> ");
    EXPECT_EQ(lines[9], "s1");
    EXPECT_EQ(lines[3], "s7\tPhysician ___________") << "seven statements at most";
    EXPECT_EQ(lines[0], "");
}

// Seven statements reach the page, slot 15 on line 9 down to line 3: the
// eighth is on no line, and lines 0 to 2 stay empty.
TEST_F(ReportPage, TheEighthStatementIsOnNoLine)
{
    input.statements = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};
    const auto lines = BuildReportLines(input, nullptr);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(lines[static_cast<size_t>(9 - k)], "s" + std::to_string(k + 1)) << "line " << 9 - k;
    for (int line = 0; line <= 2; ++line)
        EXPECT_EQ(lines[static_cast<size_t>(line)], "") << "line " << line;
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("s8"), std::string::npos) << line;
}

// The language file's title is framed already ("<<Conclusions>>" as the
// loader stores it); the page framed it again, "<<<<Conclusions>>>>".
TEST_F(ReportPage, ConclusionsTitleIsFramedOnce)
{
    const auto framed = BuildReportLines(input, [](const char* key) {
        return std::strcmp(key, "Conclusions") == 0 ? std::string("<<\xE7\xBB\x93\xE8\xAE\xBA>>") : std::string(key);
    });
    EXPECT_EQ(framed[10], " <<\xE7\xBB\x93\xE8\xAE\xBA>> ");
    EXPECT_EQ(ConclusionsTitle("Conclusions"), "<<Conclusions>>");
    EXPECT_EQ(ConclusionsTitle("<<Conclusions>>"), "<<Conclusions>>");
}

TEST_F(ReportPage, ALongMeasurementBlockPushesTheConclusionsDown)
{
    g_BkSettings.cornell = 0;
    std::strcpy(g_BkSettings.QTc_Mode, "01110");
    input.statements = {"s1"};
    const auto lines = BuildReportLines(input, nullptr);
    EXPECT_EQ(lines[11], " Cornell Voltage [mV  ]:1.20");
    EXPECT_EQ(lines[10], " Cornell Product [mVms]:200.00") << "kept, with the analysis' female addition";
    EXPECT_EQ(lines[9], " <<Conclusions>> ");
    EXPECT_EQ(lines[8], "s1");
    EXPECT_STREQ(g_BkSettings.QTc_Mode, "01110");
}

TEST_F(ReportPage, RhythmPageAndFailedAnalysisKeepOnlyTheFrame)
{
    input.rhythm = true;
    input.statements = {"s1"};
    auto lines = BuildReportLines(input, nullptr);
    EXPECT_EQ(lines[22], "");
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[3], "Physician ___________");
    input.rhythm = false;
    input.status = 3;
    lines = BuildReportLines(input, nullptr);
    EXPECT_EQ(lines[22], "");
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[25].rfind(" ID:", 0), 0u);
}

// The ID line holds the case number the user typed, not the record's own
// ID (the recording's start time) that names the case files.
TEST_F(ReportPage, IdLineHoldsTheTypedCaseNumber)
{
    PrintCaseHooks hooks;
    hooks.patient = [] {
        PrintPatientFields patient;
        patient.szID = "20261216121157";
        patient.caseNumber = "p1";
        return patient;
    };
    SetPrintCaseHooks(hooks);
    const auto lines = BuildReportLines(input, nullptr);
    SetPrintCaseHooks({});
    EXPECT_EQ(lines[25], " ID:    p1            ");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("20261216121157"), std::string::npos) << line;
}

// The thermal page of a case whose limb leads hold no signal (their
// records empty, as the analysis leaves them): their zeros once gave "Low
// voltage in the limb leads" and a Cornell voltage with R(aVL) = 0. With
// the chest leads low, their zeros would make the low QRS voltage of all
// twelve ("Low voltage QRS"); the chest leads' own low voltage is a step
// of the rules, not a text.
TEST_F(ReportPage, LeadsWithoutSignalGiveNoStatementOrValue)
{
    TempFolder folder;
    ResetCartPaths();
    SetCartPath(CartPathId::ProgramDir, folder.Path());
    std::ofstream(folder.File("conclusion.en"), std::ios::binary)
        << "str1=Low voltage in the limb leads;\r\nstr2=Low voltage in the chest leads;\r\n"
           "str3=Low QRS voltage;\r\nstr11=Sinus rhythm;\r\nstr20=Low voltage QRS;\r\n";
    std::ofstream(folder.File("conclusionarrhy.en"), std::ios::binary) << "\r\n";
    g_BkSettings.cornell = 0;
    EcgLeadMeasure leads[12] {};
    for (int l = 6; l < 12; ++l) { // 0.5 mV from R to S: low chest voltage
        leads[l].rAmp = 300;
        leads[l].sAmp = -200;
    }
    const EcgGlobalMeasure global = input.global;
    PrintTask task;
    std::strcpy(task.szID, input.szID.c_str());
    const ReportPageInput report = ReportInputOf(&task, 0, leads, &global, 0);
    ResetCartPaths();
    EXPECT_EQ(report.statements, std::vector<std::string> {});
    const auto lines = BuildReportLines(report, nullptr);
    bool cornell = false;
    for (const std::string& line : lines) {
        if (line.rfind(" Cornell Voltage [mV  ]:", 0) == 0) {
            cornell = true;
            EXPECT_EQ(line, " Cornell Voltage [mV  ]:") << "R(aVL) is no amplitude";
        }
        if (line.rfind(" Cornell Product [mVms]:", 0) == 0)
            EXPECT_EQ(line, " Cornell Product [mVms]:");
    }
    EXPECT_TRUE(cornell);
}

TEST(RrStatistics, AxisAndHistogramFollowTheIntervals)
{
    RrStatistics s = ComputeRrStatistics(std::vector<int>(10, 800));
    EXPECT_EQ(s.top, 900);
    EXPECT_EQ(s.low, 700);
    EXPECT_EQ(s.mid, 800);
    EXPECT_EQ(s.edges[0], 750);
    EXPECT_EQ(s.edges[10], 850);
    EXPECT_EQ(s.counts[5], 10);
    EXPECT_DOUBLE_EQ(s.percent[5], 100.0);
    EXPECT_EQ(s.heartRate, 75);
    EXPECT_EQ(s.deviation, 0);

    s = ComputeRrStatistics({612, 1048, 800});
    EXPECT_EQ(s.top, 1000);
    EXPECT_EQ(s.low, 600);
    EXPECT_EQ(s.mid, 800);
    EXPECT_EQ(s.counts[9], 1) << "the interval at the last edge is in bin 9";

    s = ComputeRrStatistics({700, 800, 900});
    double total = 0;
    for (double p : s.percent)
        total += p;
    EXPECT_NEAR(total, 100.0, 1e-9);
    EXPECT_NEAR(s.percent[0], 33.34, 1e-9);
    EXPECT_NEAR(s.percent[5], 33.33, 1e-9);
    EXPECT_NEAR(s.percent[9], 33.33, 1e-9);
}

TEST(RrStatistics, BeatFileRecordsGiveTheirIntervals)
{
    TempFolder folder;
    {
        std::ofstream file(folder.File("beats.qrs"), std::ios::binary);
        for (int32_t interval : {800, 810, 790}) {
            char record[32] = {};
            std::memcpy(record + 8, &interval, 4);
            file.write(record, 32);
        }
        file.write("partial", 7);
    }
    std::vector<int> intervals;
    ASSERT_TRUE(ReadRrIntervals(folder.File("beats.qrs"), &intervals));
    EXPECT_EQ(intervals, (std::vector<int> {800, 810, 790}));
    EXPECT_FALSE(ReadRrIntervals(folder.File("none.qrs"), &intervals));
}

// Runs a page the way the print threads do, with the paper captured.
class ThermalPage : public ReportPage {
protected:
    void SetUp() override
    {
        ReportPage::SetUp();
        ResetCartPaths();
        SetCartPath(CartPathId::RuntimeDir, folder.File("run"));
        std::filesystem::create_directories(folder.File("archive"));
        g_Settings.storagedevice = 1;
        SetCartPath(CartPathId::UsbArchiveDir, folder.File("archive/"));
        synthetic::WriteCase(folder.File("archive/") + input.szID, 12);
        std::strcpy(task.szID, input.szID.c_str());
        task.speed = 4;
        SetPaperCapture(&paper);
        ASSERT_NE(initdraw(kThermalLines, kThermalDots, 1), nullptr);
        g_dot = setpenbyspeed(4);
        SetSpeedConstants(4);
        packetbytes = kBlockBytes;
        g_bForceStop = 0;
        printabort = 0;
    }
    void TearDown() override
    {
        closedraw();
        SetPaperCapture(nullptr);
        ResetCartPaths();
        ReportPage::TearDown();
    }
    int InkedLines() const
    {
        int inked = 0;
        for (size_t line = 0; line < paper.size() / 104; ++line)
            inked += std::any_of(paper.begin() + static_cast<long>(line * 104),
                                 paper.begin() + static_cast<long>(line * 104 + 104), [](uint8_t b) { return b; });
        return inked;
    }
    TempFolder folder;
    PrintTask task;
    std::vector<uint8_t> paper;
};

TEST_F(ThermalPage, ReportPageReachesThePaper)
{
    EXPECT_EQ(PrintReport(&task, 0, input.leads, &input.global, 0), 0);
    ASSERT_GT(paper.size(), 0u);
    EXPECT_EQ(paper.size() % (36 * 104), 0u) << "whole blocks";
    EXPECT_GT(InkedLines(), 500);
    WritePaperPng(std::string(TEST_OUTPUT_DIR) + "/cart-usbprint-report.png", paper);
}

TEST_F(ThermalPage, RrPageDrawsTheAnalysisBeats)
{
    EXPECT_EQ(PrintRR(nullptr, &task), 0);
    EXPECT_GT(InkedLines(), 300);
    EXPECT_FALSE(std::filesystem::exists(folder.File("archive/") + input.szID + ".qrs")) << "the page consumes it";
    WritePaperPng(std::string(TEST_OUTPUT_DIR) + "/cart-usbprint-rr.png", paper);
}

// The RR page tells the recording's whole length ("Measure Time") and counts
// its beats over all of it, whatever print came last: a 70-s case printed
// from the review once told 70 s and counted the first 10 s (11 beats).
TEST_F(ThermalPage, RrPageCountsTheWholeRecordingItTells)
{
    const int32_t lastPrint = g_nLastPrintStyle.exchange(kPrintAuto);
    const std::string base = folder.File("archive/") + input.szID;
    synthetic::WriteCase(base, 70);
    // 75 bpm: a QRS every 800 ms from 225 ms on, 88 in 70 s; the first and
    // the last lack the whole window a beat record needs.
    int beats = 0;
    for (int at = 225; at < 70000; at += 800)
        ++beats;
    std::vector<int> intervals;
    int seconds = 0;
    EXPECT_TRUE(TakeCaseRr(&task, &intervals, &seconds));
    g_nLastPrintStyle = lastPrint;
    EXPECT_EQ(seconds, 70);
    EXPECT_GE(static_cast<int>(intervals.size()), beats - 3);
    EXPECT_LE(static_cast<int>(intervals.size()), beats);
    for (size_t i = 1; i < intervals.size(); ++i)
        EXPECT_NEAR(intervals[i], 800, 4) << "interval " << i;
    EXPECT_FALSE(std::filesystem::exists(base + ".qrs")) << "the page consumes it";
}

TEST_F(ThermalPage, RrPageWithoutBeatsPrintsNothing)
{
    std::strcpy(task.szID, "20260101000000");
    EXPECT_EQ(PrintRR(nullptr, &task), -1);
    EXPECT_TRUE(paper.empty());
}

} // namespace
