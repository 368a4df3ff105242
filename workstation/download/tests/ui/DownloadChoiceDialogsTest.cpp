// The source question and the archive chooser of Case Download, and the
// overwrite answers that the download remembers.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/renderer.h>

#include <filesystem>
#include <vector>

#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/ui/CQueryBox.h"
#include "workstation/core/CLanguage.h"
#include "workstation/download/ui/CCaseDownLoadDlg.h"
#include "workstation/download/ui/CFindUsbFile.h"
#include "workstation/download/ui/CSetDownInfo.h"
#include "workstation/core/tests/support/ScreenGrab.h"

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

// Every title of the case list shows whole in its header ("Statements" was
// cut to "Statemen"): the title, measured in the header's font, with the
// label's margins on both sides fits its column, and on the screen the
// title's ink is as wide as the measured title and ends inside the column.
TEST_P(DownloadChoiceDialogsTest, CaseListHeadersShowTheirTitlesWhole)
{
    CaseDownloadContext context;
    context.programDir = temp.Path() + "/";
    context.archiveDir = temp.Path() + "/Archive";
    context.mounts.mountsFile = temp.Path() + "/no-mounts";
    CCaseDownLoadDlg dialog(nullptr, context);
    auto* list = dynamic_cast<wxListCtrl*>(dialog.FindWindow(2161));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), 12);
    // The generic list draws its header in a child window of its own, its
    // labels with the generic renderer's margins.
    wxWindow* header = nullptr;
    for (wxWindow* child : list->GetChildren())
        if (child != list->GetMainWindowOfCompositeControl())
            header = child;
    ASSERT_NE(header, nullptr);
    const int margin = wxRendererNative::GetGeneric().GetHeaderButtonMargin(header);
    EXPECT_GT(margin, 0);
    std::vector<int> titleWidths;
    {
        wxClientDC dc(header);
        dc.SetFont(header->GetFont());
        const int unit = (list->GetClientSize().x - 17) / 13;
        for (int k = 0; k < 12; ++k) {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            ASSERT_TRUE(list->GetColumn(k, column));
            const wxString title = column.GetText();
            EXPECT_EQ(title.utf8_string(), g_language.GetString("IDS_TXT_DOWNLOADLIST" + std::to_string(k + 1)));
            titleWidths.push_back(dc.GetTextExtent(title).x);
            const int needed = titleWidths.back() + 2 * margin;
            EXPECT_LE(needed, list->GetColumnWidth(k)) << title;
            // A column whose title fits keeps its share of the list.
            const int share = (k == 0 || k == 3) ? 2 * unit : (k == 10 || k == 11) ? (3 * unit) / 2 : unit;
            if (needed <= share)
                EXPECT_EQ(list->GetColumnWidth(k), share) << title;
        }
    }
    // The dialog fits a 1024 x 768 screen.
    EXPECT_LE(dialog.GetSize().x, 1024);
    EXPECT_LE(dialog.GetSize().y, 768);

    dialog.Show();
    dialog.Raise();
    // Until the header's first title is on the screen: a busy machine may
    // take its time to map and draw the dialog.
    wxImage image;
    const auto ink = [&image](int x, int y) {
        return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 128;
    };
    const auto firstTitleDrawn = [&] {
        for (int x = 2; x < list->GetColumnWidth(0) - 2 && x < image.GetWidth(); ++x)
            for (int y = 1; y + 1 < image.GetHeight(); ++y)
                if (ink(x, y))
                    return true;
        return false;
    };
    for (int waited = 0; waited < 30000; waited += 100) {
        RunEventLoopFor(100);
        image = GrabScreenRect(header->GetScreenRect());
        if (image.IsOk() && firstTitleDrawn())
            break;
    }
    ASSERT_TRUE(image.IsOk());
    int left = 0;
    for (int k = 0; k < 12; ++k) {
        const int right = left + list->GetColumnWidth(k);
        if (right + 1 >= image.GetWidth())
            break; // beyond the visible part of the header
        // Text, not the column lines that run the header's height.
        int first = -1, last = -1;
        for (int x = left + 1; x < right; ++x) {
            int dark = 0;
            for (int y = 0; y < image.GetHeight(); ++y)
                dark += ink(x, y) ? 1 : 0;
            if (dark > 0 && dark < image.GetHeight() * 3 / 4) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        // A cut title runs into the column's edge; a shortened one is narrower
        // than measured (by more than its first and last glyphs' bearings).
        ASSERT_GE(first, 0) << "no title in column " << k;
        EXPECT_LT(last, right - 2) << "the title of column " << k << " runs into its edge";
        EXPECT_GE(last - first + 1, titleWidths[static_cast<size_t>(k)] - 6)
            << "the title of column " << k << " is cut";
        left = right;
    }
    SaveWindowPicture(&dialog, "download-case-list-" + Suffix() + ".png");
    dialog.Hide();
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
