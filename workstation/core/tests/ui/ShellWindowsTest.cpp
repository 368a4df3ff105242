// The generic windows of the workstation without the application around
// them: the drawing utilities, the picture holder and the lead-placement
// help.
#include "workstation/core/ui/CLeadHlpDlg.h"
#include "workstation/core/ui/CPictureImage.h"
#include "workstation/core/ui/DrawingUtils.h"

#include "platform/tests/TempFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/tests/support/TestLanguage.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace {

void EnsureImageHandlers()
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr)
        wxInitAllImageHandlers();
}

wxColour PixelAt(const wxBitmap& bitmap, int x, int y)
{
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// A picture of a given size written to a file; its size tells which file a
// window loaded.
void WritePicture(const std::string& path, int width)
{
    EnsureImageHandlers();
    wxImage image(width, 10);
    image.SetRGB(wxRect(0, 0, width, 10), 200, 30, 30);
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
}

} // namespace

class PlainView : public wxView {
public:
    void OnDraw(wxDC*) override {}

private:
    wxDECLARE_DYNAMIC_CLASS(PlainView);
};
wxIMPLEMENT_DYNAMIC_CLASS(PlainView, wxView);

TEST(DrawingUtils, GridPaperDrawsFineAndBoldLinesAndPutsThePenBack)
{
    wxBitmap bitmap(101, 41, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxPen callerPen(*wxBLUE, 3);
    dc.SetPen(callerPen);
    DrawGridPaper(dc, wxRect(0, 0, 100, 40));
    EXPECT_EQ(dc.GetPen(), callerPen);
    dc.SelectObject(wxNullBitmap);
    EXPECT_EQ(PixelAt(bitmap, 4, 10), wxColour(255, 224, 223));
    EXPECT_EQ(PixelAt(bitmap, 20, 10), wxColour(240, 143, 143));
    EXPECT_EQ(PixelAt(bitmap, 10, 20), wxColour(240, 143, 143)); // bold over fine
    EXPECT_EQ(PixelAt(bitmap, 2, 2), *wxWHITE);
}

TEST(DrawingUtils, DialPointerAndOutlines)
{
    wxBitmap bitmap(60, 60, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxRED_BRUSH);
    DrawDialPointer(dc, 30, 30, std::acos(-1.0) / 4, 5); // the tip toward the upper left
    EXPECT_EQ(dc.GetBrush().GetColour(), *wxRED);        // the caller's brush is back
    dc.SetPen(*wxGREEN_PEN);
    DrawRectOutline(dc, 2, 2, 12, 12);
    dc.SelectObject(wxNullBitmap);
    EXPECT_EQ(PixelAt(bitmap, 30, 30), *wxBLACK); // the filled circle
    EXPECT_EQ(PixelAt(bitmap, 24, 24), *wxBLACK); // inside the pointer, outside the circle
    EXPECT_EQ(PixelAt(bitmap, 36, 36), *wxWHITE);
    EXPECT_EQ(PixelAt(bitmap, 2, 7), wxColour(0, 255, 0));
    EXPECT_EQ(PixelAt(bitmap, 7, 7), *wxWHITE);
}

TEST(DrawingUtils, ChildRectAndViewOfClass)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "parent", wxDefaultPosition, wxSize(200, 100));
    auto* panel = new wxPanel(frame); // a frame's only child fills it; a panel's children keep their place
    auto* child = new wxButton(panel, 4711, "x", wxPoint(13, 17), wxSize(40, 20));
    frame->Show();
    wxRect rect;
    EXPECT_EQ(GetChildRectInParent(panel, 4711, rect), child);
    EXPECT_EQ(rect, wxRect(13, 17, 40, 20));
    EXPECT_EQ(GetChildRectInParent(panel, 4712, rect), nullptr);
    delete frame;

    auto* document = new wxDocument;
    auto* plain = new PlainView;
    plain->SetDocument(document);
    EXPECT_EQ(FindViewOfClass(document, wxCLASSINFO(wxView)), plain);
    EXPECT_EQ(FindViewOfClass(document, wxCLASSINFO(PlainView)), plain);
    EXPECT_EQ(FindViewOfClass(document, wxCLASSINFO(wxDocument)), nullptr);
    EXPECT_EQ(FindViewOfClass(nullptr, wxCLASSINFO(wxView)), nullptr);
    delete plain; // the document goes with its last view
}

