// The case manager's windows on a temporary program folder: paging and the
// Compare button on 250 cases, and pictures of the case manager, the
// filter dialog and the comparison of four cases in build/test-artifacts.

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseFilter.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/casestore/ui/CCompareCaseDlg.h"
#include "workstation/casestore/ui/CDlgQuery.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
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
        registry = std::make_unique<CRegistryStore>(folder.Path() + "/registry");
        context.registry = registry.get();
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
    std::unique_ptr<CRegistryStore> registry;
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

// The columns of a picture that hold ink: any pixel that is not white.
std::vector<bool> InkColumns(const wxImage& image)
{
    std::vector<bool> ink(static_cast<size_t>(image.GetWidth()), false);
    for (int x = 0; x < image.GetWidth(); ++x)
        for (int y = 0; y < image.GetHeight() && !ink[x]; ++y)
            ink[x] = image.GetRed(x, y) < 255 || image.GetGreen(x, y) < 255 || image.GetBlue(x, y) < 255;
    return ink;
}

// The header's fields drawn on white.
wxImage HeaderPicture(const std::vector<std::pair<wxString, wxString>>& fields)
{
    wxBitmap bitmap(700, 24, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        DrawCompareHeader(dc, 4, 2, fields);
    }
    return bitmap.ConvertToImage();
}

// In the header of a comparison pane every label, its colon included,
// stands clear of the value after it: at least two columns without ink
// between them, in both languages. In Chinese "检查时间:" ran into the
// date beside it. A label's last ink is found by drawing the header up to
// that label alone; its value's first ink is the first column that the
// header up to the value changes.
TEST_F(CaseManagerWindowsTest, ComparisonHeaderLabelsStandClearOfTheirValues)
{
    const std::string languageDir = g_languageDir, language = g_language.Name();
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    for (const char* name : {"Chinese", "English"}) {
        ASSERT_GT(g_language.Load(name), 0);
        const std::vector<std::pair<wxString, wxString>> fields = {
            {wxString::FromUTF8(g_language.GetString("IDS_TXT_109")), "Alice Smith"},
            {wxString::FromUTF8(g_language.GetString("IDS_TXT_226")), "2024-03-05 10:20:01"}};
        for (size_t field = 0; field < fields.size(); ++field) {
            std::vector<std::pair<wxString, wxString>> upToLabel(fields.begin(), fields.begin() + field + 1);
            const std::vector<std::pair<wxString, wxString>> upToValue = upToLabel;
            upToLabel.back().second.clear();
            const wxImage label = HeaderPicture(upToLabel), value = HeaderPicture(upToValue);
            const std::vector<bool> labelInk = InkColumns(label);
            int labelEnd = -1, valueStart = -1;
            for (int x = 0; x < label.GetWidth(); ++x)
                if (labelInk[x])
                    labelEnd = x;
            for (int x = 0; x < value.GetWidth() && valueStart < 0; ++x)
                for (int y = 0; y < value.GetHeight() && valueStart < 0; ++y)
                    if (value.GetRed(x, y) != label.GetRed(x, y) || value.GetGreen(x, y) != label.GetGreen(x, y) ||
                        value.GetBlue(x, y) != label.GetBlue(x, y))
                        valueStart = x;
            ASSERT_GE(labelEnd, 0) << name;
            ASSERT_GE(valueStart, 0) << name;
            EXPECT_GE(valueStart - labelEnd - 1, 2)
                << name << ": \"" << upToValue.back().first.utf8_string() << ":\" ends at column " << labelEnd
                << ", its value begins at " << valueStart;
        }
    }
    g_languageDir = languageDir;
    g_language.Load(language);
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

#include "workstation/casestore/CaseMerge.h"
#include "workstation/casestore/ui/CCaseListCtrl.h"
#include "workstation/casestore/ui/CPatientEditDlg.h"
#include "workstation/core/CLanguage.h"

#include <wx/textctrl.h>

namespace {

long RowOf(wxListCtrl* list, const std::string& id)
{
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row, 0) == wxString(id))
            return row;
    return -1;
}

