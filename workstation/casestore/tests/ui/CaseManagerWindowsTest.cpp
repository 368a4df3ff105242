// The case manager's windows on a temporary program folder: paging and the
// Compare button on 250 cases, and pictures of the case manager, the
// filter dialog and the comparison of four cases in build/test-artifacts.

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseFilter.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/casestore/ui/CCompareCaseDlg.h"
#include "workstation/casestore/ui/CDlgQuery.h"
#include "workstation/core/FileUtils.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

void Settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void SaveScreenshot(wxWindow* window, const std::string& name)
{
    window->Raise();
    window->Refresh();
    window->Update();
    Settle(60);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(artifacts + "/" + name), wxBITMAP_TYPE_PNG));
}

std::string Id(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%07d", n);
    return text;
}

// Ten seconds of 12 leads: a beat a second, each lead its own height.
std::string MakeRecording(int seed)
{
    constexpr int kLeads = 12, kFrames = 10000;
    std::string data(static_cast<size_t>(kLeads) * kFrames * 2, '\0');
    auto* samples = reinterpret_cast<int16_t*>(data.data());
    const int period = 800 + seed * 120;
    for (int f = 0; f < kFrames; ++f) {
        const int t = f % period;
        const double qrs = std::exp(-std::pow((t - 200) / 12.0, 2));
        const double wave =
            0.15 * std::exp(-std::pow((t - 80) / 25.0, 2)) + 0.3 * std::exp(-std::pow((t - 450) / 60.0, 2));
        for (int lead = 0; lead < kLeads; ++lead) {
            const double gain = (lead % 3 == 2 ? -0.6 : 1.0) * (0.5 + 0.1 * (lead % 6));
            samples[f * kLeads + lead] = static_cast<int16_t>(2048 + 444 * gain * (qrs * 2.0 + wave));
        }
    }
    return data;
}

class CaseManagerWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(folder.Path());
        programDir = folder.Path() + "/";
        ASSERT_TRUE(OpenCaseDatabase(db, programDir));
        CADOTransaction tx(db);
        static const char* const names[] = {"Li Ming", "Wang Fang", "Zhang Wei", "Chen Jing", "Liu Yang"};
        static const char* const doctors[] = {"Dr Zhou", "Dr Wu", "Dr Sun"};
        for (int i = 1; i <= 250; ++i) {
            CASE_INFO record;
            record.CaseID = Id(i);
            record.CaseName = names[i % 5];
            record.CaseSex = std::to_string(i % 2);
            record.CaseBirthday.wYear = static_cast<uint16_t>(1940 + i % 60);
            record.CaseBirthday.wMonth = 3;
            record.CaseBirthday.wDay = 9;
            record.CaseAge = std::to_string(84 - i % 60);
            record.CheckTime.wYear = 2024;
            record.CheckTime.wMonth = static_cast<uint16_t>(1 + i % 12);
            record.CheckTime.wDay = static_cast<uint16_t>(1 + i % 28);
            record.CheckTime.wHour = 9;
            record.SampleFasion = i % 7 == 0 ? std::string("11") : std::string("10");
            record.PhysicianName = doctors[i % 3];
            record.CaseHistoryID = "H" + std::to_string(5000 + i);
            record.CaseRemark = i % 4 == 0 ? std::string("follow-up") : std::string();
            record.CaseBeDelete = i % 40 == 0;
            CADORecordset rs(db);
            std::string sign;
            ASSERT_TRUE(rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew() &&
                        WriteCaseRecord(rs, record, programDir, sign) && rs.Update());
        }
        ASSERT_TRUE(tx.Commit());
        // The last live cases have recordings.
        for (int i = 235; i <= 239; ++i) {
            ASSERT_TRUE(MakeDirectoryPath(programDir + "Archive/" + Id(i)));
            ASSERT_TRUE(WriteFileAtomically(programDir + "Archive/" + Id(i) + "/ecg.kdx", MakeRecording(i % 4)));
        }
        context.db = &db;
        context.programDir = programDir;
        context.currentCase = &current;
        context.offices = {"Cardiology", "Emergency"};
        context.physicians = {"Dr Zhou", "Dr Wu", "Dr Sun"};
    }
    void TearDown() override
    {
        db.Close();
        SetProgramFolder("");
    }

    TempFolder folder;
    std::string programDir;
    CADODatabase db;
    CASE_INFO current;
    CaseManagerContext context;
};

