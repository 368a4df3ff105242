/*
 * Lays out a tree of terms above a row of buttons and hands the ticked terms to a receiver as a
 * user message. SetReceiver names the receiver before the dialog is shown; OnOK then reads the
 * tree, sends the text and resets the tree. OnOK does not hide the dialog, so more terms can
 * follow, while Close and the title bar hide it and keep the object for the next use.
 */
#include "workstation/report/ui/CSelWord.h"

#include "workstation/controls/ui/CWordTreeCtr.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/core/ui/UserMessageEvent.h"
#include "workstation/report/TermSelection.h"

#include <wx/button.h>
#include <wx/fontdlg.h>

#include <cmath>

CSelWord::CSelWord(wxWindow* parent) : CResizableDialog(parent, wxID_ANY, "Terms", wxSize(420, 480))
{
    m_captionHeight = 10;
    m_tree = new CWordTreeCtr(this, IDC_WORD_TREE);
    m_btnOK = new wxButton(this, wxID_OK, "OK");
    m_btnCancel = new wxButton(this, wxID_CANCEL, "Cancel");
    m_btnSave = new wxButton(this, IDC_SAVE, "Save");
    m_btnClose = new wxButton(this, IDC_CLOSE, "Close");
    m_btnExport = new wxButton(this, IDC_EXPORT_ORDER, "Export");
    m_btnFont = new wxButton(this, IDC_FONT, "Font");
    m_btnCancel->Hide();
    m_btnExport->Hide();
    // The handler does not skip its event, so wxDialog's own answer to wxID_OK, which would end
    // the dialog, does not run.
    m_btnOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    m_btnCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelSelection(); });
    m_btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
    m_btnSave->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_tree->SaveWordFile(); });
    m_btnFont->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseTermTreeFont(this, m_tree); });
    // Sizes that arrive before OnInitDialog sets m_bInit are not arranged here, as it calls
    // Arrange itself.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (m_bInit)
            Arrange();
    });
    // Closing from the title bar hides the dialog as Close does.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
}

bool CSelWord::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    ShowCloseButton(false);
    ShowMaximizeButton(false);
    ShowMinimizeButton(false);
    SetWhiteBackground(false);
    TranslateTexts();
    Arrange();
    m_bInit = true;
    return true;
}

void CSelWord::TranslateTexts()
{
    TranslateDialog(this, "IDD_DLG_WORDS");
}

void CSelWord::Arrange()
{
    const wxSize client = GetClientSize();
    const wxSize button = m_btnSave->GetBestSize();
    // In a client 480 high with buttons of 30 the tree gets 480 - 10 - 90 = 380 pixels; the
    // maximum keeps a very low window from giving a negative height.
    m_tree->SetSize(0, 10, client.x, std::max(0, client.y - 10 - 3 * button.y));
    // Save, Font, OK centred in a row whose bottom lies 15 pixels above the
    // client's; Close beside them.
    const int gap = 8;
    // With buttons 80 wide the row takes 344 pixels, so in a client 420 wide it starts at x = 38.
    const int row = 4 * button.x + 3 * gap;
    int x = (client.x - row) / 2;
    const int y = client.y - 15 - button.y;
    for (wxButton* b : {m_btnSave, m_btnFont, m_btnOK, m_btnClose}) {
        b->SetSize(x, y, button.x, button.y);
        x += button.x + gap;
    }
    m_btnCancel->SetSize(0, y, button.x, button.y);
    m_btnExport->SetSize(0, y, button.x, button.y);
}

void CSelWord::LoadWordTree(const std::string& path, int expandMode, int orderMode)
{
    m_tree->LoadWordFile(path, expandMode, orderMode);
}

void CSelWord::SetReceiver(wxEvtHandler* receiver)
{
    // A call while the dialog is shown is ignored without a report; Receiver() tells who holds it.
    if (!IsShown())
        m_receiver = receiver;
}

void CSelWord::OnOK()
{
    const std::string text = m_tree->GetSelectedText();
    // The message carries the address of a local string, so the receiver must copy the text and
    // not keep the pointer.
    if (m_receiver && !text.empty())
        SendUserMessage(m_receiver, WM_TERM_SELECTED, reinterpret_cast<std::intptr_t>(&text), 0);
    m_tree->ResetTree();
}

void CSelWord::OnCancelSelection()
{
    m_tree->ResetTree();
}

void CSelWord::OnClose()
{
    Hide();
}

void ChooseTermTreeFont(wxWindow* parent, CWordTreeCtr* tree)
{
    wxFontData data;
    data.SetInitialFont(tree->GetFont());
    // Red lies in the lowest byte: red 255, green 128, blue 0 is 0x0080FF.
    const uint32_t c = tree->GetTreeTextColour();
    data.SetColour(wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    data.EnableEffects(true);
    wxFontDialog dialog(parent, data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxFontData& chosen = dialog.GetFontData();
    const wxFont font = chosen.GetChosenFont();
    const wxColour colour = chosen.GetColour();
    tree->SetTreeTextColour(static_cast<uint32_t>(colour.Red()) | (static_cast<uint32_t>(colour.Green()) << 8) |
                            (static_cast<uint32_t>(colour.Blue()) << 16));
    // Starting from the present record keeps the fields not set here. Heights are stored negative:
    // 12 points give 12 * 96 / 72 = 16, so -16.
    PhraseFont record = tree->GetTreeFont();
    // Logical height of the chosen size on a 96-dpi screen, as the file keeps it.
    record.nHeight = -static_cast<int32_t>(std::lround(font.GetFractionalPointSize() * 96 / 72));
    record.nWeight = font.GetNumericWeight();
    record.bItalic = font.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
    record.bUnderline = font.GetUnderlined() ? 1 : 0;
    record.cStrikeOut = font.GetStrikethrough() ? 1 : 0;
    record.cFaceName = font.GetFaceName().utf8_string();
    tree->SetTreeFont(record);
}
