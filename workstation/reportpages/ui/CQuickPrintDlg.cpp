/*
 * Builds the Quick Print dialog and turns its ticked rows into print runs. The constructor lays
 * out a tick box and a copies field per row, and Run collects them with BuildRequest, asks
 * whatever the chosen route needs, calls RunQuickPrint and composes the status text from the
 * outcome. Availability of each row is read once at construction and gates both the controls and
 * the request. The save folder lives in m_context.settings and is kept from run to run. Questions,
 * the preview and the folder chooser go through replaceable function members, so Run can be driven
 * without a user.
 */
#include "workstation/reportpages/ui/CQuickPrintDlg.h"

#include "workstation/core/TypedFolder.h"
#include "workstation/core/ui/Choosers.h"
#include "workstation/core/ui/DrawingUtils.h"
#include "workstation/core/ui/WindowPlacement.h"
#include "workstation/report/ui/PrinterPick.h"

#include <algorithm>
#include <vector>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

struct RowText {
    const char* key;
    const char* english;
};
// The position in this table is the row number used throughout: it indexes the tick boxes, the
// copies fields, the availability flags and the copies array given to the request. Reordering
// entries changes which report a row prints, and row 7 is singled out by number in the
// constructor.
const RowText kRows[kQuickPrintRows] = {
    {"IDS_TXT_289", "ECG"}, {"IDS_TXT_290", "FCG"},  {"IDS_TXT_291", "HFECG"}, {"IDS_TXT_292", "QTD"},
    {"IDS_TXT_293", "HRV"}, {"IDS_TXT_294", "STLE"}, {"IDS_TXT_371", "HRT"},   {"IDS_TXT_372", "TWA"},
    {"IDS_TXT_295", "VLP"}, {"IDS_TXT_296", "VCG"},  {"IDS_TXT_297", "TVCG"},  {"IDS_TXT_373", "PMECG"},
};

// FromUTF8 yields an empty string for bytes that are not valid UTF-8, so a badly encoded text
// shows as blank.
wxString U(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// The page must hold exactly width * height * 3 bytes in RGB order, the layout of wxImage's own
// buffer; a 2 x 1 page has 6. The buffer is created uncleared because the copy overwrites all of
// it.
wxImage ToImage(const RgbImage& page)
{
    wxImage image(page.width, page.height, false);
    std::copy(page.pixels.begin(), page.pixels.end(), image.GetData());
    return image;
}

} // namespace

