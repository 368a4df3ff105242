// The archive screen, the search dialog and the review screen on the
// toolkit's memory screen, with snapshots in
// build/test-artifacts/cart-archive-*.png.
#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/archive/ArchiveCopy.h"
#include "cart/archive/ArchiveScreens.h"
#include "cart/archive/ProjectDialog.h"
#include "cart/base/GatherWindow.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/base/ShellHooks.h"
#include "cart/base/UiTextTable.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/gui/EtcFile.h"
#include "cart/gui/PngFile.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/tests/ScreenChecks.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/PrintThreads.h"
#include "cart/printer/ReportPages.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StoredCaseBuffers.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class ArchiveScreensTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        fs::create_directories(folder.Program("archive"));
        ASSERT_EQ(OpenDatabase(), 0);
    }
    void TearDown() override
    {
        CloseDatabase();
        g_Settings = DeviceSettings();
        GuiFixture::TearDown();
    }

    // Pixels of a drawing context as a PNG; results: the number of pixels
    // of the given colour inside the rectangle.
    static int Snapshot(HDC hdc, int w, int h, const std::string& name, gal_pixel colour, RECT area)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        int count = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const gal_pixel p = GetPixel(hdc, x, y);
                pixels[static_cast<size_t>(y) * w + x] = p;
                count += p == colour && x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            }
        }
        EXPECT_TRUE(WritePng(SnapshotPath(name), w, h, pixels.data(), w));
        return count;
    }

    // Regular beats stored as the case 20240101100000 with the lead-off,
    // overload and pace files a recording keeps beside its samples (none
    // marked). Results: false when the samples cannot be written.
    bool StoreRecording(int durationMs)
    {
        cartsynth::Options options;
        options.duration_ms = durationMs;
        options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
        const std::string base = folder.Program("archive/20240101100000");
        if (!cartsynth::WriteEcg(cartsynth::Generate(options), base))
            return false;
        const size_t frames = static_cast<size_t>(durationMs);
        for (const auto& [extension, bytes] :
             {std::pair<const char*, size_t> {".lost", frames * 2}, {".over", frames * 2}, {".pace", frames}})
            std::ofstream(base + extension, std::ios::binary) << std::string(bytes, '\0');
        return true;
    }

    // The review's print with its report page handed to report (on the
    // print thread) instead of the paper.
    static void PrintFromTheReviewScreenWithReport(const decltype(ResultPagePrinters::report)& report)
    {
        ResultPagePrinters pages;
        pages.report = report;
        SetResultPagePrinters(pages);
        PrintFromTheReviewScreen(400);
        SetResultPagePrinters(DefaultResultPagePrinters());
    }

    // Print pressed on the review screen, then Return once the printer is
    // free again (or after `waits` x 50 ms).
    static void PrintFromTheReviewScreen(int waits)
    {
        printerfree = 1;
        std::thread driver([waits] {
            if (WaitActive("Review")) {
                PostMessage(GetActiveWindow(), MSG_COMMAND, 0xF00C, 0); // Print
                for (int i = 0; i < 40 && (printerfree == 1 && !GetPrintTask()->printing); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                for (int i = 0; i < waits && printerfree == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                PostMessage(GetActiveWindow(), MSG_COMMAND, 1, 0);
            } else {
                ADD_FAILURE() << "no review screen";
            }
        });
        EXPECT_EQ(ReviewDialog(HWND_DESKTOP), 1);
        driver.join();
    }

    static bool WaitActive(const std::string& caption)
    {
        for (int i = 0; i < 500; ++i) {
            const HWND active = GetActiveWindow();
            if (active != HWND_NULL && GetWindowTextString(active) == caption)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    CartFolder folder;
};

TEST_F(ArchiveScreensTest, ArchiveScreenWithThirtyCases)
{
    for (int i = 0; i < 30; ++i) {
        PatientInfo patient {};
        std::snprintf(patient.szID, sizeof patient.szID, "202401011000%02d", i);
        std::snprintf(patient.szCaseID, sizeof patient.szCaseID, "P-%04d", 100 + i);
        std::snprintf(patient.szName, sizeof patient.szName, "Patient %d", i);
        std::snprintf(patient.szDateTime, sizeof patient.szDateTime, "2024-01-01 10:00:%02d", i);
        patient.iSex = static_cast<uint8_t>(i % 3);
        patient.iNum = i + 1;
        ASSERT_EQ(SaveNewPatientInfo(&patient), 1);
        folder.WriteProgram("archive/" + std::string(patient.szID) + ".ecg",
                            std::string(static_cast<size_t>(24 * (10000 + 1000 * i)), '\0'));
    }
    ArchiveScreenState state;
    ReloadArchiveState(state);
    ASSERT_EQ(state.list.Count(), 30);
    EXPECT_STREQ(state.list.rows[0].szID, "20240101100029") << "newest first";
    state.list.Press(2);
    HDC mem = CreateMemDC(1009, 600);
    PaintArchiveScreen(mem, state);
    const int selected = Snapshot(mem, 1009, 600, "cart-archive-list.png", MakePixel(0, 96, 200), {5, 98, 972, 538});
    EXPECT_GT(selected, 40000) << "the third row is highlighted";
    DeleteMemDC(mem);

    // The scroll bar's thumb stands where the page stands in the list:
    // at the top on the first page, lower on each later one, at the bottom
    // on the last.
    auto thumb = [&](const ArchiveScreenState& shown) {
        HDC dc = CreateMemDC(1009, 600);
        PaintArchiveScreen(dc, shown);
        int first = -1, last = -1;
        for (int y = 0; y < 600; ++y)
            if (GetPixel(dc, 990, y) == PIXEL_lightgray) {
                first = first < 0 ? y : first;
                last = y;
            }
        DeleteMemDC(dc);
        return std::pair {first, last};
    };
    ArchiveScreenState paged = state;
    paged.list.FirstPage();
    std::vector<std::pair<int, int>> thumbs {thumb(paged)};
    for (int page = 1; page < 4; ++page) {
        paged.list.PageDown();
        thumbs.push_back(thumb(paged));
    }
    ASSERT_EQ(paged.list.top, 24) << "the fourth page is the last";
    EXPECT_EQ(thumbs.front().first, 61) << "first page: at the top of the bar";
    EXPECT_EQ(thumbs.back().second, 537) << "last page: at the bottom of the bar";
    for (size_t k = 1; k < thumbs.size(); ++k)
        EXPECT_GT(thumbs[k].first, thumbs[k - 1].first) << "page " << k + 1 << " stands below page " << k;

    // A search narrows the list; the selection stays inside it.
    PatientInfo condition {};
    std::snprintf(condition.szName, sizeof condition.szName, "Patient 2");
    state.query = BuildPatientQuery(&condition);
    ReloadArchiveState(state);
    EXPECT_EQ(state.list.Count(), 11); // 2 and 20..29
    EXPECT_EQ(state.total, 30);
    state.list.Press(7);
    state.list.PageDown();
    EXPECT_EQ(state.list.selected, 10);
}

// Every field of the patient dialog opens the on-screen keyboard, by a
// tap on the field, on the 30 pixels before it or by the field's own
// notification (it opened nothing, so no patient data could be typed);
// numbers come back within their limits, and the diastolic pressure never
// exceeds a given systolic one.
TEST_F(ArchiveScreensTest, PatientFieldsOpenTheKeyboard)
{
    struct Call {
        int id, mode, minimum, maximum;
    };
    std::vector<Call> calls;
    const std::map<int, std::string> typed = {
        {0x901, "A123"}, {0x902, "Wang Wei"}, {0x905, "300"}, {0x906, "070"},
        {0x907, "80"},   {0x908, "90"},       {0x909, "80"},
    };
    ShellHooks hooks;
    hooks.editField = [&](HWND hDlg, int id, int mode, int minimum, int maximum) {
        calls.push_back({id, mode, minimum, maximum});
        const auto found = typed.find(id);
        if (found != typed.end())
            SetDlgItemText(hDlg, id, found->second.c_str());
    };
    SetShellHooks(hooks);
    PatientInfo record {};
    std::thread driver([this] {
        if (!WaitActive("Patient Information")) {
            ADD_FAILURE() << "no patient dialog";
            return;
        }
        const HWND dialog = GetActiveWindow();
        auto centre = [&](int id, int dx) {
            RECT r;
            GetWindowRect(GetDlgItem(dialog, id), &r);
            int x = (r.left + r.right) / 2 + dx;
            int y = (r.top + r.bottom) / 2;
            ClientToScreen(dialog, &x, &y);
            return std::pair {x, y};
        };
        // Taps on the ID and name fields, on the label before the age.
        for (const auto& [id, dx] : {std::pair {0x901, 0}, std::pair {0x902, 0}, std::pair {0x905, -45}}) {
            const auto [x, y] = centre(id, dx);
            m_input.Tap(x, y);
            ASSERT_TRUE(m_input.WaitDrained(2000));
            std::this_thread::sleep_for(100ms);
        }
        // The fields' own notifications: diastolic before systolic.
        for (int id : {0x906, 0x907, 0x908, 0x909}) {
            PostMessage(dialog, MSG_COMMAND, MAKELONG(id, EN_CLICKED), 0);
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(300ms);
        std::vector<uint32_t> pixels(1024 * 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1024; ++x)
                pixels[static_cast<size_t>(y) * 1024 + x] = GetPixel(HDC_SCREEN, x, y);
        EXPECT_TRUE(WritePng(SnapshotPath("cart-archive-patient-typed.png"), 1024, 600, pixels.data(), 1024));
        PostMessage(dialog, MSG_COMMAND, 0x2001, 0);
    });
    EXPECT_EQ(PatientInfoDialog(HWND_DESKTOP, &record, 0, -1, -1), 1);
    driver.join();
    SetShellHooks(ShellHooks {});
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].id, 0x901);
    EXPECT_EQ(calls[0].mode, 0) << "the ID on the full keyboard";
    EXPECT_EQ(calls[1].id, 0x902);
    EXPECT_EQ(calls[1].mode, 0);
    EXPECT_EQ(calls[2].id, 0x905);
    EXPECT_EQ(calls[2].mode, 1) << "the age on the digits";
    EXPECT_EQ(std::max(calls[2].minimum, calls[2].maximum), 200);
    EXPECT_STREQ(record.szCaseID, "A123");
    EXPECT_STREQ(record.szName, "Wang Wei");
    EXPECT_EQ(record.iAge, 200) << "300 is above the age limit";
    EXPECT_EQ(record.iHeight, 70) << "no leading zero";
    EXPECT_EQ(record.iWeight, 80);
    EXPECT_EQ(record.iDia, 90);
    EXPECT_EQ(record.iSys, 90) << "a systolic of 80 typed after a diastolic of 90";
}

// The factory project dialog: its switches flip and are written at once,
// its shell buttons (the language chooser lost its way in without it) open
// the shell's dialogs, and "Cancel" with the ID mandatory makes the
// patient dialog open before every recording.
TEST_F(ArchiveScreensTest, ProjectDialogSwitchesAndOpensTheShellDialogs)
{
    EXPECT_EQ(ProjectVersionText("V0201509"), "ECG V7.02  PRINT V2.01");
    EXPECT_EQ(ProjectVersionText(""), "ECG V7.02  PRINT V0.00") << "the recorder reported none";
    EXPECT_EQ(ProjectVersionText("V9"), "ECG V7.02  PRINT V0.00");

    g_BkSettings = BkSettings();
    g_BkSettings.inputcontrol = 1;
    g_Settings.ptiinput = 2;
    std::atomic<int> languages {0};
    std::atomic<int> calibrations {0};
    ShellHooks hooks;
    hooks.chooseLanguage = [&](HWND) { ++languages; };
    hooks.calibrateTouch = [&](HWND) { ++calibrations; };
    SetShellHooks(hooks);
    auto background = [](const char* key) {
        char value[16] = "";
        GetValueFromEtcFile(BackgroundFilePath().c_str(), kBkSection, key, value, sizeof value);
        return std::string(value);
    };
    std::vector<std::string> written;
    std::string caption;
    std::thread driver([&] {
        if (!WaitActive("Project")) {
            ADD_FAILURE() << "no project dialog";
            return;
        }
        const HWND dialog = GetActiveWindow();
        std::this_thread::sleep_for(300ms);
        std::vector<uint32_t> pixels(1024 * 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1024; ++x)
                pixels[static_cast<size_t>(y) * 1024 + x] = GetPixel(HDC_SCREEN, x, y);
        EXPECT_TRUE(WritePng(SnapshotPath("cart-archive-project.png"), 1024, 600, pixels.data(), 1024));
        for (int k = 0; k < 2; ++k) {
            PostMessage(dialog, MSG_COMMAND, 0xF029, 0); // "Control Export"
            std::this_thread::sleep_for(200ms);
            written.push_back(background("exportcontrol"));
        }
        caption = GetWindowTextString(GetDlgItem(dialog, 0xF029));
        PostMessage(dialog, MSG_COMMAND, 0xF015, 0); // "Choose Language"
        PostMessage(dialog, MSG_COMMAND, 0xF012, 0); // "Calibrate"
        std::this_thread::sleep_for(200ms);
        PostMessage(dialog, MSG_COMMAND, 2, 0);
    });
    EXPECT_EQ(ProjectDialog(HWND_DESKTOP), 2);
    driver.join();
    SetShellHooks(ShellHooks {});
    EXPECT_EQ(written, (std::vector<std::string> {"1", "0"}));
    EXPECT_EQ(g_BkSettings.exportcontrol, 0);
    EXPECT_EQ(caption, "Uncontrol Export");
    EXPECT_EQ(languages.load(), 1);
    EXPECT_EQ(calibrations.load(), 1);
    EXPECT_EQ(g_Settings.ptiinput, 0);
    EXPECT_NE(folder.ReadProgram("settings.ini").find("ptiinput=0"), std::string::npos);
    g_BkSettings = BkSettings();
}

// "Delete All" answered "No" in the validate dialog: every case of the
// archive stays, its row and its files.
TEST_F(ArchiveScreensTest, DeleteAllAnsweredNoKeepsEveryCase)
{
    const char* const ids[] = {"20240101100000", "20240101100001", "20240101100002"};
    int number = 0;
    for (const char* id : ids) {
        PatientInfo patient {};
        std::snprintf(patient.szID, sizeof patient.szID, "%s", id);
        patient.iNum = ++number;
        ASSERT_EQ(SaveNewPatientInfo(&patient), 1);
        folder.WriteProgram("archive/" + std::string(id) + ".ecg", std::string(2400, '\0'));
    }
    ASSERT_EQ(GetPatientCount(), 3);
    bool asked = false;
    std::thread driver([&] {
        if (!WaitActive("Project")) {
            ADD_FAILURE() << "no project dialog";
            return;
        }
        const HWND project = GetActiveWindow();
        PostMessage(project, MSG_COMMAND, 0xF010, 0); // "Delete All"
        asked = WaitActive("Validate Dialog");
        if (asked)
            PostMessage(GetActiveWindow(), MSG_COMMAND, 2, 0); // "No"
        if (!WaitActive("Project"))
            ADD_FAILURE() << "the project dialog did not come back";
        std::this_thread::sleep_for(200ms);
        PostMessage(project, MSG_COMMAND, 2, 0);
    });
    EXPECT_EQ(ProjectDialog(HWND_DESKTOP), 2);
    driver.join();
    EXPECT_TRUE(asked) << "the validate dialog asks first";
    EXPECT_EQ(GetPatientCount(), 3);
    for (const char* id : ids)
        EXPECT_TRUE(fs::exists(folder.Program("archive/" + std::string(id) + ".ecg"))) << id;
}

// The yes/no boxes before a deletion: the answer stands at "No", shown by
// the focus, and every way a user says "No" with the keys keeps the data.
// What went wrong: no button had the focus, the arrows moved nothing and
// Enter answered "Yes", so Right then Enter deleted the whole archive.
class DeleteConfirmationTest : public ArchiveScreensTest {
protected:
    // Waits for the box, notes whether "No" shows the focus, presses the
    // keys, and ends the box with 99 when they left it open.
    void Answer(const char* caption, const std::vector<int>& keys)
    {
        const HWND box = screenchecks::WaitForActive(caption);
        if (box == HWND_NULL) {
            ADD_FAILURE() << "no " << caption;
            return;
        }
        noFocused = (SendDlgItemMessage(box, 2, BM_GETSTATE, 0, 0) & BST_FOCUS) != 0 &&
                    !(SendDlgItemMessage(box, 1, BM_GETSTATE, 0, 0) & BST_FOCUS);
        for (int key : keys)
            m_input.KeyPress(key);
        if (!screenchecks::WaitUntil([&] { return !IsWindow(box); }, 10s))
            EndDialog(box, 99);
    }
    // A row and a recording file for each case.
    void StoreCases(const std::vector<std::string>& ids)
    {
        int number = 0;
        for (const std::string& id : ids) {
            PatientInfo patient {};
            std::snprintf(patient.szID, sizeof patient.szID, "%s", id.c_str());
            patient.iNum = ++number;
            ASSERT_EQ(SaveNewPatientInfo(&patient), 1);
            folder.WriteProgram("archive/" + id + ".ecg", std::string(48000, '\0'));
        }
    }
    bool noFocused = false;
};

const int kLeft = SCANCODE_CURSORBLOCKLEFT, kRight = SCANCODE_CURSORBLOCKRIGHT, kUp = SCANCODE_CURSORBLOCKUP,
          kDown = SCANCODE_CURSORBLOCKDOWN, kEnter = SCANCODE_ENTER;

// The sequences a user presses for "No", and the one for "Yes".
const struct {
    std::vector<int> keys;
    int answer;
} kAnswers[] = {
    {{kEnter}, 2},          {{kRight, kEnter}, 2},        {{kRight, kRight, kEnter}, 2},
    {{kDown, kEnter}, 2},   {{kLeft, kRight, kEnter}, 2}, {{kUp, kDown, kEnter}, 2},
    {{SCANCODE_ESCAPE}, 2}, {{kLeft, kEnter}, 1},
};

TEST_F(DeleteConfirmationTest, EveryKeyForNoAnswersNo)
{
    const struct {
        const char* caption;
        std::function<int()> open;
    } boxes[] = {
        {"Verify Dialog", [] { return VerifyDialog(HWND_DESKTOP, 0); }},
        {"Validate Dialog", [] { return ProjectValidateDialog(HWND_DESKTOP, 5); }},
    };
    for (const auto& box : boxes) {
        for (const auto& a : kAnswers) {
            noFocused = false;
            std::thread driver([&] { Answer(box.caption, a.keys); });
            EXPECT_EQ(box.open(), a.answer) << box.caption << " after " << a.keys.size() << " keys";
            driver.join();
            EXPECT_TRUE(noFocused) << box.caption << ": \"No\" does not show the focus";
        }
    }
}

// The archive's "Delete All", answered with Right then Enter.
TEST_F(DeleteConfirmationTest, RightThenEnterOnDeleteAllKeepsTheArchive)
{
    StoreCases({"20240101100000", "20240101100001"});
    std::thread driver([&] {
        const HWND archive = screenchecks::WaitForActive("Archive");
        if (archive == HWND_NULL) {
            ADD_FAILURE() << "no archive screen";
            return;
        }
        PostMessage(archive, MSG_COMMAND, MAKELONG(0x80A, BN_CLICKED), 0); // "Delete All"
        Answer("Verify Dialog", {kRight, kEnter});
        if (screenchecks::WaitForActive("Archive") == HWND_NULL)
            ADD_FAILURE() << "the archive did not come back";
        PostMessage(archive, MSG_COMMAND, MAKELONG(2, BN_CLICKED), 0); // "Return"
    });
    ArchiveDialog(HWND_DESKTOP, 0);
    driver.join();
    EXPECT_EQ(GetPatientCount(), 2);
    for (const char* id : {"20240101100000", "20240101100001"})
        EXPECT_TRUE(fs::exists(folder.Program("archive/" + std::string(id) + ".ecg"))) << id;
}

// The factory Project dialog's "Delete All" (its box would first start a
// new, empty table), answered with Right then Enter.
TEST_F(DeleteConfirmationTest, RightThenEnterOnTheProjectsDeleteAllKeepsTheArchive)
{
    StoreCases({"20240101100000", "20240101100001"});
    std::thread driver([&] {
        const HWND project = screenchecks::WaitForActive("Project");
        if (project == HWND_NULL) {
            ADD_FAILURE() << "no project dialog";
            return;
        }
        PostMessage(project, MSG_COMMAND, MAKELONG(0xF010, BN_CLICKED), 0); // "Delete All"
        Answer("Validate Dialog", {kRight, kEnter});
        if (screenchecks::WaitForActive("Project") == HWND_NULL)
            ADD_FAILURE() << "the project dialog did not come back";
        PostMessage(project, MSG_COMMAND, MAKELONG(2, BN_CLICKED), 0);
    });
    EXPECT_EQ(ProjectDialog(HWND_DESKTOP), 2);
    driver.join();
    EXPECT_EQ(GetPatientCount(), 2);
    for (const char* id : {"20240101100000", "20240101100001"})
        EXPECT_TRUE(fs::exists(folder.Program("archive/" + std::string(id) + ".ecg"))) << id;
}

// The electrode-naming switch tells the open acquisition screen at once
// (message 0x3806), with the new value already in force.
TEST_F(ArchiveScreensTest, IndicateSwitchTellsTheOpenAcquisitionScreen)
{
    static std::vector<int> seen; // the indicate value at each message
    seen.clear();
    MAINWINCREATE create {};
    create.dwStyle = WS_NONE;
    create.spCaption = "Gather";
    create.MainWindowProc = [](HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == MSG_GATHER_INDICATE)
            seen.push_back(g_BkSettings.indicate);
        return DefaultMainWinProc(hWnd, message, wParam, lParam);
    };
    create.lx = 0;
    create.ty = 0;
    create.rx = 100;
    create.by = 100;
    create.hHosting = HWND_DESKTOP;
    const HWND gather = CreateMainWindow(&create);
    ASSERT_NE(gather, HWND_INVALID);
    SetGatherWindow(gather);
    g_BkSettings = BkSettings();
    const int first = g_BkSettings.indicate;
    std::thread driver([&] {
        if (!WaitActive("Project")) {
            ADD_FAILURE() << "no project dialog";
            return;
        }
        const HWND project = GetActiveWindow();
        for (int k = 0; k < 2; ++k) {
            PostMessage(project, MSG_COMMAND, 0xF013, 0); // "To Europe" / "To America"
            std::this_thread::sleep_for(200ms);
        }
        PostMessage(project, MSG_COMMAND, 0xF014, 0); // another switch says nothing
        std::this_thread::sleep_for(200ms);
        PostMessage(project, MSG_COMMAND, 2, 0);
    });
    EXPECT_EQ(ProjectDialog(HWND_DESKTOP), 2);
    driver.join();
    ClearGatherWindow(gather);
    DestroyMainWindow(gather);
    EXPECT_EQ(GatherWindow(), HWND_NULL);
    EXPECT_EQ(seen, (std::vector<int> {1 - first, first}));
    g_BkSettings = BkSettings();
}

TEST_F(ArchiveScreensTest, PatientSearchDialog)
{
    PatientInfo condition {};
    // A search by a typed name: the name field opens the keyboard too.
    ShellHooks hooks;
    hooks.editField = [](HWND hDlg, int id, int, int, int) {
        if (id == 0x902)
            SetDlgItemText(hDlg, id, "Li");
    };
    SetShellHooks(hooks);
    std::thread driver([this] {
        if (WaitActive("Select Conditions")) {
            PostMessage(GetActiveWindow(), MSG_COMMAND, MAKELONG(0x902, EN_CLICKED), 0);
            std::this_thread::sleep_for(400ms);
            std::vector<uint32_t> pixels(1024 * 600);
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 1024; ++x)
                    pixels[static_cast<size_t>(y) * 1024 + x] = GetPixel(HDC_SCREEN, x, y);
            EXPECT_TRUE(WritePng(SnapshotPath("cart-archive-search.png"), 1024, 600, pixels.data(), 1024));
            EXPECT_EQ(GetPixel(HDC_SCREEN, 310, 75), MakePixel(0, 0, 160)) << "title strip";
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0x2001, 0);
        } else {
            ADD_FAILURE() << "no search dialog";
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0x2002, 0);
        }
    });
    EXPECT_EQ(QueryDialog(HWND_DESKTOP, &condition), 1);
    driver.join();
    SetShellHooks(ShellHooks {});
    EXPECT_EQ(condition.szID[0], 1) << "the dialog opens joining by OR";
    EXPECT_STREQ(condition.szName, "Li");
    condition.szName[0] = '\0';
    const PatientQuery query = BuildPatientQuery(&condition);
    EXPECT_EQ(query.where, "1") << "nothing typed lists every case";
}