// Modify writes the edited patient data into the selected row only; a
// refused age keeps the dialog open and writes nothing.
TEST_F(CaseManagerWindowsTest, ModifyWritesTheEditedPatientIntoItsRow)
{
    auto* window = new CCaseManage(nullptr, context);
    window->Show();
    Settle();
    const long row = RowOf(window->GetList(), Id(236));
    ASSERT_GE(row, 0);
    window->SelectRows({static_cast<int>(row)});
    bool pictured = false;
    EXPECT_TRUE(window->ModifySelectedCase([&](CPatientEditDlg& dialog) {
        dialog.Show();
        Settle();
        EXPECT_EQ(dialog.NameEdit()->GetValue(), "Wang Fang");
        dialog.NameEdit()->ChangeValue("Wang Fang-Li");
        dialog.RemarkEdit()->ChangeValue("it's edited");
        dialog.CaseNumberEdit()->ChangeValue("H/1");
        std::string problem;
        EXPECT_FALSE(dialog.TakeFields(problem)); // a separator names no file
        EXPECT_FALSE(problem.empty());
        dialog.CaseNumberEdit()->ChangeValue("H77");
        SaveScreenshot(&dialog, "casemanager-modify.png");
        pictured = true;
        EXPECT_TRUE(dialog.TakeFields(problem));
        dialog.Hide();
        return true;
    }));
    EXPECT_TRUE(pictured);
    CASE_INFO stored;
    {
        CADORecordset rs(db);
        ASSERT_TRUE(rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {Id(236)}) && !rs.IsEOF());
        ASSERT_TRUE(ReadCaseRecord(rs, stored));
    }
    EXPECT_EQ(stored.CaseName, "Wang Fang-Li");
    EXPECT_EQ(stored.CaseRemark, "it's edited");
    EXPECT_EQ(stored.CaseHistoryID, "H77");
    EXPECT_EQ(stored.SampleFasion, "10");
    {
        CADORecordset rs(db);
        ASSERT_TRUE(rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {Id(237)}) && !rs.IsEOF());
        ASSERT_TRUE(ReadCaseRecord(rs, stored));
    }
    EXPECT_EQ(stored.CaseName, "Zhang Wei");
    // The list shows the edit at once.
    EXPECT_EQ(window->GetList()->GetItemText(RowOf(window->GetList(), Id(236)), 1), "Wang Fang-Li");

    // Cancel leaves the row as it is.
    window->SelectRows({static_cast<int>(RowOf(window->GetList(), Id(237)))});
    EXPECT_FALSE(window->ModifySelectedCase([](CPatientEditDlg& dialog) {
        dialog.NameEdit()->ChangeValue("Nobody");
        return false;
    }));
    {
        CADORecordset rs(db);
        ASSERT_TRUE(rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {Id(237)}) && !rs.IsEOF());
        ASSERT_TRUE(ReadCaseRecord(rs, stored));
    }
    EXPECT_EQ(stored.CaseName, "Zhang Wei");
    window->Hide();
    window->Destroy();
    Settle();
}

// Resample makes the selected case the current one for New Patient.
TEST_F(CaseManagerWindowsTest, ResampleMakesTheSelectedCaseCurrent)
{
    auto* window = new CCaseManage(nullptr, context);
    window->Show();
    Settle();
    window->SelectRows({static_cast<int>(RowOf(window->GetList(), Id(238)))});
    EXPECT_TRUE(window->ResampleSelectedCase());
    EXPECT_EQ(current.CaseID, Id(238));
    EXPECT_EQ(current.CaseName, "Chen Jing");
    // Closed as with OK: the case is the one the next opening scrolls to.
    EXPECT_EQ(GetPrivateProfileString("OPENCASE", "LastID", "", programDir + "Settings.ini"), Id(238));
    window->Hide();
    window->Destroy();
    Settle();
}

