#include "workstation/controls/ui/CSkinHeadCtrl.h"
#include "workstation/core/CLanguage.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"
#include "workstation/interchange/ui/CDlgDownloadCase.h"
#include "workstation/interchange/tests/ui/UiTestSupport.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace interchange_ui;

struct ImporterDialog : ::testing::Test {
    TempFolder temp;
    std::string source = temp.Path() + "/incoming";
    std::string programDir = temp.Path() + "/prog/";
    ImportSettings settings;
    CDlgDownloadCase* dialog = nullptr;
    wxListCtrl* list = nullptr;
    wxCommandEvent click;

    void SetUp() override
    {
        ASSERT_TRUE(StartWindows()) << "no display (run under xvfb-run)";
        fs::create_directories(source);
        fs::create_directories(programDir);
        for (const char* file : {"Case1", "Case2"}) {
            const std::string path = source + "/" + file + ".aECG";
            WriteRaw(path + ".raw", SyntheticFrames(12, 1000));
            ASSERT_EQ(ExportAecgXml(path + ".raw", path, SyntheticCase(file), kAecgWilsonLeads, 12, 0, false), 1);
            fs::remove(path + ".raw");
            ASSERT_TRUE(AddCaseInformation(path));
            ASSERT_EQ(StampAecgCode(path.c_str()), 1);
        }
        settings.localPath = source;
    }

    // Runs the steps inside the event loop, the dialog made in the first
    // step as the Import command makes it. The dialog goes with the test.
    void Run(std::vector<std::function<bool()>> steps)
    {
        steps.insert(steps.begin(), [this] {
            dialog = new CDlgDownloadCase(nullptr, programDir, settings);
            dialog->Show();
            list = dynamic_cast<wxListCtrl*>(dialog->FindWindow(CDlgDownloadCase::kIdList));
            EXPECT_NE(list, nullptr);
            return list != nullptr;
        });
        steps.insert(steps.begin() + 1, [this] { return list->GetColumnCount() == 7; });
        Script script(std::move(steps));
        script.Start();
        wxTheApp->OnRun();
        ASSERT_NE(dialog, nullptr);
        delete dialog;
        dialog = nullptr;
    }
};

TEST_F(ImporterDialog, ShowsColumnsAtOnceAndRowsOnRefresh)
{
    Run({
        [&] {
            EXPECT_EQ(list->GetItemCount(), 0) << "no rows before a refresh";
            dialog->OnRefresh(click);
            return true;
        },
        [&] { return !dialog->IsListing() && list->GetItemCount() == 2; },
        [&] {
            EXPECT_EQ(list->GetItemText(0, 6).utf8_string(), "Case1.aECG");
            EXPECT_EQ(list->GetItemText(0, 1).utf8_string(), "Zhang <San> & 张三");
            EXPECT_EQ(list->GetItemText(0, 4).utf8_string(), "43");
            SaveScreenshot(dialog, "interchange-importer.png");
            return true;
        },
    });
    EXPECT_FALSE(fs::exists(programDir + "Archive")) << "a refresh imports nothing";
}

TEST_F(ImporterDialog, ImportsWhileRunningAndStops)
{
    Run({
        [&] {
            dialog->OnStartStop(click);
            EXPECT_TRUE(dialog->IsRunning());
            return true;
        },
        [&] {
            return fs::exists(source + "/done/0000002_Case2.aECG") && !dialog->IsListing() &&
                   dialog->HintText() == "Import pass done; looking again in 10 seconds.";
        },
        [&] { return true; },
        [&] {
            EXPECT_EQ(list->GetItemCount(), 0);
            SaveScreenshot(dialog, "interchange-importer-running.png");
            dialog->OnStartStop(click);
            EXPECT_FALSE(dialog->IsRunning());
            return true;
        },
    });
    EXPECT_TRUE(fs::exists(programDir + "Archive/0000001/ecg.kdx"));
    EXPECT_TRUE(fs::exists(programDir + "Archive/0000002/ecg.kdx"));
}

