#pragma once

// The open dialog of case archives (.ctb) for Resume Case: the system's
// file dialog with a preview of the selected archive's case record beside
// it. The archive is only read, never opened for writing.

#include <wx/filedlg.h>
#include <wx/panel.h>

#include <string>

class wxListCtrl;

// The preview list: six labelled rows (case ID, name, sex, age, check date,
// lead systems) whose values come from the selected archive.
class CArchivePreviewPanel : public wxPanel {
public:
    explicit CArchivePreviewPanel(wxWindow* parent);

    // Shows the archive's record, or only the labels when the path is no
    // readable .ctb archive. Result: true when a record was shown.
    bool ShowPreview(const std::string& path);
    void Reset();
    // The value of a row, for tests.
    std::string Value(int row) const;

private:
    void OnUpdateUi(wxUpdateUIEvent& event);

    wxListCtrl* m_list = nullptr;
    std::string m_labels[6];
    std::string m_shownPath;
};

class CImportDlg : public wxFileDialog {
public:
    explicit CImportDlg(wxWindow* parent);
};