CQuickPrintDlg::CQuickPrintDlg(wxWindow* parent, Context context)
    : wxDialog(parent, wxID_ANY, wxString()), m_context(std::move(context))
{
    SetTitle(U(Text("IDS_TXT_374", "Quick Print")));
    m_leads = QuickPrintLeadCount(m_context.qcase.info.SampleFasion);
    // This has to come before the rows are built, since each tick box is enabled from these flags.
    QuickPrintAvailableRows(m_context.qcase.caseFolder, m_bAvailable);

    auto* top = new wxBoxSizer(wxVERTICAL);
    // The print items in one column, or in two on a screen too low for one
    // (940x630 hid Preview, Print and Close below its edge).
    wxFlexGridSizer* grids[2] = {new wxFlexGridSizer(2, 4, 12), new wxFlexGridSizer(2, 4, 12)};
    wxStaticText* headings[2][2];
    for (int column = 0; column < 2; ++column) {
        headings[column][0] = new wxStaticText(this, wxID_ANY, U(Text("IDS_TXT_QP_ITEM", "Print Item")));
        headings[column][1] = new wxStaticText(this, wxID_ANY, U(Text("IDS_TXT_QP_PAGES", "Pages")));
        grids[column]->Add(headings[column][0]);
        grids[column]->Add(headings[column][1]);
    }
    // A sizer gives hidden windows no space, so the second column stays invisible until rows move
    // into it.
    headings[1][0]->Hide();
    headings[1][1]->Hide();
    wxFlexGridSizer* grid = grids[0];
    // Rows that really sit in the grid, in display order. Row 7 is left out, so positions here
    // differ from row numbers after it.
    std::vector<int> listed;
    const std::string printRow = Text("IDS_TXT_QP_PRINTROW", "Print ");
    for (int row = 0; row < kQuickPrintRows; ++row) {
        m_chkRow[row] = new wxCheckBox(this, wxID_ANY, U(printRow + Text(kRows[row].key, kRows[row].english)));
        m_spinPages[row] =
            // At its own width: squeezed to 70 pixels its buttons did not fit
            // and the toolkit complained on every layout.
            new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 10, 1);
        // An unticked row shows a blank field rather than a 1, and its number is not read while
        // the box is clear.
        m_spinPages[row]->SetValue("");
        m_spinPages[row]->Disable();
        m_chkRow[row]->Enable(m_bAvailable[row]);
        // The row is captured by value because the loop variable is gone when the click arrives.
        m_chkRow[row]->Bind(wxEVT_CHECKBOX, [this, row](wxCommandEvent&) { OnCheckRow(row); });
        // The TWA row has no report.
        if (row == 7) {
            // The hidden controls still exist, because other methods loop over all rows and use
            // the pointers without a null check.
            m_chkRow[row]->Hide();
            m_spinPages[row]->Hide();
            continue;
        }
        grid->Add(m_chkRow[row], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_spinPages[row]);
        listed.push_back(row);
    }
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(grids[0]);
    columns->Add(grids[1], 0, wxLEFT, 24);
    top->Add(columns, 0, wxALL, 10);
    m_btnSelectAll = new wxCheckBox(this, wxID_ANY, U(Text("IDS_TXT_QP_SELECTALL", "Select All/Cancel")));
    m_btnSelectAll->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSelectAll(); });
    top->Add(m_btnSelectAll, 0, wxLEFT | wxRIGHT, 10);
    // The order is the mode number: Print passes the selection plus one as the route, so a new
    // entry must match the route constants.
    const wxString modes[] = {U(Text("IDS_TXT_QP_PAPER", "Paper")), "PDF", "JPG", "BMP", "PNG"};
    m_printMode = new wxRadioBox(this, wxID_ANY, U(Text("IDS_TXT_QP_MODE", "Print Mode")), wxDefaultPosition,
                                 wxDefaultSize, 5, modes, 5);
    top->Add(m_printMode, 0, wxALL | wxEXPAND, 10);
    // The files go to the report folder of the settings; the dialog shows
    // which before anything is written and lets the user pick another.
    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    folderRow->Add(new wxStaticText(this, wxID_ANY, U(Text("IDS_TXT_QP_SAVETO", "Save files in:"))), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // A folder is typed or chosen (read-only, the field took the focus and a
    // caret and ignored the keys); a typed one is checked before a file goes.
    m_folderText = new wxTextCtrl(this, wxID_ANY, U(m_context.settings.saveFolder), wxDefaultPosition, wxSize(220, -1));
    folderRow->Add(m_folderText, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_folderButton = new wxButton(this, wxID_ANY, U(Text("IDS_TXT_QP_BROWSE", "Browse...")));
    folderRow->Add(m_folderButton, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(folderRow, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    m_folderButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFolder(); });
    m_printMode->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { UpdateFolderRow(); });
    // Without automatic resizing the label keeps its width when its text changes, which ShowStatus
    // relies on for wrapping.
    m_statusText =
        new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, kStatusMinHeight), wxST_NO_AUTORESIZE);
    top->Add(m_statusText, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* preview = new wxButton(this, wxID_ANY, U(Text("IDS_TXT_PREVIEW", "Preview")));
    // wxID_OK would normally end the dialog, but the handler bound below does not skip the event,
    // so that default never runs.
    auto* print = new wxButton(this, wxID_OK, U(Text("IDS_TXT_PRINT", "Print")));
    auto* close = new wxButton(this, wxID_CANCEL, U(Text("IDS_TXT_CLOSE", "Close")));
    buttons->Add(preview, 0, wxRIGHT, 8);
    buttons->Add(print, 0, wxRIGHT, 8);
    buttons->Add(close);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
    // The height is known only after the fit above. With eleven listed rows the split starts at
    // (11 + 1) / 2 = 6: six stay on the left and five, from HRT on, move right. An odd count
    // leaves the extra row on the left.
    if (IsTallerThanWorkArea(this)) {
        for (size_t i = (listed.size() + 1) / 2; i < listed.size(); ++i) {
            const int row = listed[i];
            // Detach only takes the window out of the sizer without destroying it; a window may
            // belong to one sizer at a time, so this must precede the Add.
            grids[0]->Detach(m_chkRow[row]);
            grids[0]->Detach(m_spinPages[row]);
            grids[1]->Add(m_chkRow[row], 0, wxALIGN_CENTER_VERTICAL);
            grids[1]->Add(m_spinPages[row]);
        }
        headings[1][0]->Show();
        headings[1][1]->Show();
        // Fits the dialog again, now to the shorter two-column layout.
        GetSizer()->SetSizeHints(this);
    }

    preview->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Run(kQuickPreview); });
    // Print leaves the dialog open: the user sends any number of requests.
    print->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Run(PrintMode() + 1); });

    m_ask = [this](const std::string& question) {
        return wxMessageBox(wxString::FromUTF8(question), "Corvella", wxYES_NO | wxICON_QUESTION, this) == wxYES;
    };
    m_showPreview = [this](const std::vector<RgbImage>& pages) {
        wxDialog* window = MakePreview(pages);
        window->ShowModal();
        window->Destroy();
    };
    m_chooseFolder = [this](const std::string& start) {
        wxDirDialog chooser(this, U(Text("IDS_TXT_QP_SAVETO", "Save files in:")), U(start), wxDD_DEFAULT_STYLE);
        PrepareChooser(chooser, start);
        return chooser.ShowModal() == wxID_OK ? chooser.GetPath().utf8_string() : std::string();
    };
    // The radio box starts on Paper, so this greys the folder field and its button from the
    // beginning.
    UpdateFolderRow();

    if (m_bAvailable[0])
        SetRowCopies(0, 1);
}

