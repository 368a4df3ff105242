#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/controls/ui/CSkinHeadCtrl.h"
#include "workstation/core/CLanguage.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "platform/IniFile.h"
#include "workstation/core/tests/support/ToolkitComplaints.h"
#include "platform/ProgramFolder.h"
#include "workstation/interchange/AutoImportWorker.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"
#include "workstation/interchange/ui/CDlgDownloadCase.h"
#include "workstation/interchange/tests/ui/UiTestSupport.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <sys/stat.h>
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
    // Called between making the dialog and showing it.
    std::function<void()> beforeShow;
    // The program's record of the files set aside that were logged.
    CSetAsideLog* logged = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(StartWindows()) << "no display (run under xvfb-run)";
        fs::create_directories(source);
        fs::create_directories(programDir);
        for (const char* file : {"Case1", "Case2"})
            ASSERT_NO_FATAL_FAILURE(AddCase(file, SyntheticCase(file).CaseBirthday));
        settings.localPath = source;
    }

    // A case file waiting in the source, examined on 2023-04-05.
    void AddCase(const std::string& name, const SYSTEMTIME& birthday)
    {
        CASE_INFO record = SyntheticCase(name);
        record.CaseBirthday = birthday;
        MakeStampedAecg(source + "/" + name + ".aECG", record);
    }

    // Runs the steps inside the event loop, the dialog made in the first
    // step as the Import command makes it. The dialog goes with the test.
    void Run(std::vector<std::function<bool()>> steps)
    {
        steps.insert(steps.begin(), [this] {
            dialog = new CDlgDownloadCase(nullptr, programDir, settings, logged);
            if (beforeShow)
                beforeShow();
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

    // Shows the dialog modal and takes the steps in turn, each tried every
    // 200 ms until it comes true. After limitMs, rescue runs: it ends a
    // dialog the steps did not end, so the test fails instead of waiting for
    // ever. Results: ShowModal's code; the steps taken in taken.
    static int ShowModalTakingSteps(wxDialog& modal, const std::vector<std::function<bool()>>& steps, int limitMs,
                                    const std::function<void()>& rescue, size_t& taken)
    {
        taken = 0;
        wxTimer pace;
        pace.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (taken < steps.size() && steps[taken]())
                ++taken;
        });
        wxTimer limit;
        limit.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { rescue(); });
        modal.CallAfter([&] {
            pace.Start(200);
            limit.StartOnce(limitMs);
        });
        const int code = modal.ShowModal();
        pace.Stop();
        limit.Stop();
        return code;
    }

    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (long row = 0; row < list->GetItemCount(); ++row)
            texts.push_back(list->GetItemText(row, column).utf8_string());
        return texts;
    }

    // A press, a move and a release of the left button on the header.
    static void Drag(CSkinHeadCtrl* header, int fromX, int toX)
    {
        for (auto [type, x] : {std::pair {wxEVT_LEFT_DOWN, fromX},
                               {wxEVT_MOTION, fromX + (toX - fromX) / 2},
                               {wxEVT_MOTION, toX},
                               {wxEVT_LEFT_UP, toX}}) {
            wxMouseEvent event(type);
            event.m_x = x;
            event.m_y = header->GetClientSize().y / 2;
            event.m_leftDown = type != wxEVT_LEFT_UP;
            event.SetEventObject(header);
            header->GetEventHandler()->ProcessEvent(event);
        }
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
            // The imported cases are measured by Reanalyse before their
            // review opens: the dialog says so.
            return fs::exists(source + "/done/0000002_Case2.aECG") && !dialog->IsListing() &&
                   dialog->HintText() == "Import pass done; looking again in 10 seconds.\nAn imported case holds its "
                                         "recording only: choose it on the start page and Reanalyse it; 12-Lead ECG "
                                         "then opens its review.";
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

// An index or a table beside the case table with its root page replaced by
// a well-formed empty leaf: the pass refused to import, and the dialog said
// "No case files found" beside the files it had just listed. For each, read
// from the database's own list, with and without the folder of the case
// imported before: exactly when the engine's full check finds the database
// inconsistent the pass imports nothing and the dialog names the damage;
// otherwise the file comes in under the next number the table does not
// hold.
TEST_F(ImporterDialog, APassBesideAnEmptiedIndexOrTableNamesTheDamage)
{
    std::string id, reason;
    ASSERT_TRUE(ImportSingleAecgFile(source + "/Case1.aECG", programDir, id, reason)) << reason;
    ASSERT_EQ(id, "0000001");
    const std::string made = programDir;
    const std::vector<EmptiableObject> objects = EmptiableObjects(made + kCaseDatabaseFile);
    ASSERT_GE(objects.size(), 7u);
    bool pictured = false;
    for (const EmptiableObject& object : objects) {
        for (const bool missing : {false, true}) {
            SCOPED_TRACE(object.type + " " + object.name + (missing ? ", case 0000001's folder missing" : ""));
            TempFolder folder;
            programDir = folder.Path() + "/prog/";
            source = folder.Path() + "/incoming";
            settings.localPath = source;
            fs::copy(made, programDir, fs::copy_options::recursive);
            fs::create_directories(source);
            fs::copy_file(temp.Path() + "/incoming/Case2.aECG", source + "/Case2.aECG");
            if (missing)
                fs::remove_all(programDir + "Archive/0000001");
            ASSERT_TRUE(EmptyObject(programDir + kCaseDatabaseFile, object));
            const bool consistent = IntegrityVerdict(programDir + kCaseDatabaseFile) == "ok";
            const std::string stopped =
                "Import stopped: the case database " + programDir + kCaseDatabaseFile + " is damaged (";
            std::string hint;
            Run({
                [&] {
                    dialog->OnStartStop(click);
                    return true;
                },
                [&] {
                    hint = dialog->HintText();
                    return consistent ? fs::exists(source + "/done/0000002_Case2.aECG") && !dialog->IsListing() &&
                                            hint.rfind("Import pass done", 0) == 0
                                      : hint.rfind(stopped, 0) == 0;
                },
                [&] {
                    if (!consistent && !pictured) {
                        SaveScreenshot(dialog, "interchange-importer-damaged-database.png");
                        pictured = true;
                    }
                    dialog->OnStartStop(click);
                    return true;
                },
            });
            if (consistent) {
                EXPECT_TRUE(fs::exists(programDir + "Archive/0000002/ecg.kdx"));
                continue;
            }
            EXPECT_NE(hint.find(object.name), std::string::npos) << hint;
            EXPECT_EQ(hint.find("malformed"), std::string::npos) << hint;
            EXPECT_NE(hint.find("Looking again in 10 seconds."), std::string::npos) << hint;
            EXPECT_TRUE(fs::exists(source + "/Case2.aECG"));
            EXPECT_FALSE(fs::exists(programDir + "Archive/0000002"));
        }
    }
    EXPECT_TRUE(pictured);
}

// The list's header is the skinned one: a click on a column puts the
// orange sort arrow there and sorts the rows by it; a second click turns
// both; a new listing clears the arrow. Ages sort as numbers.
TEST_F(ImporterDialog, SkinnedHeaderSortsByTheClickedColumn)
{
    // Examined on 2023-04-05: 9, 10 and 65 years old; Case1 and Case2 are 43.
    ASSERT_NO_FATAL_FAILURE(AddCase("Case3", SYSTEMTIME {2013, 6, 0, 1, 0, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(AddCase("Case4", SYSTEMTIME {2013, 1, 0, 1, 0, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(AddCase("Case5", SYSTEMTIME {1958, 1, 0, 1, 0, 0, 0, 0}));
    using Texts = std::vector<std::string>;
    CSkinHeadCtrl* header = nullptr;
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
    const auto columnLeft = [&](int column) {
        int left = 0;
        for (int c = 0; c < column; ++c)
            left += header->GetColumns()[static_cast<size_t>(c)].width_px;
        return left;
    };
    constexpr int kAge = 4, kFile = 6;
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
        [&] { return !dialog->IsListing() && list->GetItemCount() == 5; },
        [&] {
            EXPECT_EQ(Column(kFile), (Texts {"Case1.aECG", "Case2.aECG", "Case3.aECG", "Case4.aECG", "Case5.aECG"}));
            EXPECT_EQ(Column(kAge), (Texts {"43", "43", "9", "10", "65"}));
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(header->GetColumns()[c].width_px, list->GetColumnWidth(c)) << c;
            header->ClickAt(columnLeft(kAge) + 5);
            EXPECT_EQ(header->GetSortColumn(), kAge);
            EXPECT_TRUE(header->IsSortAscending());
            EXPECT_EQ(Column(kAge), (Texts {"9", "10", "43", "43", "65"}));
            EXPECT_EQ(Column(kFile), (Texts {"Case3.aECG", "Case4.aECG", "Case1.aECG", "Case2.aECG", "Case5.aECG"}));
            header->ClickAt(columnLeft(kAge) + 5);
            EXPECT_FALSE(header->IsSortAscending());
            EXPECT_EQ(Column(kAge), (Texts {"65", "43", "43", "10", "9"}));

            header->ClickAt(columnLeft(kFile) + 5);
            EXPECT_EQ(header->GetSortColumn(), kFile);
            EXPECT_TRUE(header->IsSortAscending());
            EXPECT_EQ(Column(kFile), (Texts {"Case1.aECG", "Case2.aECG", "Case3.aECG", "Case4.aECG", "Case5.aECG"}));
            header->ClickAt(columnLeft(kFile) + 5);
            EXPECT_FALSE(header->IsSortAscending());
            EXPECT_EQ(Column(kFile), (Texts {"Case5.aECG", "Case4.aECG", "Case3.aECG", "Case2.aECG", "Case1.aECG"}));
            header->Update();
            return true;
        },
        [&] {
            int leftmost = 0;
            EXPECT_GT(arrowPixels(leftmost), 20) << "the arrow is drawn";
            EXPECT_GE(leftmost, columnLeft(kFile)) << "in the sorted column";
            SaveScreenshot(dialog, "interchange-importer-sorted.png");
            dialog->OnRefresh(click);
            return true;
        },
        [&] { return !dialog->IsListing() && list->GetItemCount() == 5; },
        [&] {
            EXPECT_EQ(header->GetSortColumn(), -1) << "a new listing clears the arrow";
            EXPECT_EQ(Column(kFile), (Texts {"Case1.aECG", "Case2.aECG", "Case3.aECG", "Case4.aECG", "Case5.aECG"}));
            return true;
        },
    });
}

// A column's right divider dragged on the header resizes the column in the
// header and in the list, as the list's own header did; a press there
// sorts nothing. Scrolled sideways, the header's columns stay over the
// list's.
TEST_F(ImporterDialog, ColumnsResizeByDraggingTheirDividers)
{
    CSkinHeadCtrl* header = nullptr;
    const auto widths = [&] {
        std::vector<int> header_px, list_px;
        for (int c = 0; c < 7; ++c) {
            header_px.push_back(header->GetColumns()[static_cast<size_t>(c)].width_px);
            list_px.push_back(list->GetColumnWidth(c));
        }
        EXPECT_EQ(header_px, list_px) << "the header's columns are the list's";
        return header_px;
    };
    Run({
        [&] {
            header = dialog->Header();
            dialog->OnRefresh(click);
            return true;
        },
        [&] { return !dialog->IsListing() && list->GetItemCount() == 2; },
        [&] {
            const std::vector<int> before = widths();
            // The divider between the name and the sex, pulled 40 pixels right.
            const int divider = before[0] + before[1];
            EXPECT_EQ(header->DividerAt(divider + 2), 1);
            Drag(header, divider + 2, divider + 42);
            std::vector<int> expected = before;
            expected[1] += 40;
            EXPECT_EQ(widths(), expected);
            EXPECT_EQ(header->GetSortColumn(), -1) << "a press on a divider is no click on a column";
            EXPECT_EQ(Column(6), (std::vector<std::string> {"Case1.aECG", "Case2.aECG"}));
            // The ID column's divider pulled 60 pixels left.
            Drag(header, before[0] - 1, before[0] - 61);
            expected[0] -= 60;
            EXPECT_EQ(widths(), expected);
            // The ID column made wide enough for the list to scroll sideways.
            Drag(header, expected[0], expected[0] + 600);
            expected[0] += 600;
            EXPECT_EQ(widths(), expected);
            return true;
        },
        [&] {
            // The scroll bar's thumb dragged 20 steps right.
            wxScrollWinEvent scroll(wxEVT_SCROLLWIN_THUMBTRACK, 20, wxHORIZONTAL);
            scroll.SetEventObject(list);
            list->GetEventHandler()->ProcessEvent(scroll);
            return true;
        },
        [&] {
            const int offset = list->CalcUnscrolledPosition(wxPoint(0, 0)).x;
            EXPECT_GT(offset, 0) << "the list scrolled sideways";
            const std::vector<int> now = widths();
            const int divider = now[0] + now[1] - offset;
            EXPECT_EQ(header->DividerAt(divider), 1) << "the divider over the list's";
            EXPECT_EQ(header->ColumnAt(divider - 5), 1);
            SaveScreenshot(dialog, "interchange-importer-resized.png");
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

// A main window of 1024x768 with the dialog made as the Import command
// makes it, without a parent. The dialog opened at the screen's top-left
// corner (where openbox maps it) in Chinese, and centred on the screen,
// not on the main window, in English; its Check Time column cut the time.
// Now it is centred on the main window wherever it was put before it
// showed, and the time shows whole in the list's font, in both languages.
TEST_F(ImporterDialog, OpensCentredOnTheMainWindowWithTheTimesWhole)
{
    struct EnglishAgain {
        ~EnglishAgain() { g_language.Load("English"); }
    } englishAgain;
    for (const std::string language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        auto* main = new wxFrame(nullptr, wxID_ANY, "Corvella", wxPoint(0, 0), wxSize(1024, 768));
        main->Show();
        wxTheApp->SetTopWindow(main);
        // Where the window manager put it.
        beforeShow = [&] { dialog->Move(0, 0); };
        const auto offCentre = [&] {
            const wxPoint a = dialog->GetScreenRect().GetPosition() + dialog->GetSize() / 2;
            const wxPoint b = main->GetScreenRect().GetPosition() + main->GetSize() / 2;
            return wxPoint(a.x - b.x, a.y - b.y);
        };
        wxPoint off;
        Run({
            [&] {
                off = offCentre();
                return std::abs(off.x) <= 1 && std::abs(off.y) <= 1;
            },
            [&] {
                dialog->OnRefresh(click);
                return true;
            },
            [&] { return !dialog->IsListing() && list->GetItemCount() == 2; },
            [&] {
                // The generic list ellipsizes a cell's text wider than its
                // column less 8 pixels; the header draws its title inside
                // 2-pixel edges.
                wxClientDC cells(list);
                cells.SetFont(list->GetFont());
                wxClientDC header(dialog->Header());
                header.SetFont(dialog->Header()->GetFont());
                const int column = 5;
                const int width = list->GetColumnWidth(column);
                for (long row = 0; row < list->GetItemCount(); ++row) {
                    const wxString time = list->GetItemText(row, column);
                    EXPECT_EQ(time.utf8_string(), "2023-04-05 14:30:27");
                    EXPECT_LE(cells.GetTextExtent(time).x + 8, width) << row;
                }
                const std::string title = dialog->Header()->GetColumns()[column].text;
                EXPECT_LE(header.GetTextExtent(wxString::FromUTF8(title)).x + 4, width) << title;
                EXPECT_EQ(dialog->Header()->GetColumns()[column].width_px, width);
                off = offCentre();
                SaveScreenshot(dialog, "interchange-importer-centred-" + language + ".png");
                return true;
            },
        });
        EXPECT_LE(std::abs(off.x), 1) << "the dialog's centre lies " << off.x << "," << off.y
                                      << " off the main window's";
        EXPECT_LE(std::abs(off.y), 1) << "the dialog's centre lies " << off.x << "," << off.y
                                      << " off the main window's";
        wxTheApp->SetTopWindow(nullptr);
        main->Destroy();
        RunEventLoopFor(100);
    }
}

// A file the importer sets aside once left the dialog saying only "no case
// files found". In a folder with a file imported before and a damaged one,
// the dialog names each with its reason.
TEST_F(ImporterDialog, NamesEveryFileSetAsideAndWhy)
{
    std::string caseId, reason;
    ASSERT_TRUE(ImportSingleAecgFile(source + "/Case1.aECG", programDir, caseId, reason)) << reason;
    ASSERT_EQ(caseId, "0000001");
    fs::remove(source + "/Case2.aECG");
    // Cut short inside the attribute on its fourth line.
    WriteText(source + "/damaged.aECG", "<AnnotatedECG>\n  <component>\n    <series>\n      <code code=\"RHY");
    // Four bytes that once ended the program in the dialog's pass.
    WriteText(source + "/bracket.aECG", "<a>]");
    struct EnglishAgain {
        ~EnglishAgain() { g_language.Load("English"); }
    } englishAgain;
    for (const std::string language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        if (language == "Chinese")
            fs::copy_file(source + "/failed/" + fs::directory_iterator(source + "/failed")->path().filename().string(),
                          source + "/Case1.aECG");
        std::vector<std::string> lines;
        Run({
            [&] {
                dialog->OnStartStop(click);
                return true;
            },
            [&] { return dialog->HintText().find("damaged.aECG") != std::string::npos && !dialog->IsListing(); },
            [&] {
                std::string text = dialog->HintText();
                for (size_t start = 0; start <= text.size();) {
                    const size_t end = std::min(text.find('\n', start), text.size());
                    lines.push_back(text.substr(start, end - start));
                    start = end + 1;
                }
                SaveScreenshot(dialog, "interchange-importer-set-aside-" + language + ".png");
                dialog->OnStartStop(click);
                return true;
            },
        });
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], g_language.GetString("IDC_TXT_DOWLOADTIP19")) << "the pass, then the files set aside";
        const auto line = [&](const std::string& file) {
            for (const std::string& l : lines)
                if (l.find(file) != std::string::npos)
                    return l;
            return std::string();
        };
        EXPECT_NE(line("Case1.aECG").find("0000001"), std::string::npos) << line("Case1.aECG");
        // The user's words in the interface's language; in English the
        // detail after them, its own summary left out.
        EXPECT_NE(line("damaged.aECG").find(g_language.GetString("IDS_TXT_IMPORTWHY5")), std::string::npos)
            << line("damaged.aECG");
        if (language == "English") {
            EXPECT_EQ(line("Case1.aECG"), "Set aside: Case1.aECG, already imported as case 0000001");
            EXPECT_EQ(line("damaged.aECG"), "Set aside: damaged.aECG, cannot be imported: the file is incomplete: it "
                                            "ends early: the tag <code> begun on line 4 is not finished");
            EXPECT_EQ(line("bracket.aECG"), "Set aside: bracket.aECG, cannot be imported: the file is incomplete: it "
                                            "ends early: the element <a> begun on line 1 is not closed");
        } else {
            EXPECT_EQ(line("damaged.aECG"), FillImportText(g_language.GetString("IDC_TXT_DOWLOADTIP21"),
                                                           {{"file", "damaged.aECG"},
                                                            {"reason", g_language.GetString("IDS_TXT_IMPORTWHY5")}}));
            EXPECT_EQ(line("bracket.aECG"), FillImportText(g_language.GetString("IDC_TXT_DOWLOADTIP21"),
                                                           {{"file", "bracket.aECG"},
                                                            {"reason", g_language.GetString("IDS_TXT_IMPORTWHY5")}}));
        }
    }
    EXPECT_TRUE(fs::exists(source + "/damaged.aECG")) << "a file not listed stays where it is";
}

// Esc did nothing (the dialog has no Cancel button for the toolkit's own
// Esc handling to press); System Settings closes on Esc. Esc and the close
// box end the dialog with Cancel, also while it imports.
TEST_F(ImporterDialog, EscAndTheCloseBoxEndItWithCancel)
{
    struct Way {
        const char* what;
        std::function<void(CDlgDownloadCase*)> close;
    };
    const Way ways[] = {
        {"Esc",
         [](CDlgDownloadCase* d) {
             wxKeyEvent press(wxEVT_CHAR_HOOK);
             press.m_keyCode = WXK_ESCAPE;
             press.SetEventObject(d);
             d->GetEventHandler()->ProcessEvent(press);
         }},
        {"the close box", [](CDlgDownloadCase* d) { d->Close(); }},
    };
    for (const Way& way : ways) {
        for (const bool running : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (running ? ", importing" : ""));
            CDlgDownloadCase modal(nullptr, programDir, settings);
            // Ends a dialog the key did not end, so the test fails instead
            // of waiting for ever.
            wxTimer rescue;
            rescue.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { modal.EndModal(wxID_OK); });
            modal.CallAfter([&] {
                if (running)
                    modal.OnStartStop(click);
                modal.CallAfter([&] { way.close(&modal); });
                rescue.StartOnce(20000);
            });
            EXPECT_EQ(modal.ShowModal(), wxID_CANCEL);
            rescue.Stop();
        }
    }
}

// The dialog named three files set aside and counted the rest ("... and 3
// more files set aside"). It names each with its reason, in a box that
// scrolls when they are many.
TEST_F(ImporterDialog, NamesEverySetAsideFileHoweverMany)
{
    for (int i = 1; i <= 6; ++i)
        WriteText(source + "/foreign" + std::to_string(i) + ".aECG", "<Other/>");
    wxTextCtrl* box = nullptr;
    Run({
        [&] {
            dialog->OnStartStop(click);
            return true;
        },
        [&] { return dialog->HintText().find("foreign6.aECG") != std::string::npos && !dialog->IsListing(); },
        [&] {
            for (wxWindow* child : dialog->GetChildren())
                if (auto* text = dynamic_cast<wxTextCtrl*>(child); text != nullptr && text->IsMultiLine())
                    box = text;
            EXPECT_NE(box, nullptr);
            if (box != nullptr) {
                EXPECT_TRUE(box->IsShown());
                EXPECT_EQ(box->GetNumberOfLines(), 6);
                for (int i = 1; i <= 6; ++i) {
                    const std::string line = box->GetLineText(i - 1).utf8_string();
                    EXPECT_EQ(line, "Set aside: foreign" + std::to_string(i) +
                                        ".aECG, cannot be imported: the file is not an HL7 aECG document: its "
                                        "root element is <Other>, not <AnnotatedECG>");
                }
                EXPECT_TRUE(dialog->GetClientRect().Contains(box->GetRect())) << "inside the dialog";
            }
            EXPECT_EQ(dialog->HintText().find("more files"), std::string::npos);
            SaveScreenshot(dialog, "interchange-importer-six-set-aside.png");
            dialog->OnStartStop(click);
            return true;
        },
    });
}

// In manual mode Stop, close, open again and Start logged every unchanged
// file set aside once more: the record of what was logged went with the
// dialog's import worker. It lives as long as the program (the one the
// import timer's passes use): a file is logged once in a run, however
// often the dialog is opened, started and stopped.
TEST_F(ImporterDialog, AFileSetAsideIsLoggedOnceInTheProgramsRun)
{
    SetProgramFolder(temp.Path());
    struct NoProgramFolder {
        ~NoProgramFolder() { SetProgramFolder(""); }
    } noProgramFolder;
    for (int i = 1; i <= 3; ++i)
        WriteText(source + "/foreign" + std::to_string(i) + ".aECG", "<Other/>");
    CSetAsideLog program;
    logged = &program;
    const auto passShown = [&] {
        return dialog->IsRunning() && !dialog->IsListing() &&
               dialog->HintText().find("foreign3.aECG") != std::string::npos;
    };
    const auto startStop = [&] {
        dialog->OnStartStop(click);
        return true;
    };
    for (int opening = 0; opening < 2; ++opening)
        Run({startStop, passShown, startStop, startStop, passShown, startStop});
    const std::string log = ReadText(temp.Path() + "/log/Log.txt");
    for (int i = 1; i <= 3; ++i) {
        const std::string line = "Import: file foreign" + std::to_string(i) + ".aECG not taken";
        size_t lines = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << line << "\n" << log;
    }
}

// The list showed the document's gender code ("F", "M") as it stands, in
// the Chinese interface too; it reads as the case list says it.
TEST_F(ImporterDialog, TheSexColumnSaysTheSexInTheInterfacesLanguage)
{
    struct EnglishAgain {
        ~EnglishAgain() { g_language.Load("English"); }
    } englishAgain;
    for (const std::string language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        const std::string female = g_language.GetString("IDS_TXT_FEMALE");
        ASSERT_FALSE(female.empty());
        Run({
            [&] {
                dialog->OnRefresh(click);
                return true;
            },
            [&] { return !dialog->IsListing() && list->GetItemCount() == 2; },
            [&] {
                // Both synthetic cases are of a woman (sex code "1").
                EXPECT_EQ(Column(2), (std::vector<std::string> {female, female}));
                return true;
            },
        });
    }
}

// The reasons said what the parser met, not what the file is: a UTF-16
// document "not well-formed XML: XML_ERROR_PARSING at line 1", a binary
// file "empty or blank", a PDF "ends early: the element <<>", deep nesting
// "XML_ELEMENT_DEPTH_EXCEEDED at line 2", a pipe "not a regular file::".
// Each line says in the user's words, in the interface's language, what
// the file is.
TEST_F(ImporterDialog, EachReasonSaysWhatTheFileIsInTheInterfacesLanguage)
{
    fs::remove(source + "/Case1.aECG");
    fs::remove(source + "/Case2.aECG");
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("<?xml version=\"1.0\"?>\n<AnnotatedECG/>\n"))
        utf16 += std::string {c, '\0'};
    std::string deep = "<AnnotatedECG>\n";
    for (int k = 0; k < 600; ++k)
        deep += "<component>";
    WriteText(source + "/wide.aECG", utf16);
    WriteText(source + "/binary.aECG", std::string("\0\x01\x02\x03", 4));
    WriteText(source + "/report.aECG", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
    WriteText(source + "/deep.aECG", deep);
    ASSERT_EQ(mkfifo((source + "/pipe.aECG").c_str(), 0600), 0);
    const std::pair<const char*, const char*> files[] = {
        {"wide.aECG", "IDS_TXT_IMPORTWHY14"},   {"binary.aECG", "IDS_TXT_IMPORTWHY15"},
        {"report.aECG", "IDS_TXT_IMPORTWHY16"}, {"deep.aECG", "IDS_TXT_IMPORTWHY17"},
        {"pipe.aECG", "IDS_TXT_IMPORTWHY18"},
    };
    struct EnglishAgain {
        ~EnglishAgain() { g_language.Load("English"); }
    } englishAgain;
    for (const std::string language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        std::string text;
        Run({
            [&] {
                dialog->OnRefresh(click);
                return true;
            },
            [&] { return !dialog->IsListing() && dialog->HintText().find("pipe.aECG") != std::string::npos; },
            [&] {
                text = dialog->HintText();
                SaveScreenshot(dialog, "interchange-importer-reasons-" + language + ".png");
                return true;
            },
        });
        for (const auto& [file, key] : files) {
            std::string words = g_language.GetString(key);
            ASSERT_FALSE(words.empty()) << key;
            const size_t at = words.find("{encoding}");
            if (at != std::string::npos)
                words.replace(at, 10, "UTF-16");
            const std::string line = text.substr(text.find(file), text.find('\n', text.find(file)) - text.find(file));
            EXPECT_NE(line.find(words), std::string::npos) << line;
            EXPECT_EQ(line.find("XML_"), std::string::npos) << line;
            EXPECT_EQ(line.find("::"), std::string::npos) << line;
            // The words once; in Chinese nothing but them.
            EXPECT_EQ(line.find(words, line.find(words) + 1), std::string::npos) << line;
            if (language == "Chinese") {
                // The line from the file's name on.
                const std::string whole =
                    FillImportText(g_language.GetString("IDC_TXT_DOWLOADTIP21"), {{"file", file}, {"reason", words}});
                EXPECT_EQ(line, whole.substr(whole.find(file)));
            }
        }
        if (language == "English") {
            EXPECT_NE(text.find("Set aside: report.aECG, cannot be imported: the file is a PDF document, not an HL7 "
                                "aECG document: it begins with \"%PDF-1.4\""),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("Set aside: binary.aECG, cannot be imported: the file holds binary data, not text: "
                                "byte 1 is a zero byte"),
                      std::string::npos)
                << text;
        }
    }
}

// Notes the message boxes the dialog shows.
struct BoxWatch : wxModalDialogHook {
    int opened = 0;
    int closed = 0;
    BoxWatch() { Register(); }
    ~BoxWatch() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr)
            ++opened;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr)
            ++closed;
    }
};

// Esc did nothing after Refresh (English 3 of 3, Chinese 1 of 1): the
// button clicked had the keyboard and was disabled while the folder was
// listed, and GTK gave the keyboard to nobody. Esc, pressed through the
// toolkit as a user presses it, ends the dialog whatever held the
// keyboard; also after Start without a folder, whose message box takes
// the keyboard for a while.
TEST_F(ImporterDialog, EscEndsItAfterRefreshAndAfterStartWithoutAFolder)
{
    struct EnglishAgain {
        ~EnglishAgain() { g_language.Load("English"); }
    } englishAgain;
    struct Case {
        const char* what;
        int button;
        bool withFolder;
    };
    const Case cases[] = {
        {"after Refresh", CDlgDownloadCase::kIdRefresh, true},
        {"after Start without a folder", CDlgDownloadCase::kIdStart, false},
    };
    for (const std::string language : {"English", "Chinese"}) {
        ASSERT_GT(g_language.Load(language), 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(language + ", " + c.what);
            ImportSettings chosen = settings;
            if (!c.withFolder)
                chosen.localPath.clear();
            CDlgDownloadCase modal(nullptr, programDir, chosen);
            BoxWatch boxes;
            wxUIActionSimulator input;
            // Each step waits for its moment, tried again every 200 ms.
            const std::vector<std::function<bool()>> steps = {
                [&] { return modal.IsShown() && modal.Header()->GetColumns().size() == 7; },
                [&] {
                    // The button clicked with the mouse, as a user does.
                    const wxWindow* button = modal.FindWindow(c.button);
                    input.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
                    input.MouseClick();
                    return true;
                },
                [&] { return c.withFolder ? !modal.IsListing() && modal.CaseFiles().size() == 2 : boxes.opened == 1; },
                [&] {
                    if (!c.withFolder)
                        input.Char(WXK_RETURN); // the message box's OK
                    return true;
                },
                [&] { return boxes.closed == boxes.opened; },
                [&] {
                    input.MouseMove(modal.GetScreenRect().GetPosition() + wxPoint(40, 40));
                    input.Char(WXK_ESCAPE);
                    return true;
                },
            };
            size_t next = 0;
            // The key should end the dialog.
            EXPECT_EQ(ShowModalTakingSteps(
                          modal, steps, 30000, [&] { modal.EndModal(wxID_OK); }, next),
                      wxID_CANCEL);
            EXPECT_EQ(next, steps.size()) << "step " << next << " never came true";
            EXPECT_EQ(boxes.opened, c.withFolder ? 0 : 1);
        }
    }
}

} // namespace

// The folder chooser of the Browse button opened with an empty title. It
// says what it chooses, in English and in Chinese.
TEST_F(ImporterDialog, TheFolderChooserSaysWhatItChooses)
{
    struct ChooserWatch : wxModalDialogHook {
        std::vector<std::string> messages;
        ChooserWatch() { Register(); }
        ~ChooserWatch() override { Unregister(); }
        int Enter(wxDialog* dialog) override
        {
            if (auto* chooser = dynamic_cast<wxDirDialog*>(dialog)) {
                messages.push_back(chooser->GetMessage().utf8_string());
                return wxID_CANCEL;
            }
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}
    };
    struct EnglishAgain {
        ~EnglishAgain() { g_language.Load("English"); }
    } englishAgain;
    for (const std::string language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        ChooserWatch watch;
        Run({[&] {
            wxWindow* browse = dialog->FindWindow(CDlgDownloadCase::kIdBrowse);
            EXPECT_NE(browse, nullptr);
            if (browse != nullptr) {
                wxCommandEvent press(wxEVT_BUTTON, browse->GetId());
                press.SetEventObject(browse);
                browse->GetEventHandler()->ProcessEvent(press);
            }
            return true;
        }});
        ASSERT_EQ(watch.messages.size(), 1u);
        EXPECT_EQ(watch.messages[0], g_language.GetString("IDS_TXT_IMPORTSOURCEFOLDER"));
        EXPECT_FALSE(watch.messages[0].empty());
    }
}

namespace {

// Answers each message box with OK at once and keeps its text and title.
struct BoxTexts : wxModalDialogHook {
    std::vector<std::string> texts;
    std::vector<std::string> titles;
    BoxTexts() { Register(); }
    ~BoxTexts() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (box == nullptr)
            return wxID_NONE;
        texts.push_back(box->GetMessage().utf8_string());
        titles.push_back(box->GetTitle().utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

std::string StoredLocalFolder(const std::string& programDir)
{
    return CIniFile(programDir + "Settings.ini").GetString("FTP", "LOCALPATH", "");
}

} // namespace

// The case path took the focus and showed a caret but ignored the keys. A
// folder typed there, as a user types it, is taken with Enter: stored and
// listed; one that is not there is refused by a box that names it, and the
// folder in use stays.
TEST_F(ImporterDialog, TheCasePathTakesATypedFolderAndRefusesOneThatIsNotThere)
{
    const std::string other = temp.Path() + "/other ward";
    fs::create_directories(other);
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename().string().rfind("Case2", 0) == 0)
            fs::copy(entry.path(), other + "/" + entry.path().filename().string());
    const std::string missing = temp.Path() + "/no such ward";
    CDlgDownloadCase modal(nullptr, programDir, settings);
    auto* path = dynamic_cast<wxTextCtrl*>(modal.FindWindow(CDlgDownloadCase::kIdPath));
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->IsEditable());
    EXPECT_TRUE(path->AcceptsFocus());
    BoxTexts boxes;
    wxUIActionSimulator input;
    const auto type = [&](const std::string& text) {
        input.MouseMove(path->GetScreenRect().GetPosition() + path->GetSize() / 2);
        input.MouseClick();
        input.Char('A', wxMOD_CONTROL); // all the field holds, replaced
        input.Text(text.c_str());
        input.Char(WXK_RETURN);
    };
    const std::vector<std::function<bool()>> steps = {
        [&] { return modal.IsShown() && modal.Header()->GetColumns().size() == 7; },
        [&] {
            type(other);
            return true;
        },
        [&] { return !modal.IsListing() && modal.CaseFiles().size() == 1; },
        [&] {
            EXPECT_EQ(modal.CaseFiles()[0].strFileName, "Case2.aECG");
            EXPECT_EQ(StoredLocalFolder(programDir), other);
            EXPECT_EQ(path->GetValue().utf8_string(), other);
            EXPECT_TRUE(boxes.texts.empty());
            type(missing);
            return true;
        },
        [&] { return boxes.texts.size() == 1; },
        [&] {
            EXPECT_NE(boxes.texts[0].find(missing), std::string::npos) << boxes.texts[0];
            EXPECT_FALSE(boxes.titles[0].empty());
            EXPECT_EQ(StoredLocalFolder(programDir), other) << "a folder that is not there was stored";
            // Refresh lists the folder in use, not the one refused.
            wxCommandEvent refresh(wxEVT_BUTTON, CDlgDownloadCase::kIdRefresh);
            modal.OnRefresh(refresh);
            return true;
        },
        [&] { return boxes.texts.size() == 2 && !modal.IsListing(); },
        [&] {
            EXPECT_EQ(modal.CaseFiles().size(), 1u);
            if (modal.CaseFiles().size() == 1) {
                EXPECT_EQ(modal.CaseFiles()[0].strFileName, "Case2.aECG");
            }
            modal.EndModal(wxID_CANCEL);
            return true;
        },
    };
    size_t next = 0;
    ShowModalTakingSteps(
        modal, steps, 60000, [&] { modal.EndModal(wxID_OK); }, next);
    EXPECT_EQ(next, steps.size()) << "step " << next << " never came true";
}

// From an FTP server the path shows the server's folder, set on the
// settings' import page: the field takes neither the keys nor the focus.
TEST_F(ImporterDialog, TheServersFolderIsShownWithoutTakingTheFocus)
{
    settings.importSource = 0;
    settings.ftpPath = "/export/ecg";
    CDlgDownloadCase modal(nullptr, programDir, settings);
    auto* path = dynamic_cast<wxTextCtrl*>(modal.FindWindow(CDlgDownloadCase::kIdPath));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetValue().utf8_string(), "/export/ecg");
    EXPECT_FALSE(path->IsEditable());
    EXPECT_FALSE(path->AcceptsFocus());
    wxUIActionSimulator input;
    bool clicked = false;
    wxWindow* focused = nullptr;
    wxTimer pace;
    pace.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!modal.IsShown())
            return;
        if (!clicked) {
            input.MouseMove(path->GetScreenRect().GetPosition() + path->GetSize() / 2);
            input.MouseClick();
            clicked = true;
            return;
        }
        focused = wxWindow::FindFocus();
        modal.EndModal(wxID_CANCEL);
    });
    modal.CallAfter([&] { pace.Start(300); });
    modal.ShowModal();
    EXPECT_TRUE(clicked);
    EXPECT_NE(focused, path) << "a click gave the field the focus";
}