TEST(PictureImage, MissingFileKeepsThePictureHeld)
{
    TempFolder folder;
    WritePicture(folder / "a.png", 30);
    TempFolder::WriteFile(folder / "broken.jpg", "not a picture");
    CPictureImage picture;
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_EQ(picture.GetSizeInPixels(), wxSize(0, 0));
    ASSERT_TRUE(picture.LoadFromFile(folder / "a.png"));
    EXPECT_FALSE(picture.LoadFromFile(folder / "missing.jpg"));
    EXPECT_FALSE(picture.LoadFromFile(folder / "broken.jpg"));
    EXPECT_FALSE(picture.LoadFromFile(""));
    EXPECT_EQ(picture.GetSizeInPixels(), wxSize(30, 10));
}

class LeadHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* names[] = {"wilson_help_12.jpg",   "wilson_help_15.jpg",   "wilson_help_18.jpg",
                               "frank_help.jpg",       "wilson_help_12_A.jpg", "wilson_help_15_A.jpg",
                               "wilson_help_18_A.jpg", "frank_help_A.jpg"};
        for (int i = 0; i < 8; ++i)
            WritePicture(m_folder / names[i], 10 + i); // width 10 + index tells the file
    }
    std::string ProgramDir() const { return m_folder.Path() + "/"; }

    TempFolder m_folder;
    TestLanguage m_language {m_folder,
                             "[STRING]\nIDS_LEAD_12=Twelve\nIDS_LEAD_15=Fifteen\nIDS_LEAD_18=Eighteen\n"
                             "IDS_LEAD_3=Frank\nIDS_LEADHLP_3=To Frank\nIDS_LEADHLP_12=To Wilson\nIDS_TXT_287=Exit\n"
                             "[IDD_LEADHLP_DLG]\nCAPTION=Leads Placement\nIDC0=Picture\nIDC1=&Start\nIDC2=&Cancel\n"
                             "IDC3=Frank Corrected Leads\nIDC4=12Leads\nIDC5=15Leads\nIDC6=18Leads\n"};
};

TEST_F(LeadHelpTest, PictureFollowsTheLeadStandardAndTheLeadCount)
{
    EXPECT_EQ(LeadHelpPictureName(1, 1), "wilson_help_15_A.jpg");
    EXPECT_EQ(LeadHelpPictureName(0, 3), "frank_help.jpg");
    EXPECT_EQ(LeadHelpPictureName(2, 0), "");

    CLeadHlpDlg dialog(nullptr, ProgramDir(), 1);
    dialog.m_showFrank = 0;
    dialog.m_leadChoice = 1;
    dialog.InitDialog();
    EXPECT_EQ(dialog.GetTitle(), "Fifteen");
    ASSERT_NE(dialog.CurrentPicture(), nullptr);
    EXPECT_EQ(dialog.CurrentPicture()->GetSizeInPixels().x, 15); // wilson_help_15_A.jpg
    EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsShown());
    // The test's pictures are tiny: the frame keeps its smallest size.
    EXPECT_GE(dialog.FindWindow(1313)->GetSize().x, CLeadHlpDlg::kWidth_px / 2);
}

TEST_F(LeadHelpTest, ViewerSwitchesBetweenWilsonAndFrank)
{
    CLeadHlpDlg dialog(nullptr, ProgramDir(), 0);
    dialog.m_showFrank = 0;
    dialog.m_leadChoice = 2;
    dialog.m_browseOnly = 1;
    dialog.InitDialog();
    EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsShown());
    EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetLabel(), "Exit");
    wxWindow* switchButton = dialog.FindWindow(202);
    ASSERT_NE(switchButton, nullptr);
    EXPECT_TRUE(switchButton->IsShown());
    EXPECT_EQ(switchButton->GetLabel(), "To Frank");
    EXPECT_EQ(dialog.CurrentPicture()->GetSizeInPixels().x, 12); // wilson_help_18.jpg

    dialog.OnSwitchLeads();
    EXPECT_EQ(dialog.GetTitle(), "Frank");
    EXPECT_EQ(dialog.CurrentPicture()->GetSizeInPixels().x, 13);
    EXPECT_FALSE(dialog.FindWindow(2304)->IsShown());
    EXPECT_EQ(switchButton->GetLabel(), "To Wilson");

    dialog.OnSwitchLeads();
    EXPECT_EQ(dialog.GetTitle(), "Eighteen");
    EXPECT_EQ(dialog.CurrentPicture()->GetSizeInPixels().x, 12);
    EXPECT_TRUE(dialog.FindWindow(2304)->IsShown());

    static_cast<wxRadioButton*>(dialog.FindWindow(2304))->SetValue(true);
    dialog.OnLeadChoice();
    EXPECT_EQ(dialog.m_leadChoice, 0);
    EXPECT_EQ(dialog.CurrentPicture()->GetSizeInPixels().x, 10);
}

