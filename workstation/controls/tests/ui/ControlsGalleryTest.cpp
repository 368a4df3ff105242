// One dialog holding every control of the workstation, as the windows that
// use them will, saved to build/test-artifacts/controls.png to be looked at.
#include "workstation/controls/ui/CColorPicker.h"
#include "workstation/controls/ui/CComboGridCtrl.h"
#include "workstation/controls/ui/CCtrlEx.h"
#include "workstation/controls/ui/CDirectoryPicker.h"
#include "workstation/controls/ui/CDlgLoding.h"
#include "workstation/controls/ui/CFileNameEdit.h"
#include "workstation/controls/ui/CGlossaryCombo.h"
#include "workstation/controls/ui/CMyTabCtrl.h"
#include "workstation/controls/ui/CResizableDialog.h"
#include "workstation/controls/ui/CSkinHeadCtrl.h"
#include "workstation/controls/ui/CSplitterWndEx.h"
#include "workstation/controls/ui/CTransParentButton.h"
#include "workstation/controls/ui/CWordTreeCtr.h"
#include "workstation/controls/ui/CXPButton.h"
#include "workstation/controls/ui/ClistCtrlEx.h"

#include "platform/tests/TempFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/CPictureImage.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// The test body holds the thread, so windows are painted only while events are handled here.
// Twenty rounds with a 20 ms pause give at least 400 ms for painting that needs several passes.
void Settle()
{
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Copies from the screen and not from one window, so other windows lying over the rectangle are in
// the picture. rect is in screen coordinates.
wxImage SaveScreenshot(const wxRect& rect, const std::string& path)
{
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        // The block ends before the conversion because a bitmap must not be used elsewhere while a
        // memory DC still has it selected.
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    wxImage image = bitmap.ConvertToImage();
    image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    return image;
}

// Draws a triangle on magenta and then makes magenta the mask colour, which leaves the
// surroundings transparent. The icon colour itself must therefore not be pure magenta.
wxBitmap PlayIcon(const wxColour& colour)
{
    wxBitmap bitmap(24, 24, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        const wxPoint triangle[3] = {{6, 4}, {20, 12}, {6, 20}};
        dc.DrawPolygon(3, triangle);
    }
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(255, 0, 255);
    return wxBitmap(image);
}

wxStaticText* Label(wxWindow* parent, const char* text)
{
    // The parent window owns the label and deletes it, so callers only have to place it in a
    // sizer.
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    label->SetFont(label->GetFont().Bold());
    return label;
}

} // namespace

