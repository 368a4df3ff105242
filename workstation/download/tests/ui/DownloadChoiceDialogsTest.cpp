// The source question and the archive chooser of Case Download, and the
// overwrite answers that the download remembers.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>

#include <filesystem>

#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/ui/CQueryBox.h"
#include "workstation/core/CLanguage.h"
#include "workstation/download/ui/CCaseDownLoadDlg.h"
#include "workstation/download/ui/CFindUsbFile.h"
#include "workstation/download/ui/CSetDownInfo.h"

namespace fs = std::filesystem;

namespace {

void SaveScreenshot(wxWindow* window, const std::string& name)
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(folder);
    window->Show();
    window->Raise();
    for (int i = 0; i < 20; ++i) {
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
    window->Hide();
}

class DownloadChoiceDialogsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        m_savedDir = g_languageDir;
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        ASSERT_GT(g_language.Load(GetParam()), 0);
        settings = temp.Path() + "/Settings.ini";
    }
    void TearDown() override
    {
        g_languageDir = m_savedDir;
        g_language.Load("");
    }
    std::string Suffix() const { return std::string(GetParam()) == "Chinese" ? "chinese" : "english"; }

    TempFolder temp;
    std::string settings;
    std::string m_savedDir;
};

TEST_P(DownloadChoiceDialogsTest, SourceQuestionOffersAecgOnlyForTheUsbDisk)
{
    ASSERT_TRUE(WritePrivateProfileString("DOWNINFO", "DOWNTYPE", "0", settings));
    ASSERT_TRUE(WritePrivateProfileString("DOWNINFO", "DOWNDATA", "1", settings));
    CSetDownInfo dialog(nullptr, settings);
    EXPECT_TRUE(dialog.CartButton()->GetValue());
    EXPECT_FALSE(dialog.AecgButton()->IsEnabled()) << "a cart sends raw files only";
    EXPECT_EQ(dialog.Format(), 0) << "DAT is shown for a cart";
    SaveScreenshot(&dialog, "download-source-" + Suffix() + ".png");

    dialog.UsbButton()->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, dialog.UsbButton()->GetId());
    click.SetEventObject(dialog.UsbButton());
    dialog.UsbButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(dialog.AecgButton()->IsEnabled());
    ASSERT_TRUE(dialog.Confirm());
    EXPECT_EQ(dialog.Source(), 1);
    EXPECT_EQ(GetPrivateProfileInt("DOWNINFO", "DOWNTYPE", -1, settings), 1);
    EXPECT_EQ(GetPrivateProfileInt("DOWNINFO", "DOWNDATA", -1, settings), 0);
    EXPECT_EQ(GetPrivateProfileInt("DOWNINFO", "DOWNDEVICE", -1, settings), 0);

    // A stored value outside the choices reads as the first one.
    ASSERT_TRUE(WritePrivateProfileString("DOWNINFO", "DOWNTYPE", "7", settings));
    CSetDownInfo again(nullptr, settings);
    EXPECT_EQ(again.Source(), 0);
}

TEST_P(DownloadChoiceDialogsTest, ArchiveChooserTakesTheSelectedRow)
{
    const std::vector<std::string> rows = {"/media/F/ecg/patients.db", "/media/E/patients.db"};
    CFindUsbFile dialog(nullptr, rows);
    ASSERT_EQ(dialog.List()->GetItemCount(), 2);
    EXPECT_EQ(dialog.List()->GetItemText(0).utf8_string(), rows[0]);
    EXPECT_TRUE(dialog.Path().empty());
    dialog.List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    SaveScreenshot(&dialog, "download-archive-chooser-" + Suffix() + ".png");
    ASSERT_TRUE(dialog.TakeSelection());
    EXPECT_EQ(dialog.Path(), rows[1]);
}

INSTANTIATE_TEST_SUITE_P(Languages, DownloadChoiceDialogsTest, ::testing::Values("English", "Chinese"));

TEST(OverwriteAnswerTest, AllAnswersAreRememberedUntilTheNextDownload)
{
    struct Case {
        int box, answer, remembered;
    } cases[] = {
        {CQueryBox::kYes, 1, -2},  {CQueryBox::kNo, 0, -2},      {CQueryBox::kYesAll, 1, 1},
        {CQueryBox::kNoAll, 0, 0}, {CQueryBox::kCancel, -1, -1}, {wxID_CANCEL, -1, -1},
    };
    for (const Case& c : cases) {
        int remembered = -2;
        EXPECT_EQ(CCaseDownLoadDlg::OverwriteAnswer(c.box, remembered), c.answer) << c.box;
        EXPECT_EQ(remembered, c.remembered) << c.box;
    }
}

} // namespace
