// Starts wxWidgets once for the window tests (they run under a virtual X
// display) and shuts it down after the last one.
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <gtest/gtest.h>

namespace {

class WxTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A failed wx check fails the test instead of waiting on a dialog.
        wxSetAssertHandler(
            [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
                ADD_FAILURE_AT(file.utf8_str(), line) << "wx check failed in " << func << ": " << cond << " " << msg;
            });
        wxApp::SetInstance(new wxApp());
        static char name[] = "corvella_window_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        m_started = wxEntryStart(argc, argv);
        ASSERT_TRUE(m_started) << "no display for the window tests (run them under xvfb-run)";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxInitAllImageHandlers();
        // Log messages go to the test output, never into a window that waits.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }
    void TearDown() override
    {
        if (!m_started)
            return;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

private:
    bool m_started = false;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

} // namespace