// The import merges the CaseManage.db of another workstation's folder with
// its case folders; a folder without one changes nothing.
TEST_F(CaseManagerWindowsTest, ImportMergesAnotherWorkstationsDatabase)
{
    TempFolder other;
    const std::string otherDir = other.Path() + "/";
    {
        CADODatabase otherDb;
        ASSERT_TRUE(OpenCaseDatabase(otherDb, otherDir));
        CASE_INFO record;
        record.CaseID = Id(9001);
        record.CaseName = "Imported";
        record.SampleFasion = std::string("10");
        CADORecordset rs(otherDb);
        std::string sign;
        ASSERT_TRUE(rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew() &&
                    WriteCaseRecord(rs, record, otherDir, sign) && rs.Update());
    }
    ASSERT_TRUE(MakeDirectoryPath(otherDir + "Archive/" + Id(9001)));
    ASSERT_TRUE(WriteFileAtomically(otherDir + "Archive/" + Id(9001) + "/ecg.kdx", "data"));

    auto* window = new CCaseManage(nullptr, context);
    TempFolder empty;
    ASSERT_TRUE(WriteFileAtomically(empty.Path() + "/CaseManage.mdb", "an Access file"));
    EXPECT_EQ(window->ImportDatabase(empty.Path()), -1);
    EXPECT_EQ(window->ImportDatabase(otherDir), 1);
    EXPECT_TRUE(PathExists(programDir + "Archive/" + Id(9001) + "/ecg.kdx"));
    CADOParameter count;
    ASSERT_TRUE(db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage WHERE CaseID = ?", {Id(9001)}, count));
    EXPECT_EQ(count.AsInteger(), 1);
    window->Destroy();
    Settle();
}

// A remark downloaded from a cart, one statement a line, shows whole in the
// Remark cell of its row, its lines joined on the cell's one line; the
// stored remark stays as it was.
TEST_F(CaseManagerWindowsTest, RemarkOfTwoLinesShowsWholeOnItsRow)
{
    const std::string cartRemark = "Sinus rhythm;\r\nNormal QRS axis;\r\n";
    ASSERT_TRUE(db.Execute("UPDATE CaseManage SET CaseRemark = ? WHERE CaseID = ?", {cartRemark, Id(249)}));
    auto* window = new CCaseManage(nullptr, context);
    window->SetSize(0, 0, 1024, 768);
    window->Show();
    Settle();
    CCaseListCtrl* list = window->GetCaseList();
    const int remarkColumn = list->FindFieldColumn(20);
    ASSERT_GE(remarkColumn, 0);
    const long row = list->FindItem(-1, wxString(Id(249)));
    ASSERT_GE(row, 0);
    const wxString remark = list->GetItemText(row, remarkColumn);
    EXPECT_EQ(remark, "Sinus rhythm; Normal QRS axis;");
    wxRect cell;
    ASSERT_TRUE(list->GetSubItemRect(row, remarkColumn, cell));
    {
        wxClientDC dc(list);
        dc.SetFont(list->GetFont());
        const wxSize text = dc.GetMultiLineTextExtent(remark);
        EXPECT_LE(text.y, cell.height) << "the row cuts the remark";
        EXPECT_LE(text.x, cell.width) << "the Remark column cuts the remark";
    }
    list->EnsureVisible(row);
    SaveScreenshot(window, "casemanager-remark-1024x768.png");
    CADOParameter stored;
    ASSERT_TRUE(db.ExecuteScalar("SELECT CaseRemark FROM CaseManage WHERE CaseID = ?", {Id(249)}, stored));
    EXPECT_EQ(stored.AsText(), cartRemark);
    window->Destroy();
    Settle();
}

// A column switched on comes back with its width when the window opens
// again; a damaged stored layout gives the default columns.
TEST_F(CaseManagerWindowsTest, ColumnLayoutIsRememberedBetweenRuns)
{
    {
        auto* window = new CCaseManage(nullptr, context);
        CCaseListCtrl* list = window->GetCaseList();
        EXPECT_EQ(list->GetColumnFieldCount(), 8);
        EXPECT_FALSE(list->ToggleField(0)); // the case ID stays
        EXPECT_TRUE(list->ToggleField(3));  // birthday on
        EXPECT_TRUE(list->ToggleField(2));  // sex off
        const int birthday = list->FindFieldColumn(3);
        ASSERT_EQ(birthday, 7);
        list->SetColumnWidth(birthday, 123);
        window->FillPage(1);
        EXPECT_EQ(list->GetItemText(0, birthday).Len(), 10u); // "yyyy-mm-dd"
        window->Destroy();
        Settle();
    }
    {
        auto* window = new CCaseManage(nullptr, context);
        CCaseListCtrl* list = window->GetCaseList();
        EXPECT_EQ(list->GetColumnFieldCount(), 8);
        EXPECT_EQ(list->FindFieldColumn(2), -1);
        ASSERT_EQ(list->FindFieldColumn(3), 7);
        EXPECT_EQ(list->GetColumnWidth(7), 123);
        // Sorting by name, then again the other way round.
        list->SortByColumn(1);
        list->SortByColumn(1);
        EXPECT_FALSE(list->IsSortAscending());
        EXPECT_GE(list->GetItemText(0, 1).utf8_string(), list->GetItemText(1, 1).utf8_string());
        window->Destroy();
        Settle();
    }
    std::vector<std::uint8_t> columns(100, 0xff);
    columns[0] = 30; // no field 30
    ASSERT_TRUE(registry->SetBinary("Favorite\\ListColumn", "Columns", columns));
    auto* window = new CCaseManage(nullptr, context);
    EXPECT_EQ(window->GetCaseList()->GetColumnFieldCount(), 8);
    EXPECT_EQ(window->GetCaseList()->GetColumnFields()[2], 2);
    window->Destroy();
    Settle();
}

std::vector<CASE_INFO> FourCases()
{
    std::vector<CASE_INFO> cases;
    for (int i = 235; i <= 238; ++i) {
        CASE_INFO record;
        record.CaseID = Id(i);
        record.CaseName = "Patient " + std::to_string(i);
        record.SampleFasion = std::string("10");
        cases.push_back(record);
    }
    return cases;
}

// The pane's tools: the magnifier follows the cursor inside the wave area
// only, the wheel steps its factor round, the arrows size it within its
// bounds; a label hides its lead and the arrangements spread what is shown.
TEST_F(CaseManagerWindowsTest, ComparisonMagnifierAndLabelTools)
{
    auto* dialog = new CCompareCaseDlg(nullptr, FourCases(), programDir + "Archive");
    dialog->SetSize(1200, 800);
    dialog->Show();
    Settle();
    CCompareWaveView* pane = dialog->GetPanes()[0];
    const wxRect wave = pane->WaveArea();
    ASSERT_GT(wave.width, 200);

    dialog->ToggleRuler();
    EXPECT_TRUE(CCompareWaveView::s_rulerOn);
    dialog->ToggleZoom();
    EXPECT_TRUE(CCompareWaveView::s_zoomOn);
    EXPECT_FALSE(CCompareWaveView::s_rulerOn);
    CCompareWaveView::s_zoomFactor = 10;
    pane->MoveMagnifier(wxPoint(wave.x + 5, wave.y + wave.height / 2));
    const wxRect zoom = pane->MagnifierRect();
    EXPECT_EQ(zoom.x, wave.x); // cut at the wave area
    EXPECT_LE(zoom.GetBottom(), wave.GetBottom());
    pane->WheelMagnifier(120);
    EXPECT_EQ(CCompareWaveView::s_zoomFactor, 1);
    pane->WheelMagnifier(-120);
    EXPECT_EQ(CCompareWaveView::s_zoomFactor, 10);
    CCompareWaveView::s_zoomFactor = 3;
    const int width = CCompareWaveView::s_zoomWidth;
    EXPECT_TRUE(pane->ResizeMagnifier(WXK_RIGHT));
    EXPECT_EQ(CCompareWaveView::s_zoomWidth, width + 20);
    pane->MoveMagnifier(wxPoint(wave.x + wave.width / 2, wave.y + wave.height / 2));
    pane->Refresh();
    Settle();
    SaveScreenshot(dialog, "casemanager-compare-magnifier.png");
    pane->MoveMagnifier(wxPoint(2, 2)); // the label column
    EXPECT_TRUE(pane->MagnifierRect().IsEmpty());

    // Hide V1 by its label, then spread the eleven others evenly.
    pane->ToggleLead(6);
    EXPECT_FALSE(pane->IsLeadShown(6));
    EXPECT_TRUE(pane->IsLabelShown(6));
    pane->AverageArrangement();
    EXPECT_DOUBLE_EQ(pane->LeadPosition(0), 1.0 / 22);
    EXPECT_DOUBLE_EQ(pane->LeadPosition(7), 13.0 / 22);
    pane->SmartArrangement();
    EXPECT_EQ(pane->Arrangement(), 1);
    const int shown[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11};
    // Stacked in order: traces that just touch share a baseline height.
    for (size_t i = 1; i < std::size(shown); ++i)
        EXPECT_GE(pane->LeadPosition(shown[i]), pane->LeadPosition(shown[i - 1])) << shown[i];
    EXPECT_GT(pane->LeadPosition(11), pane->LeadPosition(0));
    pane->ShowAll();
    EXPECT_TRUE(pane->IsLeadShown(6));
    pane->MoveLead(3, 0.9);
    EXPECT_DOUBLE_EQ(pane->LeadPosition(3), 0.9);

    dialog->ToggleZoom();
    EXPECT_FALSE(CCompareWaveView::s_zoomOn);
    dialog->Hide();
    dialog->Destroy();
    Settle();
}

// Recordings shorter than the span: the magnifier near the end of the data
// reads nothing past the file and draws inside its rectangle.
TEST_F(CaseManagerWindowsTest, MagnifierAtTheEndOfAShortRecording)
{
    ASSERT_TRUE(MakeDirectoryPath(programDir + "Archive/" + Id(240)));
    ASSERT_TRUE(WriteFileAtomically(programDir + "Archive/" + Id(240) + "/ecg.kdx", std::string(2 * 12 * 333, '\x08')));
    std::vector<CASE_INFO> cases = FourCases();
    cases[0].CaseID = Id(240);
    auto* dialog = new CCompareCaseDlg(nullptr, cases, programDir + "Archive");
    dialog->SetSize(900, 600);
    dialog->Show();
    Settle();
    CCompareWaveView::s_zoomOn = true;
    CCompareWaveView::s_zoomFactor = 10;
    CCompareWaveView* pane = dialog->GetPanes()[0];
    const wxRect wave = pane->WaveArea();
    pane->MoveMagnifier(wxPoint(wave.GetRight() - 3, wave.GetBottom() - 3));
    pane->Refresh();
    pane->Update();
    Settle(5);
    EXPECT_FALSE(pane->MagnifierRect().IsEmpty());
    CCompareWaveView::s_zoomOn = false;
    CCompareWaveView::s_zoomFactor = 2;
    dialog->Hide();
    dialog->Destroy();
    Settle();
}

} // namespace