TEST_F(CaseManagerWindowsTest, OpensOnTheLastPageAndComparesOnlyCasesWithData)
{
    auto* window = new CCaseManage(nullptr, context);
    window->Show();
    Settle();
    // 250 cases, 6 of them deleted: 244 live ones, the last page holds 44.
    wxListCtrl* list = window->GetList();
    EXPECT_EQ(list->GetItemCount(), 44);
    EXPECT_EQ(list->GetItemText(43, 0), wxString(Id(250)));
    SaveScreenshot(window, "casemanager-main.png");

    // Rows of cases 235 to 239 have recordings: four make a comparison,
    // five do not.
    long first = -1;
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row, 0) == wxString(Id(235)))
            first = row;
    ASSERT_GE(first, 0);
    window->SelectRows({static_cast<int>(first), static_cast<int>(first + 1), static_cast<int>(first + 2),
                        static_cast<int>(first + 3)});
    auto* compare = dynamic_cast<wxButton*>(window->FindWindow(2253));
    ASSERT_NE(compare, nullptr);
    EXPECT_TRUE(compare->IsEnabled());
    window->SelectRows({static_cast<int>(first + 4)});
    EXPECT_FALSE(compare->IsEnabled());
    window->Hide();
    window->Destroy();
    Settle();
}

TEST_F(CaseManagerWindowsTest, FilterDialogListsSavedFilters)
{
    CaseFilter filter;
    filter.name = "Li";
    ASSERT_TRUE(MakeDirectoryPath(programDir + "CaseFilter"));
    ASSERT_TRUE(WriteCaseFilter(programDir + "CaseFilter/", "Cardio", filter));
    ASSERT_TRUE(WriteCaseFilter(programDir + "CaseFilter/", "Follow", filter));
    ASSERT_TRUE(WriteDefaultFilterName(programDir + "CaseFilter/", "Cardio"));
    auto* dialog = new CDlgQuery(nullptr, db, context);
    dialog->Show();
    dialog->GetFilterList()->SetSelection(0);
    SYSTEMTIME today;
    GetLocalTime(today);
    dialog->ShowFilter(ReadCaseFilter(programDir + "CaseFilter/", "Cardio", today));
    Settle();
    EXPECT_EQ(dialog->GetFilterList()->GetCount(), 2u);
    EXPECT_EQ(dialog->CollectFilter().name, "Li");
    SaveScreenshot(dialog, "casemanager-query.png");
    dialog->Hide();
    dialog->Destroy();
    Settle();
}

TEST_F(CaseManagerWindowsTest, ComparisonOfFourCases)
{
    std::vector<CASE_INFO> cases;
    for (int i = 235; i <= 238; ++i) {
        CASE_INFO record;
        record.CaseID = Id(i);
        record.CaseName = "Patient " + std::to_string(i);
        record.SampleFasion = std::string("10");
        cases.push_back(record);
    }
    auto* dialog = new CCompareCaseDlg(nullptr, cases, programDir + "Archive");
    dialog->SetSize(1200, 800);
    dialog->Show();
    Settle();
    EXPECT_EQ(dialog->GetPanes().size(), 4u);
    SaveScreenshot(dialog, "casemanager-compare.png");
    dialog->Hide();
    dialog->Destroy();
    Settle();
}

} // namespace

#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/ui/CResumeBKDlg.h"

namespace {

TEST_F(CaseManagerWindowsTest, RestoreDialogNamesSetsByTheirFiles)
{
    const std::string backupDir = programDir + "backup";
    ASSERT_TRUE(MakeDirectoryPath(backupDir));
    db.Close();
    ASSERT_EQ(BackupCaseDatabase(programDir, backupDir, "cmg240101", 1), 1);
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    // An index whose inside date names another day.
    std::string index;
    ASSERT_EQ(ReadWholeFile(backupDir + "/cmg240101.cmgi", index), FileReadResult::Ok);
    ASSERT_TRUE(WriteFileAtomically(backupDir + "/cmg240909.cmgi", std::string(16, '\0')));
    auto* dialog = new CResumeBKDlg(nullptr, db, backupDir, 0);
    dialog->Show();
    Settle();
    EXPECT_EQ(dialog->GetList()->GetItemCount(), 2);
    EXPECT_EQ(dialog->GetList()->GetItemText(0, 0), "24-01-01");
    EXPECT_EQ(dialog->GetList()->GetItemText(0, 1), "250");
    dialog->Hide();
    dialog->Destroy();
    Settle();
}

} // namespace

#include "workstation/casestore/ui/CQueryBox.h"

namespace {

TEST(OverwriteQuestion, CloseBoxAndEscAnswerCancel)
{
    CQueryBox box("0000001", "Li", nullptr);
    EXPECT_EQ(box.GetEscapeId(), CQueryBox::kCancel);
    wxTheApp->CallAfter([&box] { box.Close(); });
    EXPECT_EQ(box.ShowModal(), CQueryBox::kCancel);
}

} // namespace