// The 18-lead picture showed under the title "12 Wilson leads": the title
// names the lead count of each choice of the dialog's own, in any order.
TEST_F(LeadHelpTest, TheTitleNamesTheLeadCountChosen)
{
    CLeadHlpDlg dialog(nullptr, ProgramDir(), 0);
    dialog.m_showFrank = 0;
    dialog.m_leadChoice = 0;
    dialog.m_browseOnly = 1;
    dialog.InitDialog();
    // The language's caption of each lead count, and the width that tells
    // its picture file (10 + the file's index).
    const std::map<wxString, std::pair<wxString, int>> byLabel = {
        {"12Leads", {"Twelve", 10}}, {"15Leads", {"Fifteen", 11}}, {"18Leads", {"Eighteen", 12}}};
    std::vector<wxRadioButton*> radios;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* radio = dynamic_cast<wxRadioButton*>(child))
            radios.push_back(radio);
    ASSERT_EQ(radios.size(), 3u);
    for (auto it = radios.rbegin(); it != radios.rend(); ++it) {
        const auto expected = byLabel.find((*it)->GetLabel());
        ASSERT_NE(expected, byLabel.end()) << (*it)->GetLabel();
        (*it)->SetValue(true);
        dialog.OnLeadChoice();
        EXPECT_EQ(dialog.GetTitle(), expected->second.first) << (*it)->GetLabel();
        ASSERT_NE(dialog.CurrentPicture(), nullptr);
        EXPECT_EQ(dialog.CurrentPicture()->GetSizeInPixels().x, expected->second.second);
    }
}

// Enter did nothing in the picture before a recording: Start is the
// default button there; in the viewer, its close button.
TEST_F(LeadHelpTest, EnterStartsTheRecordingAndClosesTheViewer)
{
    for (int viewer : {0, 1}) {
        CLeadHlpDlg dialog(nullptr, ProgramDir(), 0);
        dialog.m_showFrank = 0;
        dialog.m_browseOnly = viewer;
        dialog.InitDialog();
        const wxWindow* expected = dialog.FindWindow(viewer ? wxID_CANCEL : wxID_OK);
        EXPECT_EQ(dialog.GetDefaultItem(), expected) << "viewer " << viewer;
        ASSERT_NE(expected, nullptr);
        EXPECT_TRUE(expected->IsShown());
    }
}

TEST_F(LeadHelpTest, MissingPictureLeavesTheFrameEmptyAndStartWorks)
{
    std::filesystem::remove(m_folder / "frank_help.jpg");
    CLeadHlpDlg dialog(nullptr, ProgramDir(), 0);
    dialog.m_showFrank = 1;
    dialog.InitDialog();
    EXPECT_EQ(dialog.CurrentPicture(), nullptr);
    EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsShown());
    EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
}