namespace {

// The list's column titles follow the language of the program: Chinese
// titles never show in English and the other way round.
TEST_F(CaseManagerWindowsTest, ColumnTitlesFollowTheLanguage)
{
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    for (const bool chinese : {true, false}) {
        ASSERT_GT(g_language.Load(chinese ? "Chinese" : "English"), 0);
        auto* window = new CCaseManage(nullptr, context);
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(window->GetList()->GetColumn(0, column));
        EXPECT_EQ(column.GetText().utf8_string(), g_language.GetString("IDS_LIST_ITEM0"));
        if (chinese) {
            window->Show();
            Settle();
            SaveScreenshot(window, "casemanager-main-chinese.png");
            window->Hide();
        }
        window->Destroy();
        Settle();
    }
}

} // namespace

#include "workstation/casestore/CaseArchive.h"
#include "workstation/core/tests/support/ScreenGrab.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>
#include <unistd.h>
#include <zip.h>

namespace {

// The dialogs this process shows, as the X server knows them.
std::map<Window, wxRect> ShownDialogs()
{
    std::map<Window, wxRect> shown;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return shown;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            unsigned long pid = 0;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data != nullptr) {
                if (format == 32 && items == 1)
                    pid = *reinterpret_cast<unsigned long*>(data);
                XFree(data);
            }
            XWindowAttributes attributes;
            if (pid == static_cast<unsigned long>(::getpid()) &&
                XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                shown[children[i]] = wxRect(attributes.x, attributes.y, attributes.width, attributes.height);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}

// Closes a window as its close button does.
void CloseShownWindow(Window window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XCloseDisplay(display);
}

// The restore's questions and boxes: a question is answered Yes, as the
// tester did; a box is let show, pictured and closed.
class RestoreBoxes : public wxModalDialogHook {
public:
    RestoreBoxes() { Register(); }
    int questions = 0;
    std::vector<std::string> texts;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<CQueryBox*>(dialog) != nullptr) {
            ++questions;
            return CQueryBox::kYes;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            texts.push_back(box->GetMessage().utf8_string());
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

std::string ArchiveOf(const std::string& folder, const std::string& name, const std::string& entry,
                      const std::string& data)
{
    const std::string zipPath = folder + "/" + name + ".zip";
    int code = 0;
    zip_t* zip = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(zip, nullptr);
    EXPECT_GE(zip_file_add(zip, entry.c_str(), zip_source_buffer(zip, data.data(), data.size(), 0), 0), 0);
    EXPECT_EQ(zip_close(zip), 0);
    CASE_INFO record;
    record.CaseID = Id(236);
    record.CaseName = "Zhang Wei";
    record.SampleFasion = std::string("10");
    uint8_t block[kBackupCaseBytes];
    PackCaseRecord(record, block);
    const std::string path = folder + "/" + name + ".ctb";
    CCaseBackup archive;
    EXPECT_TRUE(archive.Open(path, 0));
    tgBAKITEM info {kCaseInfoItem, 1, kBackupCaseBytes, block};
    std::string zipTarget = zipPath;
    tgBAKITEM files {kCaseFilesItem, 2, 0, zipTarget.data()};
    EXPECT_TRUE(archive.AddItem(info) && archive.AddItem(files));
    return path;
}

// The tester's restore: a lone "./ecg.kdx" of 100 bytes (not whole frames)
// replaced the 240,000-byte recording of a live case after the question
// "Overwrite?", and the box said only "Some archives were damaged or could
// not be restored. (1)"; an "ecg.kdx/" entry that carried the recording
// was passed over as a folder. Now nothing is asked, the case stays, and
// the box names each archive, the entry and the reason.
TEST_F(CaseManagerWindowsTest, RestoreNamesEachRefusedArchiveWithItsEntryAndReason)
{
    const std::string recording = programDir + "Archive/" + Id(236) + "/ecg.kdx";
    std::string before;
    ASSERT_EQ(ReadWholeFile(recording, before), FileReadResult::Ok);
    ASSERT_EQ(before.size(), 240000u);
    const std::string lone = ArchiveOf(folder.Path(), "lone", "./ecg.kdx", std::string(100, 'x'));
    const std::string folderEntry = ArchiveOf(folder.Path(), "folder", "ecg.kdx/", MakeRecording(1));

    auto* window = new CCaseManage(nullptr, context);
    window->Show();
    Settle();
    const std::map<Window, wxRect> manager = ShownDialogs();
    RestoreBoxes boxes;
    bool pictured = false;
    int seen = 0;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (const auto& [id, rect] : ShownDialogs()) {
            // A few looks after it is shown: drawn by then.
            if (manager.count(id) > 0 || pictured || ++seen < 5)
                continue;
            const wxImage picture = GrabScreenRect(rect);
            const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
            std::filesystem::create_directories(artifacts);
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                wxImage::AddHandler(new wxPNGHandler);
            EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(artifacts + "/casemanager-restore-refused.png"),
                                         wxBITMAP_TYPE_PNG));
            pictured = true;
            CloseShownWindow(id);
        }
    });
    look.Start(100);
    window->RestoreArchives({lone, folderEntry});
    EXPECT_TRUE(RunEventLoopUntil([&] { return !window->IsWorking() && pictured; }, 60000));
    RunEventLoopFor(300);
    look.Stop();

    EXPECT_EQ(boxes.questions, 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    const std::string& text = boxes.texts[0];
    EXPECT_NE(text.find("Some archives were damaged or could not be restored."), std::string::npos) << text;
    EXPECT_NE(text.find(lone + ": its recording ecg.kdx (100 bytes) is not whole frames of 12 leads (24 bytes "
                               "each)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(folderEntry + ": refused entry \"ecg.kdx/\" (a folder entry that carries data)"),
              std::string::npos)
        << text;
    std::string after;
    ASSERT_EQ(ReadWholeFile(recording, after), FileReadResult::Ok);
    EXPECT_EQ(after, before);
    window->Destroy();
    Settle();
}

} // namespace