TEST(ControlsGallery, EveryControlInOneDialog)
{
    // The handlers may already be there from another test in the same program; the PNG one stands
    // for the set, and saving the picture needs it.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxInitAllImageHandlers();
    TempFolder folder;
    const std::string program = folder.Path() + "/";
    // The language file supplies the name terms.sys. CGlossaryCombo is given only the folder, so
    // the term file written below has to carry the same name.
    TempFolder::WriteFile(folder / "Test.ini", "[STRING]\nIDS_FILE_SYS=terms.sys\n");
    // The language folder is global and shared with other tests, so it is put back at the end.
    const std::string savedDir = g_languageDir;
    g_languageDir = folder.Path();
    // Load comes after the folder is set and before any control is made that may ask for a text.
    g_language.Load("Test");
    TempFolder::WriteFile(program + "terms.sys",
                          "Sinus rhythm|Times:|12\r\nLeft axis deviation|Times:|4\r\nST depression|Times:|2\r\n");
    TempFolder::WriteFile(
        program + "phrases.xml",
        "<WORD><STYLE><Color>8388608</Color></STYLE><Data>"
        "<Item val='Rhythm' mod='0'><Item val='Sinus rhythm'/><Item val='Atrial fibrillation'/></Item>"
        "<Item val='Conduction'><Item val='First-degree AV block'/><Item val='RBBB'/></Item>"
        "<Item val='Normal ECG'/></Data></WORD>");

    // Made with new because wxWidgets deletes a top-level window itself after Destroy.
    auto* dialog = new CResizableDialog(nullptr, wxID_ANY, "Workstation controls", wxSize(1000, 720));
    // The 24 pixel spacers at the top of the three columns match this height and keep the first
    // labels clear of the caption.
    dialog->m_captionHeight = 24;
    // The picture is taken from the screen, so the dialog has to lie on it.
    dialog->SetPosition(wxPoint(20, 20));
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* middle = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    left->AddSpacer(24);

    // Fields.
    auto* fields = new wxFlexGridSizer(2, 6, 8);
    fields->Add(new wxStaticText(dialog, wxID_ANY, "Age (1 ~ 150)"), 0, wxALIGN_CENTER_VERTICAL);
    auto* age = new CCtrlEx(dialog, wxID_ANY, "63");
    // The upper limit comes first, as in NumberRange.
    age->SetRange(150, 1);
    fields->Add(age, 1, wxEXPAND);
    fields->Add(new wxStaticText(dialog, wxID_ANY, "Filter name"), 0, wxALIGN_CENTER_VERTICAL);
    auto* name = new CFileNameEdit(dialog, wxID_ANY);
    // Both / and : are forbidden in file names, so the picture shows what the field makes of a
    // value set by code.
    name->SetValue("Chest pain/2026:May");
    fields->Add(name, 1, wxEXPAND);
    fields->Add(new wxStaticText(dialog, wxID_ANY, "Live-wave colour"), 0, wxALIGN_CENTER_VERTICAL);
    auto* picker = new CColorPicker(dialog, wxID_ANY);
    picker->SetColor(MakeColourRef(0, 128, 0));
    fields->Add(picker);
    fields->Add(new wxStaticText(dialog, wxID_ANY, "Terms"), 0, wxALIGN_CENTER_VERTICAL);
    auto* terms = new CGlossaryCombo(dialog, wxID_ANY, program, wxDefaultPosition, wxSize(200, -1));
    // The terms have to be loaded before the first can be selected.
    terms->LoadGlossary();
    terms->SetSelection(0);
    fields->Add(terms, 1, wxEXPAND);
    // Without a growing column the fields would keep their smallest width, whatever their wxEXPAND
    // says.
    fields->AddGrowableCol(1);
    left->Add(Label(dialog, "Fields"), 0, wxBOTTOM, 4);
    left->Add(fields, 0, wxEXPAND | wxBOTTOM, 10);

    auto* buttonsRow = new wxBoxSizer(wxHORIZONTAL);
    auto* editTerms = new wxButton(dialog, wxID_ANY, "Edit terms...");
    // Runs only on a click, which the test does not make; ShowModal would hold the test until
    // someone closed the editor. program is copied into the handler, which stays bound after this
    // statement.
    editTerms->Bind(wxEVT_BUTTON, [dialog, program](wxCommandEvent&) {
        CEditTermDlg editor(dialog, program);
        editor.ShowModal();
    });
    auto* browse = new wxButton(dialog, wxID_ANY, "Folder...");
    browse->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {
        CDirectoryPicker chooser("Backup folder");
        chooser.Browse();
    });
    buttonsRow->Add(editTerms, 0, wxRIGHT, 6);
    buttonsRow->Add(browse);
    left->Add(buttonsRow, 0, wxBOTTOM, 10);

    // Phrase tree.
    left->Add(Label(dialog, "Phrases"), 0, wxBOTTOM, 4);
    auto* tree = new CWordTreeCtr(dialog, wxID_ANY, wxDefaultPosition, wxSize(300, 200));
    tree->LoadWordFile(program + "phrases.xml", 1, 0);
    // wxTreeCtrl keeps its place among the children in the cookie, so each level walked gets one
    // of its own.
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
    wxTreeItemIdValue inner;
    // By the order of the file this is "Sinus rhythm" under "Rhythm", and the next tick is "Normal
    // ECG", so one nested and one top-level entry appear ticked.
    tree->ToggleTick(tree->GetFirstChild(first, inner));
    tree->ToggleTick(tree->GetLastChild(tree->GetRootItem()));
    left->Add(tree, 1, wxEXPAND | wxBOTTOM, 10);

    // Buttons.
    left->Add(Label(dialog, "Buttons"), 0, wxBOTTOM, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* play = new CTransParentButton(dialog, wxID_ANY, "Play", wxDefaultPosition, wxSize(70, 60));
    play->SetIcons(PlayIcon(wxColour(0, 0, 160)), PlayIcon(wxColour(0, 120, 255)));
    play->SetAlign(1);
    auto* hovered = new CTransParentButton(dialog, wxID_ANY, "Loop", wxDefaultPosition, wxSize(70, 60));
    hovered->SetIcons(PlayIcon(wxColour(0, 0, 160)), PlayIcon(wxColour(0, 120, 255)));
    hovered->SetAlign(1);
    // Called directly because no real pointer is over the button; it puts the highlighted look
    // next to the plain one. The same is done for the Browse button below.
    hovered->OnEnter();
    auto* import = new CXPButton(dialog, wxID_ANY, "Import", wxDefaultPosition, wxSize(90, 30));
    auto* hot = new CXPButton(dialog, wxID_ANY, "Browse", wxDefaultPosition, wxSize(90, 30));
    hot->OnEnter();
    auto* off = new CXPButton(dialog, wxID_ANY, "Cancel", wxDefaultPosition, wxSize(90, 30));
    off->Disable();
    // The element type is spelled out because the buttons are of different classes and no common
    // type could be deduced from the list.
    for (wxWindow* button : std::initializer_list<wxWindow*> {play, hovered, import, hot, off})
        buttons->Add(button, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 6);
    left->Add(buttons, 0, wxBOTTOM, 10);

    // Value list under the skinned header.
    middle->AddSpacer(24);
    middle->Add(Label(dialog, "Values"), 0, wxBOTTOM, 4);
    // The header is a window of its own above a list created without one. Its widths of 110, 80
    // and 70 must be repeated in the list's columns, or titles and values would not line up.
    auto* header = new CSkinHeadCtrl(dialog);
    header->SetColumns({{"Item", 110}, {"Value", 80}, {"Unit", 70}});
    // The arrow stands over the Value column, while the rows below are put in unsorted.
    header->SetSortArrow(1, true);
    middle->Add(header, 0, wxEXPAND);
    auto* list = new ClistCtrlEx(dialog, wxID_ANY, wxDefaultPosition, wxSize(260, 150),
                                 wxLC_REPORT | wxLC_EDIT_LABELS | wxLC_NO_HEADER);
    list->AppendColumn("Item", wxLIST_FORMAT_LEFT, 110);
    list->AppendColumn("Value", wxLIST_FORMAT_RIGHT, 80);
    list->AppendColumn("Unit", wxLIST_FORMAT_LEFT, 70);
    const char* rows[][3] = {{"HR", "72", "bpm"}, {"PR", "212", "ms"}, {"QRS", "96", "ms"}, {"QTc", "468", "ms"}};
    for (int i = 0; i < 4; ++i) {
        // The row has to exist before its other two cells can be given text.
        list->InsertRow(i, rows[i][0]);
        list->SetCellText(i, 1, rows[i][1]);
        list->SetCellText(i, 2, rows[i][2]);
    }
    // Row and column pick the cell, so only the values of PR and QTc are set red, not their whole
    // rows.
    list->SetItemColor(1, 1, MakeColourRef(220, 0, 0), true);
    list->SetItemColor(3, 1, MakeColourRef(220, 0, 0), true);
    middle->Add(list, 0, wxEXPAND | wxBOTTOM, 10);

    // Tabs with caption pages.
    middle->Add(Label(dialog, "Pages"), 0, wxBOTTOM, 4);
    auto* tabs = new CMyTabCtrl(dialog, wxID_ANY, wxDefaultPosition, wxSize(260, 110));
    auto* patient = new CPropertyPagePro(tabs, 137, "Patient");
    new wxStaticText(patient, wxID_ANY, "Name, sex, age ...", wxPoint(10, 10));
    patient->AddTo(tabs, true);
    (new CPropertyPagePro(tabs, 138, "Further information"))->AddTo(tabs);
    middle->Add(tabs, 0, wxEXPAND | wxBOTTOM, 10);

    // Splitter: a wave pane and an empty view of size 0.
    middle->Add(Label(dialog, "Splitter"), 0, wxBOTTOM, 4);
    auto* splitter = new CSplitterWndEx(dialog, wxID_ANY, wxDefaultPosition, wxSize(260, 80));
    auto* wave = new wxPanel(splitter);
    // wxAutoBufferedPaintDC needs this style: the handler paints the whole area and no separate
    // erase may come before it.
    wave->SetBackgroundStyle(wxBG_STYLE_PAINT);
    wave->Bind(wxEVT_PAINT, [wave](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(wave);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(wxColour(0, 255, 0), 2));
        const wxSize size = wave->GetClientSize();
        int lastX = 0, lastY = size.y / 2;
        for (int x = 0; x < size.x; x += 4) {
            const int phase = x % 60;
            // The pattern repeats every 60 pixels, and steps of 4 land exactly on 20 and 24. For a
            // height of 80 the line runs at 40, jumps to 40 - 26 = 14 at phase 20 and dips to 40 +
            // 10 = 50 at phase 24.
            const int y = size.y / 2 - (phase == 20 ? size.y / 3 : phase == 24 ? -size.y / 8 : 0);
            dc.DrawLine(lastX, lastY, x, y);
            lastX = x;
            lastY = y;
        }
    });
    auto* empty = new CEmptyView(splitter);
    // The split at 80 equals the splitter's own height, so the wave pane gets the room and the
    // empty view is left with next to nothing.
    splitter->SplitHorizontally(wave, empty, 80);
    middle->Add(splitter, 0, wxEXPAND | wxBOTTOM, 10);

    // Statistics grid and picture.
    right->AddSpacer(24);
    right->Add(Label(dialog, "Statistics"), 0, wxBOTTOM, 4);
    auto* grid = new CComboGridCtrl(dialog, wxID_ANY, wxDefaultPosition, wxSize(300, 130));
    // The cells must exist before labels, values or colours can be set.
    grid->CreateGrid(4, 3);
    grid->SetRowLabelSize(0);
    grid->SetColLabelValue(0, "Month");
    grid->SetColLabelValue(1, "Cases");
    grid->SetColLabelValue(2, "Abnormal");
    // The last row is typed in, not calculated: 118 + 97 + 131 = 346 and 31 + 22 + 40 = 93. A
    // changed month needs a changed total.
    const char* stats[][3] = {
        {"January", "118", "31"}, {"February", "97", "22"}, {"March", "131", "40"}, {"Total", "346", "93"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            grid->SetCellValue(r, c, stats[r][c]);
    grid->SetCellBackgroundColour(3, 0, wxColour(230, 240, 255));
    // Comes after the values because the widths are measured from the text in the cells.
    grid->AutoSizeColumns();
    right->Add(grid, 0, wxEXPAND | wxBOTTOM, 10);

    right->Add(Label(dialog, "Picture"), 0, wxBOTTOM, 4);
    auto* pictureHolder = new wxPanel(dialog, wxID_ANY, wxDefaultPosition, wxSize(300, 170), wxBORDER_SIMPLE);
    // The paint handler holds a share of the picture, so it lives as long as the handler that
    // draws it and not just as long as this variable.
    auto picture = std::make_shared<CPictureImage>();
    picture->LoadFromFile(std::string(SOURCE_ROOT_DIR) + "/resources/MainPic.jpg");
    pictureHolder->SetBackgroundStyle(wxBG_STYLE_PAINT);
    pictureHolder->Bind(wxEVT_PAINT, [pictureHolder, picture](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(pictureHolder);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        picture->Render(dc, wxRect(pictureHolder->GetClientSize()));
    });
    right->Add(pictureHolder, 0, wxEXPAND | wxBOTTOM, 10);
    right->Add(Label(dialog, "Wait dialog (below) and palette (left)"), 0, wxBOTTOM, 4);

    // Only the left column has a proportion, so it takes up spare width while the other two keep
    // what their controls ask for.
    columns->Add(left, 1, wxEXPAND | wxALL, 10);
    columns->Add(middle, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    columns->Add(right, 0, wxEXPAND | wxALL, 10);
    dialog->SetSizer(columns);
    dialog->Layout();
    dialog->InitDialog();
    dialog->Show();
    // The dialog has to be placed and laid out for real before the screen position of the picture
    // panel is read below.
    Settle();

    // The wait dialog and the palette are windows of their own, placed
    // over the gallery so that the picture shows them too.
    WaitJobServices none;
    // No services are set, as the dialog is here only to be seen. Show is used instead of
    // ShowModal so that the test can go on to take the picture.
    auto* wait = new CDlgLoding(kWaitJobCaseIdPrefix, "", "", dialog, none, "");
    wait->Show();
    // The wait dialog is a top-level window, so it is placed in screen coordinates and not
    // relative to the gallery.
    const wxRect holder = pictureHolder->GetScreenRect();
    wait->SetSize(holder.x + 80, holder.GetBottom() + 40, CDlgLoding::kSize_px, CDlgLoding::kSize_px);
    picker->OpenPalette();
    // There may be no palette to point at. On the grid of PaletteHitTest (45, 55) is column 4 of
    // row 5, in the middle of a cell and off the lines, so a colour can be highlighted.
    if (CColorPalette* palette = picker->GetPalette())
        palette->OnPointerMove(wxPoint(45, 55));
    // Both new windows have to be painted before the screen is copied.
    Settle();

    const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
    // Saving an image does not create missing folders, so they are made first; folders already
    // there are no error.
    std::filesystem::create_directories(artifacts);
    const wxImage shot = SaveScreenshot(dialog->GetScreenRect(), artifacts + "/controls.png");
    EXPECT_TRUE(shot.IsOk());
    EXPECT_TRUE(std::filesystem::exists(artifacts + "/controls.png"));

    // The picking is ended while the picker still exists, as destroying the dialog takes the
    // picker with it.
    picker->PaletteDone(0, false);
    wait->Destroy();
    dialog->Destroy();
    // Destroy may put off the real deletion until events are handled. Settling here lets the
    // windows go while the temporary folder and the language texts are still in place.
    Settle();
    g_languageDir = savedDir;
    // The texts of the test language are replaced as well, since putting the folder back does not
    // touch what was already loaded.
    g_language.Load("");
}
