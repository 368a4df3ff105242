#pragma once

// The Quick Print dialog of the start page: one row per report kind with
// its copies, the output (paper, PDF, JPG, BMP, PNG), Preview and Print.
// The output itself is made by the quick-print engine; this window only
// builds the request and shows what came of it.

#include "workstation/reportpages/QuickPrint.h"

#include <wx/dialog.h>

#include <functional>
#include <string>

class wxButton;
class wxCheckBox;
class wxTextCtrl;
class wxRadioBox;
class wxSpinCtrl;
class wxStaticText;

// A language lookup: the text of a key; empty when it has none.
using QuickPrintTextLookup = std::function<std::string(const std::string& key)>;

class CQuickPrintDlg : public wxDialog {
public:
    // What the dialog prints: the case, the folders and settings; the
    // request runs through `run` (the engine by default).
    struct Context {
        QuickPrintCase qcase;
        QuickPrintSettings settings;
        QuickPrintTextLookup text;  // may be null: English
        bool choosePrinter = false; // SelectPrinter: the user picks the printer of each paper run
    };
    CQuickPrintDlg(wxWindow* parent, Context context);

    // The request of the rows as they stand.
    QuickPrintRequest BuildRequest() const;
    // 0 Paper, 1 PDF, 2 JPG, 3 BMP, 4 PNG.
    int PrintMode() const;
    void SetPrintMode(int mode);
    void SetRowCopies(int row, int copies); // 0 unticks the row
    bool RowAvailable(int row) const { return m_bAvailable[row]; }
    // Runs the request on the route; results: the status text shown.
    std::string Run(int route);
    const std::string& LastStatus() const { return m_status; }
    const wxStaticText* StatusLabel() const { return m_statusText; }
    // Asks before a report whose diagnosis does not fit is printed; tests
    // answer for the user.
    std::function<bool(const std::string& question)> m_ask;
    // The preview window of the pages, in the dialog's language; the caller
    // shows and destroys it.
    wxDialog* MakePreview(const std::vector<RgbImage>& pages);
    // Shows preview pages; tests look at them instead.
    std::function<void(const std::vector<RgbImage>& pages)> m_showPreview;
    // Asks for the folder of the report files, starting at `start`.
    // Results: the folder chosen; empty when the user cancelled.
    std::function<std::string(const std::string& start)> m_chooseFolder;
    // The folder the files of a file route go to.
    const std::string& SaveFolder() const { return m_context.settings.saveFolder; }
    // Asks for another folder (m_chooseFolder). Results: true when one was chosen.
    bool ChooseFolder();

private:
    std::string Text(const char* key, const char* english) const;
    void OnCheckRow(int row);
    void OnSelectAll();
    // The folder row serves the file routes only.
    void UpdateFolderRow();
    void ShowStatus(const std::string& status);

    static constexpr int kStatusMinHeight = 48;

    Context m_context;
    int m_leads = 12;
    wxCheckBox* m_chkRow[kQuickPrintRows] = {};
    wxSpinCtrl* m_spinPages[kQuickPrintRows] = {};
    bool m_bAvailable[kQuickPrintRows] = {};
    wxCheckBox* m_btnSelectAll = nullptr;
    wxRadioBox* m_printMode = nullptr;
    wxStaticText* m_statusText = nullptr;
    wxTextCtrl* m_folderText = nullptr;
    wxButton* m_folderButton = nullptr;
    std::string m_status;
};

// Opens the dialog over `parent` for the case; modal.
void RunQuickPrintDialog(wxWindow* parent, CQuickPrintDlg::Context context);

// The text of `key` through `text`; `english` when there is none.
std::string QuickPrintText(const QuickPrintTextLookup& text, const char* key, const char* english);

// A window showing report pages one under the other, scaled to its width,
// its texts through `text`; the caller shows and destroys it.
wxDialog* MakeQuickPrintPreview(wxWindow* parent, const std::vector<RgbImage>& pages, const QuickPrintTextLookup& text);
