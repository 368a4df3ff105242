// The start page's case list as a window of its own.
#include "workstation/app/CCaseListBox.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/vlbox.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>* g_checks = nullptr;

void RecordCheck(const wxString& file, int line, const wxString& func, const wxString&, const wxString&)
{
    if (g_checks != nullptr)
        g_checks->push_back(wxString::Format("%s:%d %s", file, line, func).utf8_string());
}

// Collects the toolkit's failed checks while it lives.
class FailedChecks {
public:
    FailedChecks() : m_previous(wxSetAssertHandler(&RecordCheck)) { g_checks = &m_checks; }
    ~FailedChecks()
    {
        wxSetAssertHandler(m_previous);
        g_checks = nullptr;
    }
    const std::vector<std::string>& List() const { return m_checks; }

private:
    std::vector<std::string> m_checks;
    wxAssertHandler_t m_previous;
};

} // namespace

// Closed with its list dropped down (as a termination signal closes the
// program), the toolkit measured each line again after the case list was
// gone and complained once per line.
TEST(CaseListBox, ClosesWithItsListDroppedDownWithoutAComplaint)
{
    FailedChecks checks;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "cases", wxPoint(0, 0), wxSize(600, 400));
    auto* list = new CCaseListBox(frame, wxID_ANY, wxSize(400, -1));
    for (int i = 1; i <= 9; ++i)
        list->AppendCase(wxString::Format("000000%d  PATIENT %d", i, i), i % 3);
    list->SetSelection(8);
    frame->Show();
    list->Popup();
    auto* lines = dynamic_cast<wxVListBox*>(list->GetPopupControl()->GetControl());
    ASSERT_NE(lines, nullptr);
    // Laid out on the screen, its lines counted to its height.
    const auto deadline = wxGetLocalTimeMillis() + 20000;
    while (!(list->IsPopupShown() && lines->IsShownOnScreen() && lines->GetVisibleRowsEnd() > 1) &&
           wxGetLocalTimeMillis() < deadline)
        wxTheApp->Yield(true);
    ASSERT_TRUE(list->IsPopupShown());
    ASSERT_GT(lines->GetVisibleRowsEnd(), 1u);
    frame->Destroy();
    wxTheApp->Yield(true);
    EXPECT_TRUE(checks.List().empty()) << checks.List().front();
}
