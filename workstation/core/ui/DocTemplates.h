#pragma once

// The document templates of the workstation: each a document, a frame and
// a view, registered at start-up in a fixed order. The position of a
// template is how the program finds it (template index = module index + 2),
// so every template carries its index and lookups go by that index.
//
// To add a module: give its document and view classes wx RTTI
// (wxDECLARE_DYNAMIC_CLASS), derive the view from CFramedView, write a
// frame factory, and add one row to the program's table
// (workstation/app/DocTemplateTable.cpp).

#include <wx/docmdi.h>
#include <wx/docview.h>

enum DocTemplateIndex : int {
    kTemplateStartPage = 0, // CStartDoc, CStartSplit, CEcgView
    kTemplateCollect = 1,   // live acquisition
    kTemplateReview = 2,    // 12-lead review (module 0)
    kTemplateFcg = 3,
    kTemplateHfecg = 4,
    kTemplateQt = 5,
    kTemplateHrv = 6,
    kTemplateStle = 7,
    kTemplateHrt = 8,
    kTemplatePmecg = 9,
    kTemplateTwa = 10,
    kTemplateVlp = 11,
    kTemplateVcg = 12,
    kTemplateTvcg = 13,
    kTemplateCount = 14,
};

// Makes the frame of a new document's view: an MDI child of `parent`.
using FrameFactory = wxDocMDIChildFrame* (*)(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);

struct DocTemplateEntry {
    int index;
    const char* name;
    wxClassInfo* docClass;
    wxClassInfo* viewClass;
    FrameFactory createFrame;
};

class CMultiDocTemplate : public wxDocTemplate {
public:
    CMultiDocTemplate(wxDocManager* manager, const DocTemplateEntry& entry);

    int Index() const { return m_index; }
    // Results: the new frame; null when the template has no frame factory or
    // the program has no main frame.
    wxDocMDIChildFrame* CreateFrame(wxDocument* doc, wxView* view);

private:
    int m_index;
    FrameFactory m_createFrame;
};

// A view whose frame its template makes, with the initial update the
// program runs after a new document is opened.
class CFramedView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC* dc) override;
    // Called once the document and its views exist.
    virtual void OnInitialUpdate() {}

private:
    wxDECLARE_ABSTRACT_CLASS(CFramedView);
};

// Results: the template of that index; null when it is not registered.
CMultiDocTemplate* FindDocTemplate(wxDocManager& manager, int index);

// Opens a new document of the template and runs the initial update of
// its views. Results: the document; null when the template is missing or
// the document or its frame could not be made.
wxDocument* OpenNewDocument(wxDocManager& manager, int index);

// The document manager of the workstation: the class library's commands
// New and Open are the application's (New Patient), not the manager's.
class CDocManager : public wxDocManager {
public:
    CDocManager();
};
