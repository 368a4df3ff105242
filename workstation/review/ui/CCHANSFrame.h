#pragma once

// The 12-lead review window: its document, which owns the case model and
// saves the edits when it closes (before any window goes), its view and
// its frame, whose hot keys belong to the frame alone.

#include "workstation/core/ui/DocTemplates.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/ui/CChanView.h"

#include <wx/docmdi.h>

#include <functional>
#include <string>

class CADODatabase;

struct ReviewOpenOptions {
    CasePaths paths;
    ReviewSettings settings;
    ReviewPaneOptions pane;
    std::string caseId;
    std::string title;
    CADODatabase* database = nullptr; // for the case remark; may be null
    std::function<void(const std::string& remark)> onRemarkSaved;
    std::function<void()> onClosed; // after the document closed
    std::function<void()> onSwapLeads;
    std::function<void(ReviewOutput)> onPrint;
};

class CWaveDoc : public wxDocument {
public:
    CWaveDoc() = default;

    // Opens the case and builds the review's panes. Results: false when the
    // lead count is not one of a case.
    bool Start(const ReviewOpenOptions& options);
    bool IsModified() const override { return false; }
    bool OnCloseDocument() override;

    CReviewModel& Model() { return m_model; }
    CChanView* Pane() const { return m_pane; }
    // The last save's report (for the caller and the tests).
    const CReviewModel::SaveReport& LastSave() const { return m_lastSave; }

private:
    CReviewModel m_model;
    ReviewOpenOptions m_options;
    CChanView* m_pane = nullptr;
    CReviewModel::SaveReport m_lastSave;
    bool m_saved = false;

    wxDECLARE_DYNAMIC_CLASS(CWaveDoc);
};

class CReviewView : public CFramedView {
public:
    CReviewView() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CReviewView);
};

class CCHANSFrame : public wxDocMDIChildFrame {
public:
    CCHANSFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
};

// Registers the review's document template once. Results: the template.
CMultiDocTemplate* RegisterReviewTemplate(wxDocManager& manager);
// Opens the review of a case. Results: the document; null when it could not
// be opened.
CWaveDoc* OpenReviewDocument(wxDocManager& manager, const ReviewOpenOptions& options);