TEST_F(ArchiveScreensTest, ReviewScreenOfAStoredCase)
{
    cartsynth::Options options;
    options.duration_ms = 12000;
    options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
    const std::string base = folder.Program("archive/20240101100000");
    ASSERT_TRUE(cartsynth::WriteEcg(cartsynth::Generate(options), base));
    ReviewState state;
    ASSERT_TRUE(LoadReviewCase(state, base, false));
    state.dateTime = "2024-01-01 10:00:00";
    EXPECT_EQ(state.FrameCount(), 12000);
    EXPECT_TRUE(state.CanPlay());
    EXPECT_TRUE(state.CanReport(false, false));
    EXPECT_FALSE(state.CanReport(true, false));
    // A record holding a pace mark is paced though its patient's box was
    // not ticked: no result offered for it.
    state.pace.assign(12000, 0);
    EXPECT_TRUE(state.CanReport(false, false));
    state.pace[3000] = 1;
    EXPECT_FALSE(state.CanReport(false, false));
    state.pace.clear();

    HDC mem = CreateMemDC(1009, 600);
    PaintReviewScreen(mem, state);
    EXPECT_GT(Snapshot(mem, 1009, 600, "cart-archive-review.png", PIXEL_green, {42, 61, 1010, 480}), 3000);
    state.format = 3;
    state.firstLead = 6;
    state.speed = 5;
    PaintReviewScreen(mem, state);
    EXPECT_GT(Snapshot(mem, 1009, 600, "cart-archive-review-3leads.png", PIXEL_green, {42, 61, 1010, 480}), 1000);
    DeleteMemDC(mem);

    // The review dialog itself opens on the case and returns.
    std::snprintf(g_Patient.szID, sizeof g_Patient.szID, "20240101100000");
    std::thread driver([] {
        if (WaitActive("Review")) {
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(GetPixel(HDC_SCREEN, 8 + 600, 45), MakePixel(0, 0, 160)) << "title strip";
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0xF015, 0); // Start
            std::this_thread::sleep_for(300ms);
            PostMessage(GetActiveWindow(), MSG_COMMAND, 1, 0);
        } else {
            ADD_FAILURE() << "no review screen";
        }
    });
    EXPECT_EQ(ReviewDialog(HWND_DESKTOP), 1);
    driver.join();
    EXPECT_FALSE(fs::exists(base + ".app"));
}