std::string CQuickPrintDlg::Text(const char* key, const char* english) const
{
    return QuickPrintText(m_context.text, key, english);
}

wxDialog* CQuickPrintDlg::MakePreview(const std::vector<RgbImage>& pages)
{
    return MakeQuickPrintPreview(this, pages, m_context.text);
}

void CQuickPrintDlg::OnCheckRow(int row)
{
    const bool on = m_chkRow[row]->GetValue();
    m_spinPages[row]->Enable(on);
    if (on)
        m_spinPages[row]->SetValue(1);
    else
        m_spinPages[row]->SetValue("");
    // A row changed by hand no longer matches the select-all state. SetValue sends no checkbox
    // event, so clearing the box here does not run OnSelectAll and untick the other rows.
    if (m_btnSelectAll->GetValue())
        m_btnSelectAll->SetValue(false);
}

// Setting a tick box from code raises no event, so OnCheckRow does not run and the copies fields
// are updated here as well. Ticking all resets copies already entered to 1.
void CQuickPrintDlg::OnSelectAll()
{
    const bool on = m_btnSelectAll->GetValue();
    for (int row = 0; row < kQuickPrintRows; ++row) {
        if (!m_bAvailable[row])
            continue;
        m_chkRow[row]->SetValue(on);
        m_spinPages[row]->Enable(on);
        if (on)
            m_spinPages[row]->SetValue(1);
        else
            m_spinPages[row]->SetValue("");
    }
}

// Out-of-range and unavailable rows are ignored. Copies are capped at the field's maximum, so 25
// becomes 10, while zero or less unticks the row and blanks its field.
void CQuickPrintDlg::SetRowCopies(int row, int copies)
{
    if (row < 0 || row >= kQuickPrintRows || !m_bAvailable[row])
        return;
    m_chkRow[row]->SetValue(copies > 0);
    m_spinPages[row]->Enable(copies > 0);
    if (copies > 0)
        m_spinPages[row]->SetValue(std::min(copies, 10));
    else
        m_spinPages[row]->SetValue("");
}

// A row counts only when it is both available and ticked; otherwise it contributes 0, whatever its
// field holds.
QuickPrintRequest CQuickPrintDlg::BuildRequest() const
{
    int copies[kQuickPrintRows] = {};
    for (int row = 0; row < kQuickPrintRows; ++row)
        copies[row] = m_bAvailable[row] && m_chkRow[row]->GetValue() ? m_spinPages[row]->GetValue() : 0;
    return QuickPrintRequestFromRows(copies, m_leads);
}

int CQuickPrintDlg::PrintMode() const
{
    return m_printMode->GetSelection();
}

