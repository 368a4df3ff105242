// The 12-lead review on analysed demo cases: it opens in 12, 15 and 18
// leads and with Frank leads, its ruler measures a beat interval, closing
// keeps the edits, and pictures of the window, the diagnosis page and the
// caliper dialog land in build/test-artifacts in English and Chinese.

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/ui/CQuillon2App.h"
#include "workstation/review/tests/ReviewCaseSupport.h"
#include "workstation/review/ui/CCHANSFrame.h"
#include "workstation/review/ui/CChanWaveView.h"
#include "workstation/review/ui/CDiagnoseView.h"
#include "workstation/review/ui/CDlgScaler.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/docmdi.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

// The start page's windows, linked in with the document templates, name the
// application object; these tests never open them.
CQuillon2App& wxGetApp()
{
    return *static_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

void Settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

void SaveScreenshot(wxWindow* window, const std::string& name)
{
    window->Raise();
    window->Refresh();
    window->Update();
    Settle(40);
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(artifacts + "/" + name), wxBITMAP_TYPE_PNG));
}

class ReviewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        SetProgramFolder(PROGRAM_DIR);
        ASSERT_GT(g_language.Load("English"), 0);
        manager = new wxDocManager;
        parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Corvella", wxPoint(0, 0), wxSize(1280, 1000));
        wxTheApp->SetTopWindow(parent);
        parent->Show();
        Settle();
    }
    void TearDown() override
    {
        if (manager == nullptr)
            return;
        manager->CloseDocuments(true);
        parent->Destroy();
        Settle();
        delete manager;
        g_language.Load("English");
    }

    CWaveDoc* Open(const std::string& caseFolder, int leads)
    {
        ReviewOpenOptions options;
        options.paths = MakeCasePaths(caseFolder);
        options.pane.programDir = folder.Path() + "/";
        options.pane.leadCount = leads;
        options.caseId = std::filesystem::path(caseFolder).filename().string();
        options.title = options.caseId + " Demo";
        CWaveDoc* doc = OpenReviewDocument(*manager, options);
        Settle();
        return doc;
    }

    TempFolder folder;
    wxDocManager* manager = nullptr;
    wxDocMDIParentFrame* parent = nullptr;
};

} // namespace

TEST_F(ReviewWindow, OpensEveryLeadCountAndKeepsEditsOnClose)
{
    for (int leads : {12, 15, 18}) {
        const std::string caseFolder = MakeAnalysedCase(folder, "case" + std::to_string(leads), leads);
        ASSERT_FALSE(caseFolder.empty());
        CWaveDoc* doc = Open(caseFolder, leads);
        ASSERT_NE(doc, nullptr) << leads;
        EXPECT_EQ(doc->Model().State(), DiagnosisState::Loaded);
        CChanView* pane = doc->Pane();
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->LeadCount(), leads);
        // The beats of the first screen and the heart rate beside them.
        CChanWaveView* wave = pane->GetWavePane();
        EXPECT_GT(wave->GetBeatWindow().Count(), 2) << leads;
        EXPECT_FALSE(pane->GetHeartRateText().IsEmpty());
        SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-" + std::to_string(leads) + "-english.png");
        if (leads == 12) {
            pane->ShowDiagnosis(true);
            Settle();
            SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-diagnosis-english.png");
            pane->ShowDiagnosis(false);
            Settle();
        }

        // The ruler between two beats measures their RR interval.
        const wave::BeatWindow& beats = wave->GetBeatWindow();
        const int rr = wave::BeatPosition(beats.records[2]) - wave::BeatPosition(beats.records[1]);
        const wave::RulerResult ruler = wave->MeasureDrag(wxPoint(beats.x[1], 100), wxPoint(beats.x[2] + 1, 141));
        EXPECT_NEAR(ruler.time_ms, rr, wave::MsPerPixel(wave->GetSpeedIndex()) * 2) << leads;
        EXPECT_DOUBLE_EQ(ruler.amplitude_mV, 1.0);

        // A typed heart rate and the scrolled position are kept.
        doc->Model().m_global.m_nHR = 66;
        ASSERT_TRUE(wave->ScrollToPos(2000ULL * 2 * leads));
        const CasePaths paths = MakeCasePaths(caseFolder);
        manager->CloseDocument(doc);
        Settle();
        CReviewModel again;
        ASSERT_TRUE(again.Open(paths, leads, ReviewSettings {}));
        EXPECT_EQ(again.m_global.m_nHR, 66);
        EXPECT_EQ(again.m_stripOffset, 2000ULL * 2 * leads);
    }
}

TEST_F(ReviewWindow, CaseWithFrankLeadsAndChinesePictures)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "frank", 12, true);
    ASSERT_FALSE(caseFolder.empty());
    ASSERT_TRUE(std::filesystem::exists(MakeCasePaths(caseFolder).diagnose[kFrankLeads]));
    ASSERT_GT(g_language.Load("Chinese"), 0);
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-12-chinese.png");
    doc->Pane()->ShowDiagnosis(true);
    Settle();
    SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-diagnosis-chinese.png");
    manager->CloseDocument(doc);
    Settle();

    for (const char* language : {"English", "Chinese"}) {
        g_language.Load(language);
        auto* dialog = new CDlgScaler(parent, MakeCasePaths(caseFolder), 11, AnalysisSettings {},
                                      InterpretationSettings {}, false);
        ASSERT_TRUE(dialog->Opened());
        EXPECT_TRUE(dialog->Session().HasWilson());
        EXPECT_TRUE(dialog->Session().HasFrank());
        dialog->Show();
        SaveScreenshot(dialog, std::string("review-calipers-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        dialog->Destroy();
        Settle();
    }
    EXPECT_TRUE(std::filesystem::exists(MakeCasePaths(caseFolder).ecgPos));
}
