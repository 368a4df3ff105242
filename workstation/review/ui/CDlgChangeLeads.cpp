/*
 * Asks which two electrodes were exchanged and returns the choice as list positions in m_nLeft and
 * m_nRight, which count as a result after wxID_OK.
 */
#include "workstation/review/ui/CDlgChangeLeads.h"

#include "workstation/core/LeadNames.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CDlgChangeLeads::CDlgChangeLeads(wxWindow* parent, int leadCount)
    : wxDialog(parent, wxID_ANY, ReviewText("IDS_TXT_SWAPLEADS"))
{
    m_left = new wxChoice(this, 1202);
    m_right = new wxChoice(this, 1274);
    m_left->Append(ReviewText("IDC_TXT_LEFT"));
    m_right->Append(ReviewText("IDC_TXT_RIGHT"));
    // Entry 0 is the arm electrode, so position n from 1 on stands for lead n + 5: position 1 is
    // lead 6. Both lists need the same order.
    for (int lead = 6; lead < leadCount && lead < kLeadNameCount; ++lead) {
        m_left->Append(g_leadNames[lead]);
        m_right->Append(g_leadNames[lead]);
    }
    m_left->SetSelection(0);
    m_right->SetSelection(0);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_left, 0, wxALL, 6);
    row->Add(new wxStaticText(this, 2343, "<--->"), 0, wxALIGN_CENTER_VERTICAL);
    row->Add(m_right, 0, wxALL, 6);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(row, 0, wxALL, 6);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    TranslateStockButtons(this);
    SetSizerAndFit(sizer);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

void CDlgChangeLeads::OnOk()
{
    m_nLeft = m_left->GetSelection();
    m_nRight = m_right->GetSelection();
    // A refused pair, such as 0 with 4, keeps the dialog open; 0 with 0 and 2 with 4 pass.
    if (!ChoiceAllowed(m_nLeft, m_nRight)) {
        wxMessageBox(ReviewText("IDC_TXT_CHANGETIP"), "Corvella", wxOK, this);
        return;
    }
    EndModal(wxID_OK);
}
