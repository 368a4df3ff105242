/*
 * Lets the user edit the statements of a conclusion file in a list and saves them on OK. The
 * constructor loads m_file and adds one list row per file row in the same order; Commit relies on
 * that match to compare and write back by index. Problems with reading or writing go to the
 * m_message callback, which must therefore be callable.
 */
#include "workstation/settings/ui/CEditDiagnose.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/LanguageWindows.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/sizer.h>

namespace {
// An empty text counts as missing here, so the fallback replaces it.
std::string StringOr(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    return text.empty() ? fallback : text;
}
} // namespace

CEditDiagnose::CEditDiagnose(wxWindow* parent, const std::string& path, std::function<void(const std::string&)> message)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(StringOr("IDS_EDITDIAGNOSE_CAPTION", "Edit Dictionary")),
               wxDefaultPosition, wxSize(560, 460), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_message(std::move(message))
{
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_list = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxDV_ROW_LINES | wxDV_HORIZ_RULES | wxDV_VERT_RULES);
    m_list->AppendTextColumn(wxString::FromUTF8(StringOr("IDS_TXT_012", "Item")), wxDATAVIEW_CELL_INERT, 120);
    m_list->AppendTextColumn(wxString::FromUTF8(StringOr("IDS_TXT_013", "Statement")), wxDATAVIEW_CELL_EDITABLE, 320);
    // A failed load is logged and reported, but the dialog still opens with whatever rows m_file
    // holds.
    if (!m_file.Load(path)) {
        WriteLog("conclusions not loaded: " + m_file.LoadProblem());
        m_message(StringOr("IDS_TXT_CONCLUSION_UNREADABLE", "The conclusion file cannot be read:") + "\n" +
                  m_file.LoadProblem());
    }
    for (const ConclusionRow& row : m_file.Rows()) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(wxString::Format("Item%d", row.code)));
        values.push_back(wxVariant(wxString::FromUTF8(row.text)));
        m_list->AppendItem(values);
    }
    sizer->Add(m_list, 1, wxEXPAND | wxALL, 6);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, wxID_OK), 0, wxBOTTOM, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL));
    sizer->Add(buttons, 0, wxALL, 6);
    TranslateStockButtons(this);
    SetSizer(sizer);
    // The dialog stays open when Commit fails, so the typed statements remain in the list and OK
    // can be pressed again.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (Commit())
                EndModal(wxID_OK);
        },
        wxID_OK);
}

bool CEditDiagnose::Commit()
{
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        const std::string text = m_list->GetTextValue(row, 1).utf8_string();
        // Unchanged rows never reach SetText. When it refuses a text, the list goes back to the
        // statement in m_file and the loop carries on with the next row.
        if (text != m_file.Rows()[row].text && !m_file.SetText(row, text))
            m_list->SetTextValue(wxString::FromUTF8(m_file.Rows()[row].text), row, 1); // a row of another line
    }
    std::string error;
    if (m_file.Save(&error) == ConclusionSave::WriteFailed) {
        m_message(StringOr("IDS_TXT_CONCLUSION_UNWRITTEN", "The conclusion file could not be written:") + "\n" + error);
        return false;
    }
    return true;
}