// After every choice in a selector's list, and a list left without one,
// each control of the review stays drawn, on the review of a stored case
// as on that of a recording just frozen, and nothing of the list, or of
// what the display showed before the screen opened, stays. The controls of
// the first row vanished after a change of the rhythm lead or the layout
// (the list's place and the waves made one area to repaint, which the
// screen painted over them); the row under the waves and the columns left
// of them kept what a list or the archive screen had drawn there.
TEST_F(ArchiveScreensTest, ReviewKeepsEveryControlDrawnAndNothingOlder)
{
    using namespace screenchecks;
    cartsynth::Options options;
    options.duration_ms = 12000;
    options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
    const cartsynth::Recording recording = cartsynth::Generate(options);
    const struct {
        const char* what;
        int (*open)(HWND owner);
        const char* shot;
    } reviews[] = {{"stored case", ReviewDialog, "cart-review-after-lists-stored.png"},
                   {"frozen recording", ReviewNewRecording, "cart-review-after-lists-frozen.png"}};
    const ListChoice choices[] = {
        {"Rhythm", 0xF003, 1}, {"Show", 0xF004, 1}, {"Pages", 0xF010, 1},     {"Show back", 0xF004, -1},
        {"Speed", 0xF001, 1},  {"Gain", 0xF002, 1}, {"PrintMode", 0xF011, 1}, {"Rhythm, no choice", 0xF003, 0},
    };
    for (const auto& review : reviews) {
        std::snprintf(g_Patient.szID, sizeof g_Patient.szID, "20240101100000");
        std::snprintf(g_Patient.szDateTime, sizeof g_Patient.szDateTime, "2024-01-01 10:00:00");
        ASSERT_TRUE(cartsynth::WriteEcg(recording, folder.Program("archive/20240101100000")));
        std::thread driver([&] {
            const HWND dialog = WaitForActive("Review");
            if (dialog == HWND_NULL) {
                ADD_FAILURE() << review.what << ": no review screen";
                return;
            }
            // A step of the position redraws the waves and the position.
            RECT position {307, 30, 572, 59};
            OffsetRect(&position, ScreenRectOf(dialog).left, ScreenRectOf(dialog).top);
            const auto redrawnAfter = [&](int command) {
                std::vector<gal_pixel> before;
                for (int y = position.top; y < position.bottom; ++y)
                    for (int x = position.left; x < position.right; ++x)
                        before.push_back(GetPixel(HDC_SCREEN, x, y));
                PostMessage(dialog, MSG_COMMAND, static_cast<WPARAM>(command), 0);
                return WaitUntil([&] {
                    size_t i = 0;
                    for (int y = position.top; y < position.bottom; ++y)
                        for (int x = position.left; x < position.right; ++x)
                            if (GetPixel(HDC_SCREEN, x, y) != before[i++])
                                return true;
                    return false;
                });
            };
            std::string why = WaitForNoLeftovers(dialog);
            EXPECT_EQ(why, "") << review.what << ", opened";
            // A screen that stood over the whole review closes: all of it
            // is painted again.
            if (why.empty()) {
                PaintSentinel(ScreenRectOf(dialog));
                InvalidateRect(dialog, nullptr, TRUE);
                why = WaitForNoLeftovers(dialog);
                EXPECT_EQ(why, "") << review.what << ", uncovered";
            }
            for (const ListChoice& choice : choices) {
                if (!why.empty())
                    break;
                why = MakeChoice(m_input, dialog, choice);
                EXPECT_EQ(why, "") << review.what << ", " << choice.what;
                for (const int command : {0xF00E, 0xF00D}) {
                    if (!why.empty())
                        break;
                    why = redrawnAfter(command) ? Leftovers(dialog) : "not redrawn";
                    EXPECT_EQ(why, "") << review.what << ", " << choice.what << ", after command " << std::hex
                                       << command;
                }
            }
            if (why.empty()) {
                EXPECT_TRUE(SaveScreenPng(SnapshotPath(review.shot).c_str()));
            }
            PostMessage(dialog, MSG_COMMAND, 1, 0);
        });
        // Whatever the display showed before must go.
        ProcessPendingMessages();
        PaintSentinel(RECT {0, 0, 1024, 600});
        review.open(HWND_DESKTOP);
        driver.join();
        if (HasFailure())
            break;
    }
    g_Settings = DeviceSettings();
}

