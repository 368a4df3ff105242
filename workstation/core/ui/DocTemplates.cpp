#include "workstation/core/ui/DocTemplates.h"

#include "workstation/core/ui/CEcgView.h"
#include "workstation/core/ui/CStartDoc.h"
#include "workstation/core/ui/CStartSplit.h"

#include <wx/app.h>

namespace {

// The templates in their fixed order. Each later module adds its row here.
const DocTemplateEntry kDocTemplates[] = {
    {kTemplateStartPage, "Start page", wxCLASSINFO(CStartDoc), wxCLASSINFO(CEcgView), &CreateStartSplit},
};

} // namespace

wxIMPLEMENT_ABSTRACT_CLASS(CFramedView, wxView);

CMultiDocTemplate::CMultiDocTemplate(wxDocManager* manager, const DocTemplateEntry& entry)
    : wxDocTemplate(manager, wxString::FromUTF8(entry.name), wxString(), wxString(), wxString(),
                    wxString::FromUTF8(entry.name), wxString::FromUTF8(entry.name), entry.docClass, entry.viewClass,
                    wxTEMPLATE_INVISIBLE),
      m_index(entry.index), m_createFrame(entry.createFrame)
{}

wxDocMDIChildFrame* CMultiDocTemplate::CreateFrame(wxDocument* doc, wxView* view)
{
    auto* parent = wxDynamicCast(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxDocMDIParentFrame);
    if (m_createFrame == nullptr || parent == nullptr)
        return nullptr;
    return m_createFrame(doc, view, parent);
}

bool CFramedView::OnCreate(wxDocument* doc, long flags)
{
    if (!wxView::OnCreate(doc, flags))
        return false;
    auto* tmpl = dynamic_cast<CMultiDocTemplate*>(doc->GetDocumentTemplate());
    wxDocMDIChildFrame* frame = tmpl != nullptr ? tmpl->CreateFrame(doc, this) : nullptr;
    if (frame == nullptr)
        return false;
    frame->Show(true);
    Activate(true);
    return true;
}

void CFramedView::OnDraw(wxDC*) {}

int RegisterDocumentTemplates(wxDocManager& manager)
{
    int count = 0;
    for (const auto& entry : kDocTemplates) {
        new CMultiDocTemplate(&manager, entry); // the manager owns it
        ++count;
    }
    return count;
}

CMultiDocTemplate* FindDocTemplate(wxDocManager& manager, int index)
{
    for (wxObject* object : manager.GetTemplates()) {
        auto* tmpl = dynamic_cast<CMultiDocTemplate*>(object);
        if (tmpl != nullptr && tmpl->Index() == index)
            return tmpl;
    }
    return nullptr;
}

wxDocument* OpenNewDocument(wxDocManager& manager, int index)
{
    CMultiDocTemplate* tmpl = FindDocTemplate(manager, index);
    if (tmpl == nullptr)
        return nullptr;
    wxDocument* doc = tmpl->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT);
    if (doc == nullptr)
        return nullptr;
    doc->SetDocumentName(tmpl->GetDocumentName());
    if (!doc->OnNewDocument()) {
        doc->DeleteAllViews();
        return nullptr;
    }
    for (wxView* view : doc->GetViewsVector()) {
        if (auto* framed = dynamic_cast<CFramedView*>(view))
            framed->OnInitialUpdate();
    }
    return doc;
}

CDocManager::CDocManager()
{
    for (int id : {wxID_NEW, wxID_OPEN}) {
        Bind(
            wxEVT_MENU,
            [](wxCommandEvent& event) {
                if (wxTheApp != nullptr)
                    wxTheApp->ProcessEvent(event);
            },
            id);
    }
}
