/*
 * Opens a case for review in an MDI child window and saves its edits when that window closes.
 * OpenReviewDocument finds or registers the template, has the document created with its view and
 * frame, then calls Start, which loads the case into the model and builds the pane inside the
 * frame. OnCloseDocument takes the text and the wave position from the pane, so the pane must
 * still exist when it saves. The options given to Start are kept, because closing needs their
 * database and callbacks.
 */
#include "workstation/review/ui/CCHANSFrame.h"

#include "workstation/core/ProgramLog.h"
#include "workstation/review/ui/CChanWaveView.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/accel.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

// The template creates the document and the view through this run-time class information, which is
// why both classes need a default constructor.
wxIMPLEMENT_DYNAMIC_CLASS(CWaveDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CReviewView, CFramedView);

namespace {

// The frame binds both ids as one range from kIdSendKey to kIdPrintKey, so Send must stay the
// lower one and no other command may lie between them.
constexpr int kIdPrintKey = wxID_HIGHEST + 502;
constexpr int kIdSendKey = wxID_HIGHEST + 501;

wxDocMDIChildFrame* CreateReviewFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CCHANSFrame(doc, view, parent);
}

} // namespace

CCHANSFrame::CCHANSFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(1280, 900),
                         wxCAPTION | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxMAXIMIZE)
{
    // Alt+R prints and Alt+S sends only while this window has the focus.
    wxAcceleratorEntry keys[2];
    keys[0].Set(wxACCEL_ALT, 'R', kIdPrintKey);
    keys[1].Set(wxACCEL_ALT, 'S', kIdSendKey);
    SetAcceleratorTable(wxAcceleratorTable(2, keys));
    Bind(
        wxEVT_MENU,
        [doc](wxCommandEvent& event) {
            // The frame exists before Start has made a pane, so a hot key pressed until then does
            // nothing.
            if (auto* review = dynamic_cast<CWaveDoc*>(doc);
                review != nullptr && review->Pane() && review->Pane()->onPrint)
                review->Pane()->RequestReport(event.GetId() == kIdSendKey ? ReviewOutput::Send : ReviewOutput::Print);
        },
        kIdSendKey, kIdPrintKey);
}

bool CWaveDoc::Start(const ReviewOpenOptions& options)
{
    // The options are kept before the case is opened: when Open fails the document is closed
    // again, and OnCloseDocument then still finds onClosed to call.
    m_options = options;
    wxView* view = GetFirstView();
    wxWindow* frame = view != nullptr ? view->GetFrame() : nullptr;
    // If the model gives neither reason, the failure reaches the caller without a message.
    if (!m_model.Open(options.paths, options.pane.leadCount, options.settings)) {
        // The review says why it shows nothing rather than a cut recording.
        if (!m_model.AnalysisCut().empty())
            wxMessageBox(ReviewText("IDS_TXT_ANALYSISCUT"), "Corvella", wxOK | wxICON_WARNING, frame);
        else if (!m_model.Unreadable().empty())
            wxMessageBox(wxString::FromUTF8(m_model.Unreadable()), "Corvella", wxOK | wxICON_WARNING, frame);
        return false;
    }
    WriteLog("\r\n********ECG*************");
    if (frame == nullptr)
        return false;
    SetTitle(wxString::FromUTF8(options.title));
    frame->SetLabel(GetTitle());
    m_pane = new CChanView(frame, m_model, options.pane);
    m_pane->onClose = [this] {
        if (wxDocManager* manager = GetDocumentManager())
            manager->CloseDocument(this);
    };
    m_pane->onSwapLeads = options.onSwapLeads;
    m_pane->onPrint = options.onPrint;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pane, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    // The advice pane has its place once the frame has taken its final size.
    m_pane->CallAfter([pane = m_pane] { pane->PlaceWordDialog(); });
    // A refused diagnosis does not end the review. The waves stay open, and the pane keeps its
    // diagnosis and beat-editing buttons disabled.
    if (m_model.State() == DiagnosisState::Refused)
        wxMessageBox(ReviewText("IDS_TXT_DIAGNOSISREFUSED"), "Corvella", wxOK | wxICON_WARNING, frame);
    return true;
}

bool CWaveDoc::OnCloseDocument()
{
    // The edits are saved while every window still exists.
    if (!m_saved && m_pane != nullptr) {
        // Set before the work starts, because the message boxes below run an event loop in which a
        // second close could arrive. The edits are saved once, and not at all when Start never
        // made a pane.
        m_saved = true;
        if (!m_pane->ReleaseWordDialog())
            WriteLog("review: the place of the word-selection dialog could not be saved");
        m_lastSave =
            m_model.SaveOnClose(m_pane->GetAdviceText().utf8_string(), m_pane->GetWavePane()->GetStartOffset());
        if (m_lastSave.writeRemark && m_options.database != nullptr) {
            if (UpdateCaseRemark(*m_options.database, m_options.caseId, m_lastSave.remark)) {
                if (m_options.onRemarkSaved)
                    m_options.onRemarkSaved(m_lastSave.remark);
            } else {
                // A failed database update joins the files that failed, so the one message below
                // names them together.
                m_lastSave.failures.push_back("CaseRemark");
            }
        }
        // Rule 6 of the model: the edits were not written over another analysis.
        if (m_lastSave.reanalysed)
            wxMessageBox(ReviewText(ReplacedCaseTextKey(m_lastSave.change, true)), "Corvella", wxOK | wxICON_WARNING,
                         m_pane->GetParent());
        if (!m_lastSave.Ok()) {
            wxString files;
            for (const std::string& failure : m_lastSave.failures)
                files += "\n" + wxString::FromUTF8(failure);
            wxMessageBox(ReviewText("IDS_TXT_SAVEFAILED") + files, "Corvella", wxOK | wxICON_ERROR,
                         m_pane->GetParent());
        }
    }
    // The base call does not delete the document, so m_options can still be read after it.
    // onClosed also runs for a document whose Start failed.
    const bool closed = wxDocument::OnCloseDocument();
    if (m_options.onClosed)
        m_options.onClosed();
    return closed;
}

CMultiDocTemplate* RegisterReviewTemplate(wxDocManager& manager)
{
    if (CMultiDocTemplate* existing = FindDocTemplate(manager, kTemplateReview))
        return existing;
    const DocTemplateEntry entry {kTemplateReview, "12-Lead ECG", wxCLASSINFO(CWaveDoc), wxCLASSINFO(CReviewView),
                                  &CreateReviewFrame};
    return new CMultiDocTemplate(&manager, entry); // the manager owns it
}

CWaveDoc* OpenReviewDocument(wxDocManager& manager, const ReviewOpenOptions& options)
{
    RegisterReviewTemplate(manager);
    auto* doc = dynamic_cast<CWaveDoc*>(OpenNewDocument(manager, kTemplateReview));
    if (doc == nullptr)
        return nullptr;
    if (!doc->Start(options)) {
        // Forced closing also removes the view and frame already made for the document and deletes
        // the document itself, so doc must not be used afterwards.
        manager.CloseDocument(doc, true);
        return nullptr;
    }
    return doc;
}