TEST_F(ArchiveScreensTest, PrintOnTheReviewScreenPrintsTheStoredCase)
{
    ASSERT_TRUE(StoreRecording(6000));
    std::snprintf(g_Patient.szID, sizeof g_Patient.szID, "20240101100000");
    std::vector<uint8_t> paper;
    SetPaperCapture(&paper); // the recorder's paper, without a recorder
    PrintFromTheReviewScreen(200);
    SetPaperCapture(nullptr);
    EXPECT_GT(paper.size() / 104, 2000u) << "the waves of the stored case";
}

// A stored case printed again from the review screen carries its
// statements on the report page, as the live print and the result screen
// do (the review's print asked for pace marks, which leave statements out,
// for every patient).
TEST_F(ArchiveScreensTest, ReprintCarriesTheInterpretation)
{
    ASSERT_TRUE(StoreRecording(cartsynth::Options().duration_ms));
    folder.WriteProgram("conclusion.en", "str11=Sinus rhythm;\r\nstr22=Normal QRS axis;\r\n");
    folder.WriteProgram("conclusionarrhy.en", "\r\n");
    g_Patient = PatientInfo {};
    std::snprintf(g_Patient.szID, sizeof g_Patient.szID, "20240101100000");
    std::vector<uint8_t> paper;
    SetPaperCapture(&paper);
    std::mutex lock;
    ReportPageInput report;
    bool reported = false;
    PrintFromTheReviewScreenWithReport(
        [&](PrintTask* task, int status, const EcgLeadMeasure* leads, const EcgGlobalMeasure* global, int rhythm) {
            std::lock_guard<std::mutex> guard(lock);
            report = ReportInputOf(task, status, leads, global, rhythm);
            reported = true;
            return 0;
        });
    SetPaperCapture(nullptr);
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_TRUE(reported);
    EXPECT_EQ(report.status, 0);
    ASSERT_FALSE(report.statements.empty());
    EXPECT_EQ(report.statements.front(), "Sinus rhythm;");
}

