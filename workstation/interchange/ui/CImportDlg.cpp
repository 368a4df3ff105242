#include "workstation/interchange/ui/CImportDlg.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/Choosers.h"
#include "workstation/interchange/ArchivePreview.h"

#include <wx/listctrl.h>
#include <wx/sizer.h>

namespace {

wxWindow* CreatePreview(wxWindow* parent)
{
    return new CArchivePreviewPanel(parent);
}

} // namespace

CArchivePreviewPanel::CArchivePreviewPanel(wxWindow* parent)
{
    // The toolkit's file chooser sizes its extra control by the least size
    // the control has as it is made: made at the default size, the preview
    // got 20x34 pixels, its list none at all (the toolkit complained of its
    // scroll bars' negative sizes), and never showed a record.
    const wxSize size = parent->FromDIP(wxSize(300, 150));
    SetMinSize(size);
    Create(parent, wxID_ANY, wxDefaultPosition, size);
    const char* keys[] = {"IDS_TXT_114", "IDS_TXT_109",     "IDS_LIST_ITEM7",
                          "IDS_TXT_111", "IDS_LIST_ITEM17", "IDS_LIST_ITEM18"};
    for (int i = 0; i < 6; ++i)
        m_labels[i] = g_language.GetString(keys[i]);
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, size,
                            wxLC_REPORT | wxLC_NO_HEADER | wxLC_HRULES | wxLC_VRULES | wxLC_SINGLE_SEL);
    m_list->InsertColumn(0, " ", wxLIST_FORMAT_CENTER, FromDIP(100));
    m_list->InsertColumn(1, "   ", wxLIST_FORMAT_LEFT, FromDIP(200));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);
    Reset();
    Bind(wxEVT_UPDATE_UI, &CArchivePreviewPanel::OnUpdateUi, this);
}

void CArchivePreviewPanel::Reset()
{
    m_list->DeleteAllItems();
    for (int i = 0; i < 6; ++i)
        m_list->InsertItem(i, wxString::FromUTF8(m_labels[i]));
}

bool CArchivePreviewPanel::ShowPreview(const std::string& path)
{
    m_shownPath = path;
    Reset();
    std::string record;
    ArchivePreview preview;
    if (!IsCaseArchivePath(path) || !ReadArchiveCaseRecord(path, record) || !DecodeArchivePreview(record, preview))
        return false;
    const std::string values[] = {
        preview.caseId,
        preview.name,
        SexText(preview.sex, g_language.GetString("IDS_TXT_MALE"), g_language.GetString("IDS_TXT_FEMALE")),
        preview.age,
        preview.checkDate,
        preview.leads};
    int width = 0;
    for (int i = 0; i < 6; ++i) {
        m_list->SetItem(i, 1, wxString::FromUTF8(values[i]));
        if (i != 2 && i != 3)
            width = std::max(width, m_list->GetTextExtent(wxString::FromUTF8(values[i])).GetWidth());
    }
    m_list->SetColumnWidth(1, width + FromDIP(20));
    return true;
}

std::string CArchivePreviewPanel::Value(int row) const
{
    return m_list->GetItemText(row, 1).utf8_string();
}

void CArchivePreviewPanel::OnUpdateUi(wxUpdateUIEvent& event)
{
    // The file dialog tells its extra control of nothing; the selection is
    // looked at whenever the interface updates.
    event.Skip();
    auto* dialog = dynamic_cast<wxFileDialog*>(wxGetTopLevelParent(this));
    if (!dialog)
        return;
    const std::string selected = dialog->GetCurrentlySelectedFilename().utf8_string();
    if (selected != m_shownPath)
        ShowPreview(selected);
}

CImportDlg::CImportDlg(wxWindow* parent)
    : wxFileDialog(parent, wxString::FromUTF8(g_language.GetString("IDS_TXT_RESTOREFILES")), wxEmptyString,
                   wxEmptyString, "Chart Files (*.ctb)|*.ctb", wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST)
{
    SetExtraControlCreator(CreatePreview);
    PrepareChooser(*this);
}