// A language with pictures of its own shows them; where one of them is
// missing, the common picture. The Chinese interface showed the common
// pictures, their instructions in English.
TEST(LeadHelpDialog, ShowsTheLanguagesOwnPictures)
{
    TempFolder folder;
    TestLanguage language(folder, "[STRING]\nIDS_LEADHLP_PICTURE=%s_cn.jpg\n");
    const struct {
        int standard;
        int showFrank;
        int leadChoice;
    } pictures[] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {1, 1, 0}};
    // The language's pictures 100 + n wide, the common ones 10 + n; the
    // language lacks its 18-lead AAMI picture.
    for (int n = 0; n < 8; ++n) {
        const std::string common = LeadHelpPictureName(n / 4, n % 4);
        WritePicture(folder / common, 10 + n);
        const std::string own = common.substr(0, common.size() - 4) + "_cn.jpg";
        EXPECT_EQ(LeadHelpPictureNameIn(common), own);
        if (n != 6)
            WritePicture(folder / own, 100 + n);
    }
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(LeadHelpPictureName(pictures[n].standard, n % 4));
        CLeadHlpDlg dialog(nullptr, folder.Path() + "/", pictures[n].standard);
        dialog.m_showFrank = pictures[n].showFrank;
        dialog.m_leadChoice = pictures[n].leadChoice;
        dialog.InitDialog();
        ASSERT_NE(dialog.CurrentPicture(), nullptr);
        EXPECT_EQ(dialog.CurrentPicture()->GetSizeInPixels().x, n == 6 ? 10 + n : 100 + n);
    }
    // A language that names no pictures of its own keeps the common ones.
    CLanguage none;
    EXPECT_EQ(LeadHelpPictureNameIn("frank_help.jpg", none), "frank_help.jpg");
}

// Each shown child of the window lies inside its client area and clear of
// every other shown child.
void ExpectNoOverlap(wxWindow* window, const char* when)
{
    const wxRect client(window->GetClientSize());
    std::vector<wxWindow*> shown;
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsShown() && !child->IsTopLevel())
            shown.push_back(child);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const wxRect rect = shown[i]->GetRect();
        EXPECT_TRUE(client.Contains(rect)) << when << ": " << shown[i]->GetLabel() << " lies outside";
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(rect.Intersects(shown[j]->GetRect()))
                << when << ": " << shown[i]->GetLabel() << " overlaps " << shown[j]->GetLabel();
    }
}

void Settle()
{
    for (int i = 0; i < 10; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
}

// The viewer with the shipped pictures and the Chinese texts. It used to
// be laid out in fixed pixels: "18Leads" lay over the Exit button, the
// picture was squeezed until its legend was 6 pixels high, and the lead
// choice stayed English.
TEST(LeadHelpDialog, ViewerLaysOutItsControlsAndShowsThePictureWhole)
{
    EnsureImageHandlers();
    const std::string savedDir = g_languageDir;
    g_languageDir = std::string(PROGRAM_DIR) + "/Language";
    ASSERT_GT(g_language.Load("Chinese"), 0);
    {
        CLeadHlpDlg dialog(nullptr, std::string(PROGRAM_DIR) + "/", 0);
        dialog.m_showFrank = 0;
        dialog.m_leadChoice = 2;
        dialog.m_browseOnly = 1;
        dialog.InitDialog();
        dialog.Show();
        Settle();
        EXPECT_EQ(dialog.FindWindow(2304)->GetLabel(), wxString::FromUTF8("12导联"));
        EXPECT_EQ(dialog.FindWindow(2306)->GetLabel(), wxString::FromUTF8("18导联"));
        EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetLabel(), wxString::FromUTF8("退出"));
        ExpectNoOverlap(&dialog, "Wilson");
        // The 800 x 560 pictures fit the 1280 x 1024 test screen whole.
        ASSERT_NE(dialog.CurrentPicture(), nullptr);
        const wxSize picture = dialog.CurrentPicture()->GetSizeInPixels();
        const wxSize frame = dialog.FindWindow(1313)->GetClientSize();
        EXPECT_GE(frame.x, picture.x);
        EXPECT_GE(frame.y, picture.y);

        wxBitmap shot(dialog.GetSize());
        {
            wxScreenDC screen;
            wxMemoryDC memory(shot);
            const wxRect rect = dialog.GetScreenRect();
            memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        }
        const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(shot.ConvertToImage().SaveFile(folder + "/leads-placement.png", wxBITMAP_TYPE_PNG));

        dialog.OnSwitchLeads();
        Settle();
        ExpectNoOverlap(&dialog, "Frank");
        dialog.OnSwitchLeads();
        Settle();
        ExpectNoOverlap(&dialog, "Wilson again");
        dialog.Hide();
    }
    g_languageDir = savedDir;
    g_language.Load("");
}