// The review's print takes the case's pace marks from the recording as
// well as from the patient's box: a recording holding marks prints as a
// paced one (pace marks, no statements) though the box was not ticked.
TEST_F(ArchiveScreensTest, ReprintOfARecordingWithPaceMarksIsPaced)
{
    const std::string base = folder.Program("archive/20240101100000");
    const size_t frames = cartsynth::Options().duration_ms;
    ASSERT_TRUE(StoreRecording(static_cast<int>(frames)));
    struct Row {
        const char* name;
        uint8_t patientPaced;
        bool marks;
        int paceSwitch;
    };
    const Row rows[] = {
        {"neither", 0, false, 0},
        {"the patient's box", 1, false, 1},
        {"marks in the recording only", 0, true, 1},
    };
    for (const Row& row : rows) {
        std::string pace(frames, '\0');
        if (row.marks)
            for (size_t f = 1200; f < frames; f += 800)
                pace[f] = 1;
        std::ofstream(base + ".pace", std::ios::binary | std::ios::trunc) << pace;
        g_Patient = PatientInfo {};
        g_Patient.iPace = row.patientPaced;
        std::snprintf(g_Patient.szID, sizeof g_Patient.szID, "20240101100000");
        std::vector<uint8_t> paper;
        SetPaperCapture(&paper);
        std::mutex lock;
        int paceSwitch = -1;
        PrintFromTheReviewScreenWithReport(
            [&](PrintTask* task, int, const EcgLeadMeasure*, const EcgGlobalMeasure*, int) {
                std::lock_guard<std::mutex> guard(lock);
                paceSwitch = task->paceSwitch;
                return 0;
            });
        SetPaperCapture(nullptr);
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(paceSwitch, row.paceSwitch) << row.name;
    }
    g_Patient = PatientInfo {};
}