void CQuickPrintDlg::SetPrintMode(int mode)
{
    // SetSelection raises no radio box event, so the folder row has to be updated by hand.
    m_printMode->SetSelection(mode);
    UpdateFolderRow();
}

void CQuickPrintDlg::UpdateFolderRow()
{
    const bool files = PrintMode() != 0;
    m_folderText->Enable(files);
    m_folderButton->Enable(files);
}

bool CQuickPrintDlg::ChooseFolder()
{
    const std::string chosen = m_chooseFolder ? m_chooseFolder(m_context.settings.saveFolder) : std::string();
    if (chosen.empty())
        return false;
    m_context.settings.saveFolder = chosen;
    // ChangeValue, unlike SetValue, sends no text event. Field and setting now agree, so the next
    // Run sees no typed change to check.
    m_folderText->ChangeValue(U(chosen));
    return true;
}

// Checks run from cheap to final: an empty request, the diagnosis question, the folder, then the
// printer. Declining any of them returns an empty status before RunQuickPrint is reached.
std::string CQuickPrintDlg::Run(int route)
{
    const QuickPrintRequest request = BuildRequest();
    if (request.Total() < 1)
        return m_status = "";
    if (route != kQuickPreview) {
        const std::vector<int> misfits = QuickPrintDiagnosisMisfits(request, m_context.qcase);
        if (!misfits.empty()) {
            std::string names;
            for (int slot : misfits)
                names += Text(QuickPrintNameKey(slot), QuickPrintTag(slot)) + " ";
            const std::string question =
                "(" + names + ") " +
                Text("IDS_TXT_DIAGNOSERECTTIP", "The diagnosis does not fit its box on the page. Print anyway?");
            // With no m_ask set the answer counts as no, so a misfitting diagnosis is not printed
            // unasked.
            if (!m_ask || !m_ask(question))
                return m_status = "";
        }
    }
    if (route != kQuickPreview && route != kQuickPaper) {
        const std::string typed = TypedFolderText(m_folderText->GetValue().utf8_string());
        if (typed != m_context.settings.saveFolder) {
            // An emptied field passes this check and clears the saved folder, which makes the next
            // step open the chooser. A refused folder leaves the setting as it was.
            if (const std::string refusal = TypedFolderRefusal(typed); !typed.empty() && !refusal.empty()) {
                ShowStatus(refusal);
                return m_status = refusal;
            }
            m_context.settings.saveFolder = typed;
        }
    }
    // Files never go to a folder nobody chose: without one, ask.
    if (route != kQuickPreview && route != kQuickPaper && m_context.settings.saveFolder.empty() && !ChooseFolder())
        return m_status = "";
    // Work on a copy: the printer picked below applies to this run only, and the next paper run
    // asks again.
    QuickPrintSettings settings = m_context.settings;
    if (route == kQuickPaper && m_context.choosePrinter && !ChooseReportPrinter(this, settings.printer))
        return m_status = "";
    wxBusyCursor busy;
    QuickPrintOutcome outcome;
    std::string error;
    const bool ok = RunQuickPrint(request, route, m_context.qcase, settings, outcome, error);
    std::string status;
    if (!ok) {
        status = Text("IDS_TXT_PRINTERROR", "Printing failed") + ": " + error;
    } else if (route == kQuickPreview) {
        if (m_showPreview && !outcome.previewPages.empty())
            m_showPreview(outcome.previewPages);
    } else if (route == kQuickPaper) {
        // The placeholder lets a translation put the number where its grammar wants it: job 42
        // gives "(job 42)". A text without {n} is used unchanged.
        std::string job = Text("IDS_TXT_QP_JOB", "(job {n})");
        if (const size_t at = job.find("{n}"); at != std::string::npos)
            job.replace(at, 3, std::to_string(outcome.jobId));
        status = Text("IDS_TXT_PRINTFINISH", "Printing finished") + " " + job;
    } else {
        status = Text("IDS_TXT_PRINTFINISH", "Printing finished") + ": " + std::to_string(outcome.files.size()) +
                 Text("IDS_TXT_QP_FILESIN", " file(s) in ") + m_context.settings.saveFolder;
    }
    // Adds one line to the status, or nothing when there are no slots. Different slots can share a
    // name, so each name is listed once in first-seen order: ECG, ECG, HRV becomes "ECG HRV".
    auto listSlots = [&](const std::vector<int>& slots, const std::string& heading) {
        if (slots.empty())
            return;
        status += status.empty() ? "" : "\n";
        status += heading;
        std::vector<std::string> names;
        for (int slot : slots) {
            const std::string name = Text(QuickPrintNameKey(slot), QuickPrintTag(slot));
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        for (const std::string& name : names)
            status += " " + name;
    };
    // These lists are added after a failed run too, below the error text.
    listSlots(outcome.skippedSlots, Text("IDS_TXT_QP_NOTAVAILABLE", "Not available in this version:"));
    listSlots(outcome.missingSlots, Text("IDS_TXT_QP_UNREADABLE", "The case files of these reports cannot be read:"));
    m_status = status;
    ShowStatus(status);
    return status;
}

// A driver's reason can take several lines: the label wraps at its width and
// the dialog grows to show every line rather than cutting the cause off.
void CQuickPrintDlg::ShowStatus(const std::string& status)
{
    // The present width is also set as the minimum below, so a long message adds height and not
    // width.
    const int width = m_statusText->GetSize().x;
    wxClientDC dc(m_statusText);
    dc.SetFont(m_statusText->GetFont());
    wxString wrapped;
    for (const wxString& line : WrapTextToWidth(dc, wxString::FromUTF8(status), width))
        wrapped += (wrapped.empty() ? "" : "\n") + line;
    m_statusText->SetLabel(wrapped);
    // A text 76 pixels high gives 80; a single short line stays at the minimum of 48, so the
    // dialog shrinks back after a long message.
    const int height = std::max(kStatusMinHeight, dc.GetMultiLineTextExtent(wrapped).y + 4);
    m_statusText->SetMinSize(wxSize(width, height));
    GetSizer()->SetSizeHints(this);
    Layout();
}

void RunQuickPrintDialog(wxWindow* parent, CQuickPrintDlg::Context context)
{
    CQuickPrintDlg dialog(parent, std::move(context));
    dialog.CentreOnParent();
    dialog.ShowModal();
}

std::string QuickPrintText(const QuickPrintTextLookup& text, const char* key, const char* english)
{
    // A null lookup and an empty translation both fall back to the English text.
    std::string found = text ? text(key) : std::string();
    return found.empty() ? english : found;
}

wxDialog* MakeQuickPrintPreview(wxWindow* parent, const std::vector<RgbImage>& pages, const QuickPrintTextLookup& text)
{
    // Never taller than the screen: its Close button stays in reach.
    const wxRect screen = wxDisplay(parent != nullptr ? wxDisplay::GetFromWindow(parent) : 0).GetClientArea();
    const wxSize size(std::min(640, screen.width), std::min(820, screen.height));
    auto* dialog = new wxDialog(parent, wxID_ANY, U(QuickPrintText(text, "IDS_TXT_PREVIEW", "Preview")),
                                wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    wxDialog& window = *dialog;
    auto* scroll = new wxScrolledWindow(&window);
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (const RgbImage& page : pages) {
        if (page.IsEmpty())
            continue;
        const int width = 600;
        // Multiplying before dividing keeps the integer result accurate: a 1200 x 1600 page
        // becomes 600 x 800. Empty pages were skipped above, ahead of the division by the width.
        const int height = page.height * width / page.width;
        column->Add(
            new wxStaticBitmap(scroll, wxID_ANY, wxBitmap(ToImage(page).Scale(width, height, wxIMAGE_QUALITY_HIGH))), 0,
            wxALL, 6);
    }
    scroll->SetSizer(column);
    // Only vertical scrolling, in steps of 20 pixels. A page takes 600 plus two borders of 6, or
    // 612 pixels, which is within the usual width of 640.
    scroll->SetScrollRate(0, 20);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(scroll, 1, wxEXPAND);
    // wxID_CANCEL needs no handler: the dialog's default handling ends the modal loop, for Escape
    // as well.
    auto* close = new wxButton(&window, wxID_CANCEL, U(QuickPrintText(text, "IDS_TXT_CLOSE", "Close")));
    // Its one button: Enter closes the preview.
    close->SetDefault();
    top->Add(close, 0, wxALL | wxALIGN_RIGHT, 6);
    window.SetSizer(top);
    window.Layout();
    return dialog;
}