namespace {

// Answers every box at once and keeps its title and text.
class BoxTitles : public wxModalDialogHook {
public:
    BoxTitles() { Register(); }
    std::vector<std::pair<std::string, std::string>> boxes;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            boxes.emplace_back(box->GetTitle().utf8_string(), box->GetMessage().utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

// The statistics' Export CSV tells where it wrote in a box with a title, as
// every other box of the case manager. What went wrong before: its boxes
// had an empty title bar.
TEST_F(CaseManagerWindowsTest, ExportCsvTellsItsResultInABoxWithATitle)
{
    context.exportFolder = folder.Path() + "/export";
    auto* window = new CCaseManage(nullptr, context);
    window->Show();
    Settle();
    window->ShowStatistic();
    auto* exportCsv = dynamic_cast<wxButton*>(window->FindWindow(2272));
    ASSERT_NE(exportCsv, nullptr);
    BoxTitles titles;
    wxCommandEvent click(wxEVT_BUTTON, exportCsv->GetId());
    click.SetEventObject(exportCsv);
    exportCsv->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(titles.boxes.size(), 1u);
    EXPECT_FALSE(titles.boxes[0].first.empty()) << "the box of \"" << titles.boxes[0].second << "\" has no title";
    EXPECT_NE(titles.boxes[0].second.find("exported"), std::string::npos) << titles.boxes[0].second;
    window->Hide();
    window->Destroy();
    Settle();
}

// Lets the next box shown draw, pictures it as build/test-artifacts/`name`
// and closes it. A box is a window shown after this began and smaller than
// the case manager, which may itself come up after.
class BoxPicture {
public:
    explicit BoxPicture(std::string name) : m_name(std::move(name)), m_before(ShownDialogs())
    {
        m_look.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (const auto& [id, rect] : ShownDialogs()) {
                // A few looks after it is shown: drawn by then.
                if (m_before.count(id) > 0 || taken || rect.width >= 900 || ++m_seen < 5)
                    continue;
                const wxImage picture = GrabScreenRect(rect);
                const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
                std::filesystem::create_directories(artifacts);
                if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                    wxImage::AddHandler(new wxPNGHandler);
                EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(artifacts + "/" + m_name), wxBITMAP_TYPE_PNG));
                taken = true;
                CloseShownWindow(id);
            }
        });
        m_look.Start(100);
    }
    ~BoxPicture() { m_look.Stop(); }
    bool taken = false;

