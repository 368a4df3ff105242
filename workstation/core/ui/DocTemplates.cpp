/*
 * Opens documents through templates found by index, and gives each view the frame its template
 * makes. OpenNewDocument has the template create the document; this creates the view, whose
 * OnCreate asks the same template for a frame through the factory of its table row. Only when the
 * document has accepted OnNewDocument do the framed views get their initial update. CDocManager
 * hands New and Open on to the application.
 */
#include "workstation/core/ui/DocTemplates.h"

#include "workstation/core/ui/DrawingUtils.h"

#include <wx/app.h>

wxIMPLEMENT_ABSTRACT_CLASS(CFramedView, wxView);

// Invisible templates stay out of the class library's own template choice; the program reaches
// them by index.
CMultiDocTemplate::CMultiDocTemplate(wxDocManager* manager, const DocTemplateEntry& entry)
    : wxDocTemplate(manager, wxString::FromUTF8(entry.name), wxString(), wxString(), wxString(),
                    wxString::FromUTF8(entry.name), wxString::FromUTF8(entry.name), entry.docClass, entry.viewClass,
                    wxTEMPLATE_INVISIBLE),
      m_index(entry.index), m_createFrame(entry.createFrame)
{}

wxDocMDIChildFrame* CMultiDocTemplate::CreateFrame(wxDocument* doc, wxView* view)
{
    auto* parent = dynamic_cast<wxDocMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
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
    // A false result here makes the document's creation fail, so OpenNewDocument gets null and no
    // view is left without a frame.
    if (frame == nullptr)
        return false;
    frame->Show(true);
    Activate(true);
    return true;
}

void CFramedView::OnDraw(wxDC*) {}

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
    // A hint in the message pane belongs to the window that showed it:
    // every window opens here, so none shows another's.
    SetStatusText(std::string());
    wxDocument* doc = tmpl->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT);
    if (doc == nullptr)
        return nullptr;
    doc->SetDocumentName(tmpl->GetDocumentName());
    if (!doc->OnNewDocument()) {
        // Deleting the views deletes the document too, so `doc` must not be used after this call.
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
    // The manager sees these before the application does, whichever window
    // is active: its own handlers would open a document of the first
    // template and offer New whenever a template exists.
    for (int id : {wxID_NEW, wxID_OPEN}) {
        // Handlers bound at run time are tried before the class library's event table. As this one
        // does not call Skip itself, the event counts as handled even when the application has no
        // handler for it.
        Bind(
            wxEVT_MENU,
            [](wxCommandEvent& event) {
                if (wxTheApp != nullptr)
                    wxTheApp->ProcessEvent(event);
            },
            id);
        Bind(
            wxEVT_UPDATE_UI,
            [](wxUpdateUIEvent& event) {
                if (wxTheApp != nullptr)
                    wxTheApp->ProcessEvent(event);
            },
            id);
    }
}