namespace {
// A chooser keeps its settings in the desk's store, which a virtual screen
// has none of; chosen before the toolkit starts, for every test here.
const bool kMemorySettings = setenv("GSETTINGS_BACKEND", "memory", 1) == 0;
} // namespace

// The folder chooser of the Browse button, pressed with the mouse as a
// user presses it and shown for real, draws no complaint from the toolkit
// (it printed a critical of a widget given an event before it was realized).
TEST_F(ImporterDialog, TheFolderChooserOpensAndClosesWithoutToolkitComplaints)
{
    ToolkitComplaints complaints;
    struct ChooserWatch : wxModalDialogHook {
        wxDirDialog* chooser = nullptr;
        int shown = 0;
        ChooserWatch() { Register(); }
        ~ChooserWatch() override { Unregister(); }
        int Enter(wxDialog* dialog) override
        {
            if (auto* dir = dynamic_cast<wxDirDialog*>(dialog)) {
                chooser = dir;
                ++shown;
            }
            return wxID_NONE;
        }
        void Exit(wxDialog* dialog) override
        {
            if (dialog == chooser)
                chooser = nullptr;
        }
    } watch;
    CDlgDownloadCase modal(nullptr, programDir, settings);
    wxWindow* browse = modal.FindWindow(CDlgDownloadCase::kIdBrowse);
    ASSERT_NE(browse, nullptr);
    wxUIActionSimulator input;
    int waited = 0;
    const std::vector<std::function<bool()>> steps = {
        [&] { return modal.IsShown() && modal.Header()->GetColumns().size() == 7 && !modal.IsListing(); },
        [&] {
            complaints.Stage("the Browse button pressed");
            input.MouseMove(browse->GetScreenRect().GetPosition() + browse->GetSize() / 2);
            input.MouseClick();
            return true;
        },
        // Shown a while, the toolkit's own work on it done.
        [&] { return watch.chooser != nullptr && ++waited > 5; },
        [&] {
            complaints.Stage("the chooser closed");
            waited = 0;
            return true;
        },
        // Escape again while a loaded machine has not given the chooser
        // the keys yet.
        [&] {
            if (watch.chooser == nullptr)
                return true;
            if (waited++ % 10 == 0)
                input.Char(WXK_ESCAPE);
            return false;
        },
        [&] { return ++waited > 10; },
        [&] {
            modal.EndModal(wxID_CANCEL);
            return true;
        },
    };
    size_t next = 0;
    ShowModalTakingSteps(
        modal, steps, 60000,
        [&] {
            // The native chooser cannot be ended from here: a chooser that
            // never closed fails the test at once rather than at its time limit.
            if (watch.chooser != nullptr) {
                std::fprintf(stderr, "the folder chooser never closed (step %zu)\n", next);
                std::_Exit(1);
            }
            modal.EndModal(wxID_CANCEL);
        },
        next);
    EXPECT_EQ(next, steps.size()) << "step " << next << " never came true";
    EXPECT_EQ(watch.shown, 1);
    ASSERT_TRUE(kMemorySettings);
    EXPECT_EQ(complaints.Text(), "") << "the toolkit complained";
}