private:
    std::string m_name;
    std::map<Window, wxRect> m_before;
    wxTimer m_look;
    int m_seen = 0;
};

// A case backup that failed ended with "Some cases could not be backed up.
// (0 / 1)" and nothing more. The box names each case with why: here the
// folder chosen is a file.
TEST_F(CaseManagerWindowsTest, BackupNamesEachCaseNotBackedUpWithWhy)
{
    const std::string notAFolder = folder.Path() + "/not-a-folder";
    ASSERT_TRUE(WriteFileAtomically(notAFolder, "x"));
    auto* window = new CCaseManage(nullptr, context);
    window->Show();
    Settle();
    RestoreBoxes boxes;
    BoxPicture picture("casemanager-backup-failed.png");
    window->BackupCases({Id(236), Id(237)}, notAFolder);
    EXPECT_TRUE(RunEventLoopUntil([&] { return !window->IsWorking() && picture.taken; }, 60000));
    RunEventLoopFor(300);
    ASSERT_EQ(boxes.texts.size(), 1u);
    const std::string& text = boxes.texts[0];
    EXPECT_NE(text.find("Some cases could not be backed up. (0 / 2)"), std::string::npos) << text;
    for (const int n : {236, 237})
        EXPECT_NE(text.find("\n" + Id(n) + ": no file can be made in " + notAFolder + ": " + std::strerror(ENOTDIR)),
                  std::string::npos)
            << text;
    window->Destroy();
    Settle();
}