namespace {

// Whether a language text is a key of the table: a key without a slot
// shows in English whatever the language.
bool HasTextSlot(const std::string& key)
{
    for (size_t i = 0; i < UiTextSlotCount(); ++i)
        if (key == UiTextSlotAt(i).key)
            return true;
    return false;
}

} // namespace

// The Report screen the review opens, in English and in Chinese, with a
// result and without one. On the Chinese screen "No analysis result" was
// English (no slot held the key), and without a result the rows whose
// Chinese label ends in a full-width colon (HR, PR, the axes...) were left
// out. Every text asked for has a slot, and every row of the table stands
// in both languages, with or without a result.
TEST_F(ArchiveScreensTest, ReportScreenInEnglishAndChinese)
{
    fs::copy(SOURCE_ROOT_DIR "/resources/cart/language", folder.Program("language"));
    g_BkSettings.cornell = 0; // the Cornell rows shown
    for (const char* file : {"conclusion.en", "conclusion.cn", "conclusionarrhy.en", "conclusionarrhy.cn"})
        fs::copy_file(std::string(SOURCE_ROOT_DIR "/resources/cart/") + file, folder.Program(file));
    cartsynth::Options options;
    options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
    ASSERT_TRUE(cartsynth::WriteEcg(cartsynth::Generate(options), folder.Program("archive/20240101100000")));
    for (const char* language : {"English", "Chinese"}) {
        ASSERT_EQ(LoadLanguage(language), 1);
        for (const bool withCase : {true, false}) {
            g_Patient = PatientInfo {};
            std::snprintf(g_Patient.szID, sizeof g_Patient.szID, "%s", withCase ? "20240101100000" : "20240101110000");
            std::snprintf(g_Patient.szDateTime, sizeof g_Patient.szDateTime, "2024-01-01 10:00:00");
            auto state = std::make_unique<ResultScreenState>();
            state->input = ReviewReportInput();
            std::vector<std::string> asked;
            const auto text = state->input.text;
            state->input.text = [&asked, text](const char* key) {
                asked.emplace_back(key);
                return text(key);
            };
            LoadResultScreen(*state);
            ASSERT_EQ(state->haveResult, withCase);
            HDC mem = CreateMemDC(1009, 600);
            PaintResultScreen(mem, *state);
            const std::string name =
                std::string("cart-report-") + (language[0] == 'E' ? "english" : "chinese") + (withCase ? "" : "-none");
            Snapshot(mem, 1009, 600, name + ".png", PIXEL_lightgray, {0, 0, 0, 0});
            for (const std::string& key : asked)
                EXPECT_TRUE(HasTextSlot(key)) << language << ": \"" << key << "\"";
            // The beats end well before the texts beside them.
            int lastTrace = 0, firstText = 1009;
            for (int y = 61; y < 600; ++y)
                for (int x = 5; x < 1009; ++x) {
                    const gal_pixel p = GetPixel(mem, x, y);
                    if (p == PIXEL_green || p == MakePixel(0, 64, 64))
                        lastTrace = std::max(lastTrace, x);
                    else if (p == PIXEL_lightgray && x > 500)
                        firstText = std::min(firstText, x);
                }
            EXPECT_GE(firstText - lastTrace, 20)
                << language << ": beats end at " << lastTrace << ", texts begin at " << firstText;
            // The table: a leading line feed, then HR .. Cornell Product.
            const int h = GetFontHeight(mem);
            for (int row = 0; row < 14; ++row) {
                int ink = 0;
                for (int y = 61 + (row + 1) * h; y < 61 + (row + 2) * h; ++y)
                    for (int x = 625; x < 1009; ++x)
                        ink += GetPixel(mem, x, y) == PIXEL_lightgray;
                EXPECT_GT(ink, 20) << language << (withCase ? "" : ", no result") << ": row " << row;
            }
            DeleteMemDC(mem);
        }
    }
    EXPECT_STRNE(ArchiveText("No analysis result"), "No analysis result") << "the Chinese text";
    // The factory switch "cornell" (0 shows them) decides the Cornell rows
    // here as on the printed reports.
    g_BkSettings.cornell = 1;
    EXPECT_FALSE(ReviewReportInput().settings.cornellLines);
    g_BkSettings.cornell = 0;
    EXPECT_TRUE(ReviewReportInput().settings.cornellLines);
    ClearUiTexts();
    g_Patient = PatientInfo {};
    g_BkSettings = BkSettings();
}

TEST_F(ArchiveScreensTest, PositionCommandsSetThePrintStart)
{
    cartsynth::Options options;
    options.duration_ms = 20000;
    options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
    ASSERT_TRUE(cartsynth::WriteEcg(cartsynth::Generate(options), folder.Program("archive/20240101100000")));
    std::snprintf(g_Patient.szID, sizeof g_Patient.szID, "20240101100000");
    g_nPrintStart = 7000; // left by an earlier review
    std::vector<int> seen;
    std::thread driver([&seen] {
        if (WaitActive("Review")) {
            auto settle = [&seen] {
                std::this_thread::sleep_for(150ms);
                seen.push_back(g_nPrintStart);
            };
            settle();
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0xF00E, 0); // >>
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0xF00E, 0);
            settle();
            PostMessage(GetActiveWindow(), MSG_KEYUP, 44, 0); // the shown window only
            settle();
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0xF014, 0); // last second
            settle();
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0xF00D, 0); // <<
            settle();
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0xF013, 0); // first second
            settle();
            PostMessage(GetActiveWindow(), MSG_COMMAND, 1, 0);
        } else {
            ADD_FAILURE() << "no review screen";
        }
    });
    EXPECT_EQ(ReviewDialog(HWND_DESKTOP), 1);
    driver.join();
    EXPECT_EQ(seen, (std::vector<int> {0, 2000, 2000, 19000, 18000, 0}));
}

