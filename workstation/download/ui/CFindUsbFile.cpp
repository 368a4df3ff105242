/*
 * Shows the given database paths in a one-column list and keeps the one the user takes. OK and a
 * double click both go through TakeSelection, and the dialog ends with wxID_OK only when that
 * succeeds; Cancel leaves the path empty.
 */
#include "workstation/download/ui/CFindUsbFile.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>

#include "workstation/core/ui/LanguageWindows.h"

CFindUsbFile::CFindUsbFile(wxWindow* parent, const std::vector<std::string>& databases)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("搜索数据库文件U盘"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    m_list = new wxListCtrl(this, 2300, at(13, 7), size(238, 146),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN);
    auto* ok = new wxButton(this, 2350, wxString::FromUTF8("确定"), at(50, 160), size(50, 18));
    auto* cancel = new wxButton(this, 2426, wxString::FromUTF8("取消"), at(158, 159), size(50, 18));
    // Enter takes the chosen database, as OK does.
    ok->SetDefault();
    SetClientSize(size(266, 187));
    // Runs after the controls are created, since it works on the dialog's existing children.
    TranslateDialog(this, "IDD_FINDUSBFILE");

    // The column fills the list's width but is at least 240 pixels wide.
    m_list->InsertColumn(0, wxString::FromUTF8(g_language.GetString("IDC_TXT_FILEPATH")), wxLIST_FORMAT_LEFT,
                         m_list->GetClientSize().GetWidth() > 240 ? m_list->GetClientSize().GetWidth() : 240);
    for (size_t i = 0; i < databases.size(); ++i)
        m_list->InsertItem(static_cast<long>(i), wxString::FromUTF8(databases[i]));

    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        if (TakeSelection())
            EndModal(wxID_OK);
    });
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (TakeSelection())
            EndModal(wxID_OK);
    });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
    // The cancel button has its own id instead of wxID_CANCEL, so it must be named here for Esc to
    // press it.
    SetEscapeId(2426);
    Centre();
}

// The search starts at -1, before the first row, and gives -1 when nothing is selected, which is
// also the case for an empty list. The path is read back from the row's text, so that text must
// stay the full path.
bool CFindUsbFile::TakeSelection()
{
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) {
        wxMessageBox(wxString::FromUTF8(g_language.GetString("IDC_TXT_NOTSELDATABASE")), GetTitle(),
                     wxOK | wxICON_INFORMATION, this);
        return false;
    }
    m_path = m_list->GetItemText(row).utf8_string();
    return true;
}
