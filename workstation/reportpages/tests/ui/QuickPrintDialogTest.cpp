// The Quick Print dialog: rows by the case's files, the request it builds,
// a file route run from it, and the preview window, with screenshots.

#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/PictureFile.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/tests/TwelveLeadCase.h"
#include "workstation/reportpages/ui/CQuickPrintDlg.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void SaveScreenshot(wxWindow* window, const std::string& name)
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(folder);
    window->Raise();
    window->Refresh();
    window->Update();
    for (int i = 0; i < 30; ++i) {
        wxTheApp->ProcessIdle();
        wxYield();
        wxMilliSleep(10);
    }
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(folder + "/" + name), wxBITMAP_TYPE_PNG);
}

} // namespace

TEST(QuickPrintDialog, RowsRequestFilesAndPreview)
{
    TempFolder folder("quickprintdlg");
    const std::string caseFolder = folder.File("0000007");
    WriteTwelveLeadCase(caseFolder);
    CQuickPrintDlg::Context context;
    context.qcase.caseFolder = caseFolder;
    context.qcase.info.CaseID = "0000007";
    context.qcase.info.CaseName = "Dialog Patient";
    context.qcase.info.SampleFasion = "10";
    context.settings.saveFolder = folder.File("reports");
    auto* dialog = new CQuickPrintDlg(nullptr, context);
    dialog->Show();

    // Only the 12-lead report has its data; its row starts ticked at 1 copy.
    EXPECT_TRUE(dialog->RowAvailable(0));
    for (int row = 1; row < kQuickPrintRows; ++row)
        EXPECT_FALSE(dialog->RowAvailable(row)) << row;
    QuickPrintRequest request = dialog->BuildRequest();
    EXPECT_EQ(request.copies[0], 1);
    EXPECT_EQ(request.Total(), 1);
    dialog->SetRowCopies(0, 2);
    dialog->SetRowCopies(4, 3); // unavailable rows cannot be ticked
    EXPECT_EQ(dialog->BuildRequest().copies[0], 2);
    EXPECT_EQ(dialog->BuildRequest().copies[6], 0);

    dialog->SetPrintMode(4); // PNG
    const std::string status = dialog->Run(dialog->PrintMode() + 1);
    EXPECT_NE(status.find("2 file(s)"), std::string::npos) << status;
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(context.settings.saveFolder)) {
        EXPECT_EQ(entry.path().extension(), ".png");
        EXPECT_NE(entry.path().filename().string().find("_0000007__ECG_"), std::string::npos);
        ++pictures;
    }
    EXPECT_EQ(pictures, 2);
    SaveScreenshot(dialog, "report-quickprint-dialog.png");

    std::vector<RgbImage> shown;
    dialog->m_showPreview = [&](const std::vector<RgbImage>& pages) { shown = pages; };
    dialog->Run(kQuickPreview);
    ASSERT_EQ(shown.size(), 1u); // a preview shows each report once
    // The page the preview window shows (a screen grab of the preview
    // window comes out empty under the virtual display).
    wxImage page(shown[0].width, shown[0].height, false);
    std::copy(shown[0].pixels.begin(), shown[0].pixels.end(), page.GetData());
    page.SaveFile(wxString::FromUTF8(std::string(PROGRAM_DIR) + "/../test-artifacts/report-quickprint-preview.png"),
                  wxBITMAP_TYPE_PNG);
    wxDialog* preview = MakeQuickPrintPreview(dialog, shown);
    EXPECT_GT(preview->GetChildren().size(), 0u);
    preview->Destroy();

    // Nothing ticked: nothing is made and nothing is said.
    dialog->SetRowCopies(0, 0);
    EXPECT_EQ(dialog->Run(kQuickPdf), "");
    dialog->Destroy();
}

// Quick Print wrote its files into the home folder without a word: the
// dialog shows the folder of a file route before anything is written, the
// user can pick another, and without any folder it asks first.
TEST(QuickPrintDialog, FilesGoWhereTheUserSees)
{
    TempFolder folder("quickprintfolder");
    const std::string caseFolder = folder.File("0000008");
    WriteTwelveLeadCase(caseFolder);
    CQuickPrintDlg::Context context;
    context.qcase.caseFolder = caseFolder;
    context.qcase.info.CaseID = "0000008";
    context.qcase.info.SampleFasion = "10";
    auto* dialog = new CQuickPrintDlg(nullptr, context); // no report folder set
    std::vector<std::string> asked;
    std::string answer;
    dialog->m_chooseFolder = [&](const std::string& start) {
        asked.push_back(start);
        return answer;
    };
    dialog->SetPrintMode(1); // PDF
    // Cancelled: nothing is written anywhere.
    EXPECT_EQ(dialog->Run(dialog->PrintMode() + 1), "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(dialog->SaveFolder().empty());

    answer = folder.File("chosen");
    const std::string status = dialog->Run(dialog->PrintMode() + 1);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(dialog->SaveFolder(), answer);
    EXPECT_NE(status.find(answer), std::string::npos) << status;
    EXPECT_EQ(std::distance(fs::directory_iterator(answer), fs::directory_iterator()), 1);
    // Once chosen, the folder is used without asking again.
    dialog->Run(dialog->PrintMode() + 1);
    EXPECT_EQ(asked.size(), 2u);
    dialog->Destroy();
}