// Database Management on a database whose counts lie (a bucket renamed
// within its mark) showed "Total 250 cases" and an empty page without a
// word. The window names the damage when it opens.
TEST_F(CaseManagerWindowsTest, ADamagedDatabaseIsToldWhenTheWindowOpens)
{
    ASSERT_TRUE(db.Execute("UPDATE CaseCounts SET Bucket = '009' WHERE Bucket = '000' AND CaseBeDelete = 0"));
    RestoreBoxes boxes;
    BoxPicture picture("casemanager-database-damaged.png");
    auto* window = new CCaseManage(nullptr, context);
    window->Show();
    EXPECT_TRUE(RunEventLoopUntil([&] { return picture.taken; }, 60000));
    RunEventLoopFor(300);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("The case database is damaged (the case counts (CaseCounts) count the cases under "
                                  "other case numbers or lead codes than the case table"),
              std::string::npos)
        << boxes.texts[0];
    EXPECT_EQ(window->DatabaseDamage().empty(), false);
    window->Destroy();
    Settle();
}

// Delete goes by the row chosen, which the list keeps through a sort by a
// column: the case shown in the row chosen after a sort is the one deleted,
// and no other.
TEST_F(CaseManagerWindowsTest, DeleteAfterASortDeletesTheCaseOfTheRowChosen)
{
    auto* window = new CCaseManage(nullptr, context);
    window->Show();
    Settle();
    CCaseListCtrl* list = window->GetCaseList();
    ASSERT_GT(list->GetItemCount(), 2);
    list->SortByColumn(1); // the names
    list->SortByColumn(1); // the other way
    const long chosen = 1;
    const std::string id = list->GetItemText(chosen, 0).utf8_string();
    ASSERT_TRUE(MakeDirectoryPath(programDir + "Archive/" + id));
    list->SetItemState(chosen, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    const auto deletedIds = [&] {
        std::vector<std::string> ids;
        CADORecordset rs(db);
        EXPECT_TRUE(rs.Open("SELECT CaseID FROM CaseManage NOT INDEXED WHERE CaseBeDelete = 1 ORDER BY CaseID"));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string row;
            rs.GetFieldValue("CaseID", row);
            ids.push_back(row);
        }
        return ids;
    };
    std::vector<std::string> expected = deletedIds();
    expected.push_back(id);
    std::sort(expected.begin(), expected.end());
    BoxTitles titles;
    window->DeleteSelected();
    ASSERT_EQ(titles.boxes.size(), 1u); // the question, answered OK
    EXPECT_NE(titles.boxes[0].second.find("Delete the selected cases?"), std::string::npos);
    EXPECT_EQ(deletedIds(), expected);
    EXPECT_FALSE(PathExists(programDir + "Archive/" + id));
    window->Hide();
    window->Destroy();
    Settle();
}