TEST(ReviewStateTest, PositionsStayInsideTheRecord)
{
    ReviewState empty;
    empty.StepForward();
    EXPECT_EQ(empty.playPos, 0) << "a record of no frame never moves before its start";
    empty.Last();
    EXPECT_EQ(empty.viewPos, 0);
    empty.Advance(500);
    EXPECT_EQ(empty.playPos, 0);
    EXPECT_FALSE(empty.CanPlay());

    ReviewState state;
    state.frames.resize(20000 * kFrameLeads);
    state.StepForward();
    state.StepForward();
    EXPECT_EQ(state.playPos, 2000);
    state.Last();
    EXPECT_EQ(state.playPos, 19000);
    state.StepForward();
    EXPECT_EQ(state.playPos, 19000) << "the last whole second stays";
    state.First();
    state.StepBack();
    EXPECT_EQ(state.playPos, 0);
    state.Advance(19999);
    state.Advance(5);
    EXPECT_EQ(state.playPos, 0) << "playback repeats from the start";

    ReviewState shortOne;
    shortOne.frames.resize(6900 * kFrameLeads);
    EXPECT_FALSE(shortOne.CanPlay());
    shortOne.frames.resize(7500 * kFrameLeads);
    EXPECT_TRUE(shortOne.CanPlay());
    EXPECT_FALSE(shortOne.CanReport(false, false));
}

TEST(ReviewStateTest, FirstWindowKeyAfterPlaybackBringsTheWindowToThePlayPosition)
{
    ReviewState state;
    state.frames.resize(20000 * kFrameLeads);
    state.StepForward();
    state.StepForward();
    state.StepView(true);
    EXPECT_EQ(state.viewPos, 3000);
    EXPECT_EQ(state.playPos, 2000) << "the window key moves the window only";
    state.StepView(true);
    state.StepView(false);
    EXPECT_EQ(state.viewPos, 3000) << "later keys step from the window, not the play position";

    state.StartPlayback();
    state.Advance(4321);
    state.StopPlayback();
    EXPECT_EQ(state.viewPos, 3000) << "stopping leaves the window";
    EXPECT_EQ(state.ShownPosition(), 6321) << "the title names the play position";
    state.StepView(true);
    EXPECT_EQ(state.viewPos, 7321);
    EXPECT_EQ(state.ShownPosition(), 7321);
    state.StepView(true);
    EXPECT_EQ(state.viewPos, 8321);
    EXPECT_EQ(state.playPos, 6321);

    // Back, and at the record's ends.
    state.StartPlayback();
    state.Advance(1000);
    state.StopPlayback();
    state.StepView(false);
    EXPECT_EQ(state.viewPos, 6321);
    state.StartPlayback();
    state.Advance(19999 - 7321);
    state.StopPlayback();
    EXPECT_EQ(state.playPos, 19999);
    state.StepView(true);
    EXPECT_EQ(state.viewPos, 19000) << "never past the last whole second";
    state.First();
    state.StepView(false);
    EXPECT_EQ(state.viewPos, 0);
}

TEST(ReviewStateTest, LayoutTables)
{
    EXPECT_EQ(RowBaseline(0, 3), 130);
    EXPECT_EQ(RowBaseline(2, 3), 410);
    EXPECT_EQ(RowBaseline(5, 6), 445);
    EXPECT_EQ(FramesPerColumn(4) * WindowColumns(3), 9690);
    EXPECT_EQ(GainFor(5, 0), 10.0);
    EXPECT_EQ(GainFor(5, 7), 5.0);
    bool negated = false;
    EXPECT_EQ(ShownLead(2, 1, &negated), 3);
    EXPECT_TRUE(negated);
    EXPECT_STREQ(LeadName(2, 1, false), "-aVR");
    EXPECT_STREQ(LeadName(6, 0, true), "V3R");
    EXPECT_EQ(PositionText(2000, 75000), "00:02 / 01:15");
}

} // namespace

namespace {

// Export from the advanced menu: the factory switch refuses it with the
// shell's notice; otherwise only the right manufacturer password opens the
// export's verify dialog.
class ArchiveExportTest : public ArchiveScreensTest {
protected:
    void TearDown() override
    {
        SetShellHooks({});
        g_BkSettings = BkSettings();
        ArchiveScreensTest::TearDown();
    }

    struct Outcome {
        std::vector<int> notices;
        int passwordAsked = 0;
        bool verifyShown = false;
    };