// The list's header is the skinned one: a click on a column puts the
// orange sort arrow there and sorts the rows by it; a second click turns
// both; a new listing clears the arrow.
TEST_F(ImporterDialog, SkinnedHeaderSortsByTheClickedColumn)
{
    CSkinHeadCtrl* header = nullptr;
    const auto fileNames = [&] {
        std::vector<std::string> names;
        for (long row = 0; row < list->GetItemCount(); ++row)
            names.push_back(list->GetItemText(row, 6).utf8_string());
        return names;
    };
    // Orange pixels of the arrow on the screen, and the leftmost x of them.
    const auto arrowPixels = [&](int& leftmost) {
        const wxImage image = GrabScreenRect(header->GetScreenRect());
        int count = 0;
        leftmost = image.GetWidth();
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 158 && image.GetBlue(x, y) == 10) {
                    ++count;
                    leftmost = std::min(leftmost, x);
                }
        return count;
    };
    int fileColumnLeft = 0;
    Run({
        [&] {
            header = dialog->Header();
            EXPECT_NE(header, nullptr);
            if (header == nullptr)
                return false;
            EXPECT_EQ(header->GetColumns().size(), 7u);
            EXPECT_EQ(header->GetSortColumn(), -1);
            dialog->OnRefresh(click);
            return true;
        },
        [&] { return !dialog->IsListing() && list->GetItemCount() == 2; },
        [&] {
            EXPECT_EQ(fileNames(), (std::vector<std::string> {"Case1.aECG", "Case2.aECG"}));
            for (int c = 0; c < 6; ++c) {
                EXPECT_EQ(header->GetColumns()[c].width_px, list->GetColumnWidth(c)) << c;
                fileColumnLeft += header->GetColumns()[c].width_px;
            }
            header->ClickAt(fileColumnLeft + 5);
            EXPECT_EQ(header->GetSortColumn(), 6);
            EXPECT_TRUE(header->IsSortAscending());
            EXPECT_EQ(fileNames(), (std::vector<std::string> {"Case1.aECG", "Case2.aECG"}));
            header->ClickAt(fileColumnLeft + 5);
            EXPECT_FALSE(header->IsSortAscending());
            EXPECT_EQ(fileNames(), (std::vector<std::string> {"Case2.aECG", "Case1.aECG"}));
            header->Update();
            return true;
        },
        [&] {
            int leftmost = 0;
            EXPECT_GT(arrowPixels(leftmost), 20) << "the arrow is drawn";
            EXPECT_GE(leftmost, fileColumnLeft) << "in the sorted column";
            SaveScreenshot(dialog, "interchange-importer-sorted.png");
            dialog->OnRefresh(click);
            return true;
        },
        [&] { return !dialog->IsListing() && list->GetItemCount() == 2; },
        [&] {
            EXPECT_EQ(header->GetSortColumn(), -1) << "a new listing clears the arrow";
            EXPECT_EQ(fileNames(), (std::vector<std::string> {"Case1.aECG", "Case2.aECG"}));
            return true;
        },
    });
}

// Every text of the dialog is the language file's text for its control,
// in each language: the header, part of the list, takes none of them.
TEST_F(ImporterDialog, EveryCaptionIsTheLanguageFilesText)
{
    struct Caption {
        int id; // 0: the dialog's title
        const char* section;
        const char* key;
    };
    const Caption captions[] = {
        {0, "IDD_DLG_DOWNLOAD_CASE", "CAPTION"},
        {CDlgDownloadCase::kIdPathLabel, "IDD_DLG_DOWNLOAD_CASE", "IDC1"},
        {CDlgDownloadCase::kIdBrowse, "IDD_DLG_DOWNLOAD_CASE", "IDC3"},
        {CDlgDownloadCase::kIdRefresh, "IDD_DLG_DOWNLOAD_CASE", "IDC4"},
        {CDlgDownloadCase::kIdHint, "STRING", "IDC_TXT_DOWLOADTIP3"},
        {CDlgDownloadCase::kIdStart, "STRING", "IDC_TXT_DOWLOADTIP1"},
    };
    const char* const columnKeys[] = {"IDS_TXT_DOWNLOADLIST3", "IDS_TXT_DOWNLOADLIST5", "IDS_LIST_ITEM8",
                                      "IDS_TXT_DOWNLOADLIST6", "IDS_TXT_DOWNLOADLIST4", "IDC_TXT_DOWLOADTIP4"};
    struct EnglishAgain {
        ~EnglishAgain() { g_language.Load("English"); }
    } englishAgain;
    for (const std::string language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        CLanguage file;
        ASSERT_GT(file.Load(language), 0);
        ASSERT_GT(g_language.Load(language), 0);
        const auto text = [&](const char* section, const char* key) {
            std::string value;
            file.Lookup(section, key, value);
            EXPECT_FALSE(value.empty()) << section << " " << key;
            return value;
        };
        Run({[&] {
            for (const Caption& caption : captions) {
                wxWindow* window = caption.id == 0 ? dialog : dialog->FindWindow(caption.id);
                if (window == nullptr) {
                    ADD_FAILURE() << "no control " << caption.id;
                    continue;
                }
                const std::string shown =
                    caption.id == 0 ? dialog->GetTitle().utf8_string() : window->GetLabel().utf8_string();
                EXPECT_EQ(shown, text(caption.section, caption.key)) << caption.id;
            }
            auto* path = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CDlgDownloadCase::kIdPath));
            EXPECT_TRUE(path != nullptr && path->GetValue().utf8_string() == source) << "the path stays";
            const std::vector<SkinHeaderColumn>& columns = dialog->Header()->GetColumns();
            EXPECT_EQ(columns.size(), 7u);
            for (size_t c = 0; c < columns.size() && c < 7; ++c)
                EXPECT_EQ(columns[c].text, c == 0 ? std::string("ID") : text("STRING", columnKeys[c - 1])) << c;
            SaveScreenshot(dialog, "interchange-importer-" + language + ".png");
            return true;
        }});
    }
}

} // namespace
