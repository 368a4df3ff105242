/*
 * Asks the overwrite question for one case as a modal dialog: the question, the case ID and name,
 * and a row of five buttons built from a table, each ending the dialog with its own id as the
 * answer.
 */
#include "workstation/casestore/ui/CQueryBox.h"

#include "workstation/casestore/ui/CaseManagerTexts.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CQueryBox::CQueryBox(const std::string& caseText, const std::string& nameText, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, CaseText("IDS_TXT_052", "Corvella"))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(
        new wxStaticText(this, wxID_ANY, CaseText("IDS_TXT_OVERWRITE", "This case exists already. Overwrite it?")), 0,
        wxALL, 10);
    sizer->Add(new wxStaticText(this, 1101,
                                CaseText("IDS_TXT_114", "Case ID") + ":" + wxString::FromUTF8(caseText) +
                                    CaseText("IDS_NAME", "  Name:") + wxString::FromUTF8(nameText),
                                wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
               0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const struct {
        int id;
        const char* key;
        const char* english;
    } answers[] = {{kYes, "IDS_TXT_YES", "&Yes"},
                   {kNo, "IDS_TXT_NO", "&No"},
                   {kYesAll, "IDS_TXT_YESALL", "&All to yes"},
                   {kNoAll, "IDS_TXT_NOALL", "A&ll to no"},
                   {kCancel, "IDS_TXT_CANCEL", "&Cancel"}};
    for (const auto& answer : answers) {
        auto* button = new wxButton(this, answer.id, CaseText(answer.key, answer.english));
        // The handler runs after the loop has ended, so it captures its own copy of the id and
        // nothing from the local table.
        const int id = answer.id;
        button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); });
        buttons->Add(button, 0, wxALL, 4);
        if (id == kYes)
            button->SetDefault();
    }
    sizer->Add(buttons, 0, wxALL | wxALIGN_CENTRE_HORIZONTAL, 6);
    SetSizerAndFit(sizer);
    // No button here has wxID_CANCEL, which Esc looks for by default; without this line Esc would
    // fall to the affirmative button, which is yes.
    SetEscapeId(kCancel);
    SetAffirmativeId(kYes);
    // The close box ends the dialog with the same answer as Esc.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(kCancel); });
}