    Outcome ChooseExport(int exportcontrol, int passwordAnswer)
    {
        g_BkSettings.exportcontrol = exportcontrol;
        Outcome outcome;
        ShellHooks hooks;
        hooks.showNotice = [&outcome](HWND, int notice) { outcome.notices.push_back(notice); };
        hooks.askManufacturerPassword = [&outcome, passwordAnswer](HWND) {
            ++outcome.passwordAsked;
            return passwordAnswer;
        };
        SetShellHooks(std::move(hooks));
        std::thread driver([&outcome] {
            if (!WaitActive("Archive")) {
                ADD_FAILURE() << "no archive screen";
                return;
            }
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0x802, 0);
            if (!WaitActive("Adv Operations")) {
                ADD_FAILURE() << "no advanced menu";
                return;
            }
            PostMessage(GetActiveWindow(), MSG_COMMAND, 0x11, 0);
            // Either the verify dialog comes up or the screen is back.
            for (int i = 0; i < 200; ++i) {
                const std::string caption = GetWindowTextString(GetActiveWindow());
                if (caption == "Verify Dialog") {
                    outcome.verifyShown = true;
                    PostMessage(GetActiveWindow(), MSG_COMMAND, 2, 0);
                    break;
                }
                std::this_thread::sleep_for(10ms);
            }
            WaitActive("Archive");
            PostMessage(GetActiveWindow(), MSG_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(ArchiveDialog(HWND_DESKTOP, 0), 2);
        driver.join();
        return outcome;
    }
};

TEST_F(ArchiveExportTest, ProhibitedExportShowsNoticeFourAndAsksNothing)
{
    const Outcome outcome = ChooseExport(1, 1);
    EXPECT_EQ(outcome.notices, std::vector<int> {4});
    EXPECT_EQ(outcome.passwordAsked, 0);
    EXPECT_FALSE(outcome.verifyShown);
}

// The export's box after the export: its title said "Upload Finished"
// while its text still asked to insert a U disk, and only "No" was left
// to press. Once ended, title and text tell the end, a finished export
// leaves "Close" alone, and a failed one offers "Yes" to try again.
TEST_F(ArchiveExportTest, ExportBoxTellsHowTheExportEnded)
{
    folder.WriteProgram("archive/patients.db", "rows");
    folder.WriteProgram("archive/20240101100000.ecg", std::string(48000, '\0'));
    const std::string mounts = folder.WriteProgram("mounts", "/dev/sda1 /mnt vfat rw 0 0\n");
    SetCartPath(CartPathId::Mounts, mounts);
    struct Row {
        const char* name;
        bool diskWritable;
        const char* title;
        const char* text;
        bool yesOffered;
        const char* otherButton;
    };
    const Row rows[] = {
        {"finished", true, "Upload Finished", "The archive was copied to the U disk.", false, "Close"},
        {"failed", false, "Upload Fail.", "Cannot write to the U disk.\\nTry again?", true, "No"},
    };
    fs::copy(SOURCE_ROOT_DIR "/resources/cart/language", folder.Program("language"));
    for (const char* language : {"English", "Chinese"})
        for (const Row& row : rows) {
            ASSERT_EQ(LoadLanguage(language), 1);
            const std::string mountPoint = folder.File(std::string("mnt-") + language + "-" + row.name);
            if (row.diskWritable)
                fs::create_directories(mountPoint);
            SetCartPath(CartPathId::UsbMountPoint, mountPoint);
            // The box this end shows, by the rule the dialog follows.
            const ExportBox box =
                ExportBoxOf(false, row.diskWritable ? ArchiveCopyResult::Finished : ArchiveCopyResult::NoDestination);
            EXPECT_STREQ(box.title, row.title) << row.name;
            EXPECT_STREQ(box.text, row.text) << row.name;
            bool yesShown = !row.yesOffered, yesEnabled = !row.yesOffered;
            std::string other, shownText;
            std::thread driver([&] {
                if (!WaitActive("Verify Dialog")) {
                    ADD_FAILURE() << "no export box";
                    return;
                }
                const HWND dialog = GetActiveWindow();
                const HWND yes = GetDlgItem(dialog, 1);
                EXPECT_EQ(GetFocus(dialog), GetDlgItem(dialog, 2)) << "the box opens on \"No\"";
                if (row.diskWritable) {
                    std::this_thread::sleep_for(100ms);
                    EXPECT_TRUE(SaveScreenPng(
                        SnapshotPath(std::string("cart-archive-export-start-") + language + ".png").c_str()));
                }
                PostMessage(dialog, MSG_COMMAND, 1, 0); // Yes: export
                // The end: "Close" alone after a finished copy, the focus on
                // "Yes" (try again) after a failed one.
                const auto ended = [&] {
                    return row.yesOffered ? GetFocus(dialog) == yes
                                          : !IsWindowVisible(yes) &&
                                                GetWindowTextString(GetDlgItem(dialog, 2)) == ArchiveText("Close");
                };
                for (int i = 0; i < 3000 && !ended(); ++i)
                    std::this_thread::sleep_for(10ms);
                shownText = GetWindowTextString(GetDlgItem(dialog, 3));
                yesShown = IsWindowVisible(GetDlgItem(dialog, 1));
                yesEnabled = IsWindowEnabled(GetDlgItem(dialog, 1));
                other = GetWindowTextString(GetDlgItem(dialog, 2));
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 2))) << row.name;
                std::this_thread::sleep_for(100ms);
                EXPECT_TRUE(SaveScreenPng(
                    SnapshotPath(std::string("cart-archive-export-") + row.name + "-" + language + ".png").c_str()));
                PostMessage(dialog, MSG_COMMAND, 2, 0);
            });
            EXPECT_EQ(VerifyDialog(HWND_DESKTOP, 1), 2);
            driver.join();
            EXPECT_EQ(yesShown, row.yesOffered) << language << ", " << row.name;
            EXPECT_EQ(yesEnabled, row.yesOffered) << language << ", " << row.name;
            EXPECT_EQ(other, ArchiveText(row.otherButton)) << language << ", " << row.name;
            std::string text = ArchiveText(row.text);
            for (size_t at; (at = text.find("\\n")) != std::string::npos;)
                text.replace(at, 2, "\n");
            EXPECT_EQ(shownText, text) << language << ", " << row.name;
            EXPECT_EQ(fs::exists(mountPoint + "/ecg_archive/20240101100000.ecg"), row.diskWritable) << row.name;
        }
    ClearUiTexts();
}

TEST_F(ArchiveExportTest, ExportNeedsTheManufacturerPassword)
{
    const Outcome refused = ChooseExport(0, 0);
    EXPECT_EQ(refused.passwordAsked, 1);
    EXPECT_FALSE(refused.verifyShown) << "a wrong password opens nothing";
    EXPECT_TRUE(refused.notices.empty());

    const Outcome accepted = ChooseExport(0, 1);
    EXPECT_EQ(accepted.passwordAsked, 1);
    EXPECT_TRUE(accepted.verifyShown);
}

} // namespace

namespace {

// A recording the acquisition has just stored: its review keeps it on
// "Save", and leaving without saving removes its row and every file.
TEST_F(ArchiveExportTest, NewRecordingIsKeptOnlyWhenSaved)
{
    cartsynth::Options options;
    options.duration_ms = 5000;
    options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
    const cartsynth::Recording recording = cartsynth::Generate(options);
    int savedNotices = 0;
    ShellHooks hooks;
    hooks.showSaved = [&savedNotices](HWND) { ++savedNotices; };
    SetShellHooks(std::move(hooks));

    for (const bool save : {false, true}) {
        PatientInfo patient {};
        std::snprintf(patient.szID, sizeof patient.szID, "2024010110000%d", save ? 1 : 0);
        std::snprintf(patient.szDateTime, sizeof patient.szDateTime, "2024-01-01 10:00:00");
        const std::string base = folder.Program("archive/") + patient.szID;
        ASSERT_TRUE(cartsynth::WriteEcg(recording, base));
        folder.WriteProgram("archive/" + std::string(patient.szID) + ".pace", "p");
        GetNextPatientNum(&patient);
        ASSERT_EQ(SaveNewPatientInfo(&patient), 1);
        g_Patient = patient;
        std::thread driver([save] {
            if (!WaitActive("Review")) {
                ADD_FAILURE() << "no review screen";
                return;
            }
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(GetWindowTextString(GetDlgItem(GetActiveWindow(), 0xF015)), "Save");
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(GetActiveWindow(), 0xF015))) << "a short recording saves too";
            if (save)
                PostMessage(GetActiveWindow(), MSG_COMMAND, 0xF015, 0);
            std::this_thread::sleep_for(200ms);
            PostMessage(GetActiveWindow(), MSG_COMMAND, 1, 0);
        });
        EXPECT_EQ(ReviewNewRecording(HWND_DESKTOP), save ? 1 : 0);
        driver.join();
        EXPECT_EQ(fs::exists(base + ".ecg"), save);
        EXPECT_EQ(fs::exists(base + ".pace"), save);
    }
    EXPECT_EQ(GetPatientCount(), 1) << "only the saved recording keeps its row";
    EXPECT_EQ(savedNotices, 1);
}

} // namespace
