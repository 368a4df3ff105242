#include "workstation/modules/repolarisation/ui/CTWAView.h"

#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/common/ui/CModuleHost.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(CTWAView, CModuleView);

void CTWAView::CreateWindows(wxWindow* frame)
{
    m_form = new wxPanel(frame, wxID_ANY);
    // Created in the order of the section's keys: IDC0 the note, IDC1 OK,
    // IDC2 Cancel, IDC3 Close.
    auto* note = new wxStaticText(m_form, wxID_ANY, "T-wave alternans: no analysis in this version.", wxDefaultPosition,
                                  wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    auto* ok = new wxButton(m_form, kIdOk, "OK");
    auto* cancel = new wxButton(m_form, kIdCancel, "Cancel");
    auto* close = new wxButton(m_form, kIdClose, "Close");
    // OK and Cancel have no action.
    TranslateDialog(m_form, "IDD_TWA_FORM");
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Closing deletes this form: it runs after the button's event.
        m_form->CallAfter([this] {
            if (CModuleHost* host = Host(); host != nullptr && host->DocManager() != nullptr)
                host->DocManager()->CloseDocument(GetDocument());
        });
    });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxALL, 6);
    buttons->Add(cancel, 0, wxALL, 6);
    buttons->AddSpacer(24);
    buttons->Add(close, 0, wxALL, 6);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddStretchSpacer(1);
    column->Add(note, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 12);
    column->Add(buttons, 0, wxALIGN_CENTRE_HORIZONTAL);
    column->AddStretchSpacer(2);
    m_form->SetSizer(column);
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
}
