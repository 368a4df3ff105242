// The sync and Wi-Fi set-up screens on the toolkit's memory screen, driven
// from a second thread as a user would, with snapshots in test-artifacts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "cart/base/CommonKeys.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/gui/EtcFile.h"
#include "cart/gui/Control.h"
#include "cart/gui/PngFile.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/tests/ScreenChecks.h"
#include "cart/sync/tests/SyncTestSupport.h"
#include "cart/sync/ui/SyncDialogs.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace cartsync;

namespace {

const char* kScan = "Cell 01 - Address: 00:11:22:33:44:55\n ESSID:\"Ward7\"\n Encryption key:on\n"
                    " Signal level:-75 dBm\n IE: WPA\n"
                    "Cell 02 - Address: 00:11:22:33:44:66\n ESSID:\"Lobby\"\n Encryption key:off\n"
                    " Signal level:-45 dBm\n";

class SyncDialogsTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        root = synctest::FreshFolder("dialogs");
        platform.programDir = folder.File("program");
        platform.interfaceListDir = root + "/sys/class/net";
        platform.settleMs = 0;
        platform.run = [](const std::vector<std::string>& argv, std::string* output) {
            if (argv[0] == "iwlist" && output)
                *output = kScan;
            return 0;
        };
        synctest::WriteText(platform.interfaceListDir + "/rausb0/address", "00:1a:2b:3c:4d:5e\n");
        g_DavaSettings = DavaSettings();
    }
    void TearDown() override
    {
        SetCommonKeyHandler(nullptr);
        ClearUiTexts();
        g_Settings = DeviceSettings();
        g_DavaSettings = DavaSettings();
        GuiFixture::TearDown();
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
    static void Snapshot(const std::string& name)
    {
        std::this_thread::sleep_for(300ms);
        std::vector<uint32_t> pixels(1024 * 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1024; ++x)
                pixels[static_cast<size_t>(y) * 1024 + x] = GetPixel(HDC_SCREEN, x, y);
        EXPECT_TRUE(WritePng(SnapshotPath(name), 1024, 600, pixels.data(), 1024));
    }
    static std::string Item(HWND dialog, int id)
    {
        char text[128] = {};
        GetDlgItemText(dialog, id, text, sizeof text - 1);
        return text;
    }
    static void Press(HWND dialog, int id) { PostMessage(dialog, MSG_COMMAND, static_cast<WPARAM>(id), 0); }

    CartFolder folder;
    std::string root;
    WifiPlatform platform;
};

TEST_F(SyncDialogsTest, SyncSettingsStoreTheChangeAndRestartTheLink)
{
    g_DavaSettings.syncindex = 1;
    std::snprintf(g_DavaSettings.hostsync, sizeof g_DavaSettings.hostsync, "10.0.0.5");
    folder.WriteProgram("settings.ini", "[RORO]\nsyncindex=1\nhostsync=10.0.0.5\nportsync=6000\n");
    static std::atomic<int> restarts {0};
    restarts = 0;
    HWND main = MakeMainWindow(0, 0, 1024, 600, PIXEL_black, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kMsgRestartSync)
            ++restarts;
        return DefaultMainWinProc(h, m, w, l);
    });
    std::string mac;
    std::thread driver([&] {
        ASSERT_TRUE(WaitActive("Connect Dialog"));
        const HWND dialog = GetActiveWindow();
        Snapshot("cart-sync-connect.png");
        mac = Item(dialog, kConnectMac);
        SetDlgItemText(dialog, kConnectPort, "6001");
        Press(dialog, kConnectOk);
    });
    EXPECT_EQ(ShowConnectDialog(main, platform), kConnectOk);
    driver.join();
    EXPECT_EQ(mac, "00:1A:2B:3C:4D:5E");
    EXPECT_STREQ(g_DavaSettings.portsync, "6001");
    char port[16] = {};
    EXPECT_EQ(GetValueFromEtcFile(folder.Program("settings.ini").c_str(), "RORO", "portsync", port, 15), ETC_OK);
    EXPECT_STREQ(port, "6001");
    EXPECT_EQ(restarts.load(), 1);

    // Opened and closed with OK without a change: no restart.
    std::thread again([&] {
        ASSERT_TRUE(WaitActive("Connect Dialog"));
        Press(GetActiveWindow(), kConnectOk);
    });
    EXPECT_EQ(ShowConnectDialog(main, platform), kConnectOk);
    again.join();
    EXPECT_EQ(restarts.load(), 1);
    DestroyMainWindow(main);
}

// A keyboard's Esc (key code 1) on the sync settings is Down, then Right:
// Down walks the controls by id in a ring, Right is the toolkit's step to
// the next control a user can reach (none past the last; an edit keeps
// Right for its caret). What went wrong: Esc did nothing there.
TEST_F(SyncDialogsTest, EscOnTheSyncSettingsIsDownThenRight)
{
    const struct {
        int syncindex;
        std::vector<int> foci; // after each Esc, from "Cancel"
    } cases[] = {
        // Down to the mode, Right past the hidden Wi-Fi rows to "Default";
        // Down to "Router Set", Right to "OK"; Down to "Cancel", the last.
        {0, {kConnectDefault, kConnectOk, kConnectCancel}},
        // Down to the mode, Right to the host; then Down alone, as the
        // edits keep Right; Down to "Default", Right to "Router Set".
        {1, {kConnectHost, kConnectPort, kConnectMac, kConnectRouterSet}},
    };
    for (const auto& c : cases) {
        g_DavaSettings.syncindex = c.syncindex;
        std::vector<int> seen;
        std::thread driver([&] {
            ASSERT_TRUE(WaitActive("Connect Dialog"));
            const HWND dialog = GetActiveWindow();
            const auto focusId = [dialog] {
                const HWND focus = GetFocus(dialog);
                return focus ? GetDlgCtrlID(focus) : 0;
            };
            for (const int expected : c.foci) {
                m_input.KeyPress(SCANCODE_ESCAPE);
                screenchecks::WaitUntil([&] { return focusId() == expected; }, std::chrono::seconds(5));
                seen.push_back(focusId());
            }
            Press(dialog, kConnectCancel);
        });
        EXPECT_EQ(ShowConnectDialog(HWND_DESKTOP, platform), kConnectCancel);
        driver.join();
        EXPECT_EQ(seen, c.foci) << "syncindex " << c.syncindex;
    }
}

TEST_F(SyncDialogsTest, NetworkEditorRefusesABadKeyAndStoresAGoodOne)
{
    RouterRecord record;
    std::string status;
    std::thread driver([&] {
        ASSERT_TRUE(WaitActive("Net Information"));
        const HWND dialog = GetActiveWindow();
        SetDlgItemText(dialog, kNetEssid, "Ward7");
        SetDlgItemText(dialog, kNetPass, "01234"); // WEP HEX wants 10 or 26 digits
        Press(dialog, kNetOk);
        std::this_thread::sleep_for(200ms);
        status = Item(dialog, kNetStatus);
        Snapshot("cart-sync-netinfo.png");
        SetDlgItemText(dialog, kNetPass, "0123456789");
        Press(dialog, kNetOk);
    });
    EXPECT_EQ(ShowNetInfoDialog(HWND_DESKTOP, 0, record, platform), 1);
    driver.join();
    EXPECT_EQ(status, "Key not valid");
    const std::vector<RouterRecord> saved = LoadRouters(platform.programDir + "/router.txt");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].ssid, "Ward7");
    EXPECT_EQ(saved[0].security, 1);
    EXPECT_EQ(saved[0].keyFormat, 1);
    EXPECT_EQ(saved[0].key, "0123456789");
}

TEST_F(SyncDialogsTest, RouterListPagesAndKeepsConnectOffInUsbMode)
{
    for (int i = 0; i < 25; ++i) {
        RouterRecord r;
        r.ssid = "Net" + std::to_string(i);
        r.security = static_cast<uint8_t>(i % 3);
        r.key = r.security == 1 ? "abcde" : r.security == 2 ? "pass phrase" : "";
        ASSERT_TRUE(SaveRouter(platform.programDir + "/router.txt", r));
    }
    bool connectEnabled = true;
    int afterTwoPages = -1, afterThree = -1;
    std::thread driver([&] {
        ASSERT_TRUE(WaitActive("RouterList Dialog"));
        const HWND dialog = GetActiveWindow();
        connectEnabled = IsWindowEnabled(GetDlgItem(dialog, kRouterConnect));
        Press(dialog, kRouterPageOn);
        Press(dialog, kRouterPageOn);
        std::this_thread::sleep_for(200ms);
        afterTwoPages = static_cast<int>(SendDlgItemMessage(dialog, kRouterList, LB_GETCURSEL, 0, 0));
        Press(dialog, kRouterPageOn);
        std::this_thread::sleep_for(200ms);
        afterThree = static_cast<int>(SendDlgItemMessage(dialog, kRouterList, LB_GETCURSEL, 0, 0));
        Snapshot("cart-sync-routerlist.png");
        Press(dialog, kRouterCancel);
    });
    EXPECT_EQ(ShowRouterListDialog(HWND_DESKTOP, 0, platform), kRouterCancel);
    driver.join();
    EXPECT_FALSE(connectEnabled);
    EXPECT_EQ(afterTwoPages, 20);
    EXPECT_EQ(afterThree, 24);
}

// "Del" asks before a saved network goes; Right then Enter is "No" there,
// as on every delete confirmation. What went wrong: the box had no focus
// and Enter answered "Yes", so the network went.
TEST_F(SyncDialogsTest, RightThenEnterOnDelKeepsTheNetwork)
{
    for (const char* name : {"Ward7", "Lobby"}) {
        RouterRecord r;
        r.ssid = name;
        r.security = 0;
        ASSERT_TRUE(SaveRouter(platform.programDir + "/router.txt", r));
    }
    std::thread driver([&] {
        ASSERT_TRUE(WaitActive("RouterList Dialog"));
        const HWND list = GetActiveWindow();
        PostMessage(list, MSG_COMMAND, MAKELONG(kRouterDel, BN_CLICKED), 0);
        ASSERT_TRUE(WaitActive("Validate Dialog"));
        const HWND box = GetActiveWindow();
        m_input.KeyPress(SCANCODE_CURSORBLOCKRIGHT);
        m_input.KeyPress(SCANCODE_ENTER);
        for (int i = 0; i < 1000 && IsWindow(box); ++i)
            std::this_thread::sleep_for(10ms);
        if (IsWindow(box))
            EndDialog(box, 99);
        ASSERT_TRUE(WaitActive("RouterList Dialog"));
        Press(list, kRouterCancel);
    });
    EXPECT_EQ(ShowRouterListDialog(HWND_DESKTOP, 0, platform), kRouterCancel);
    driver.join();
    EXPECT_EQ(LoadRouters(platform.programDir + "/router.txt").size(), 2u);
}

TEST_F(SyncDialogsTest, SearchPicksAVisibleNetwork)
{
    RouterRecord record;
    record.security = 0;
    std::thread driver([&] {
        ASSERT_TRUE(WaitActive("Search Dialog"));
        const HWND dialog = GetActiveWindow();
        for (int i = 0; i < 200 && SendDlgItemMessage(dialog, kSearchList, LB_GETCURSEL, 0, 0) < 0; ++i)
            std::this_thread::sleep_for(10ms);
        Snapshot("cart-sync-search.png");
        Press(dialog, kSearchOk);
    });
    EXPECT_EQ(ShowSearchDialog(HWND_DESKTOP, record, platform), 1);
    driver.join();
    EXPECT_EQ(record.ssid, "Lobby"); // the best signal first
    EXPECT_EQ(record.security, 0);
}

TEST(QualityWordTest, PercentAndDbmReadings)
{
    const std::pair<int, const char*> cases[] = {{41, "Best"},  {31, "Better"}, {21, "Good"},  {11, "Weak"},
                                                 {8, "Poor"},   {0, "Poor"},    {-69, "Best"}, {-74, "Better"},
                                                 {-79, "Good"}, {-84, "Weak"},  {-85, "Poor"}};
    for (auto [quality, word] : cases)
        EXPECT_STREQ(QualityWord(quality), word) << quality;
}

// The keys common to every dialog come before a screen's own: the print key
// then Up is the screen-saver pair, not a move of the focus. The sync
// settings and the network editors moved the focus on Up before the common
// keys saw it, so the pair never opened the screen saver there.
std::atomic<int> g_saverPairs {0};

bool CountSaverPairs(HWND, WPARAM wParam, LPARAM, int& mark)
{
    const int key = static_cast<int>(LOWORD(wParam));
    const bool pair = key == SCANCODE_CURSORBLOCKUP && mark == 1;
    mark = key == SCANCODE_P ? 1 : 0;
    if (pair)
        ++g_saverPairs;
    return pair;
}

TEST_F(SyncDialogsTest, PrintKeyThenUpIsTheScreenSaverPairOnEveryScreen)
{
    RouterRecord record;
    const struct {
        const char* caption;
        std::function<int()> open;
        int close;  // the screen's Cancel
        int result; // what it ends with
    } screens[] = {
        {"Connect Dialog", [&] { return ShowConnectDialog(HWND_DESKTOP, platform); }, kConnectCancel, kConnectCancel},
        {"RouterList Dialog", [&] { return ShowRouterListDialog(HWND_DESKTOP, 0, platform); }, kRouterCancel,
         kRouterCancel},
        {"Net Information", [&] { return ShowNetInfoDialog(HWND_DESKTOP, 0, record, platform); }, kNetCancel, 2},
        {"Advanced Net Information", [&] { return ShowAdvNetInfoDialog(HWND_DESKTOP, record); }, kAdvCancel, 2},
    };
    SetCommonKeyHandler(CountSaverPairs);
    for (const auto& screen : screens) {
        g_saverPairs = 0;
        HWND focusBefore = HWND_NULL, focusAfter = HWND_NULL;
        std::thread driver([&] {
            ASSERT_TRUE(WaitActive(screen.caption));
            const HWND dialog = GetActiveWindow();
            focusBefore = GetFocus(dialog);
            m_input.KeyPress(SCANCODE_P);
            m_input.KeyPress(SCANCODE_CURSORBLOCKUP);
            EXPECT_TRUE(m_input.WaitDrained(5000));
            for (int i = 0; i < 500 && g_saverPairs == 0; ++i)
                std::this_thread::sleep_for(10ms);
            focusAfter = GetFocus(dialog);
            Press(dialog, screen.close);
        });
        EXPECT_EQ(screen.open(), screen.result) << screen.caption;
        driver.join();
        EXPECT_EQ(g_saverPairs.load(), 1) << screen.caption;
        EXPECT_EQ(focusAfter, focusBefore) << screen.caption << ": Up moved the focus";
    }
}

// ---- language and repaint of the Wi-Fi screens -------------------------------------

// The screens of the sync and Wi-Fi set-up, each opened by its own way.
struct SyncScreen {
    const char* name;
    const char* caption;
    std::function<int()> open;
    int close;
};

class SyncScreensLanguageTest : public SyncDialogsTest {
protected:
    void SetUp() override
    {
        SyncDialogsTest::SetUp();
        fs::copy(SOURCE_ROOT_DIR "/resources/cart", folder.Program(""),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        RouterRecord r;
        r.ssid = "Ward7";
        r.security = 2;
        r.key = "pass phrase";
        r.dhcp = 1;
        ASSERT_TRUE(SaveRouter(platform.programDir + "/router.txt", r));
        g_DavaSettings.syncindex = 1;
    }
    void Use(const char* language)
    {
        std::snprintf(g_Settings.language, sizeof g_Settings.language, "%s", language);
        ASSERT_EQ(LoadLanguage(language), 1);
    }
    // English key -> Chinese text of the shipped language file.
    static std::map<std::string, std::string> ChineseTable()
    {
        std::map<std::string, std::string> table;
        std::ifstream in(SOURCE_ROOT_DIR "/resources/cart/language/Chinese.ini");
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t eq = line.find('=');
            if (eq != std::string::npos && eq > 0)
                table[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return table;
    }
    static std::vector<uint32_t> Area(HWND dialog, RECT r)
    {
        RECT w {};
        GetWindowRect(dialog, &w);
        std::vector<uint32_t> pixels;
        for (int y = w.top + r.top; y < w.top + r.bottom; ++y)
            for (int x = w.left + r.left; x < w.left + r.right; ++x)
                pixels.push_back(GetPixel(HDC_SCREEN, x, y));
        return pixels;
    }
    // Waits until the dialog and each of its controls has painted all it
    // was asked to, on the dialog's own thread. Results: false when that
    // never came.
    static bool WaitAllDrawn(HWND dialog)
    {
        if (!screenchecks::WaitUntil([&] { return IsWindowDrawn(dialog) == TRUE; }))
            return false;
        for (int pass = 0; pass < 2; ++pass) { // the controls paint after the dialog that covered them
            if (!screenchecks::WaitDrawn(dialog))
                return false;
            for (HWND control : ChildControls(dialog))
                if (IsWindowVisible(control) && !screenchecks::WaitDrawn(control))
                    return false;
        }
        return true;
    }
    // Opens a screen and runs look on it once it is painted.
    void Look(const SyncScreen& screen, const std::function<void(HWND)>& look)
    {
        std::thread driver([&] {
            ASSERT_TRUE(WaitActive(screen.caption)) << screen.name;
            const HWND dialog = GetActiveWindow();
            EXPECT_TRUE(WaitAllDrawn(dialog)) << screen.name << " is not drawn";
            look(dialog);
            Press(dialog, screen.close);
        });
        screen.open();
        driver.join();
        ProcessPendingMessages();
    }
    std::vector<SyncScreen> Screens()
    {
        RouterRecord* record = &m_record;
        return {
            {"connect", "Connect Dialog", [this] { return ShowConnectDialog(HWND_DESKTOP, platform); }, kConnectCancel},
            {"routerlist", "RouterList Dialog", [this] { return ShowRouterListDialog(HWND_DESKTOP, 1, platform); },
             kRouterCancel},
            {"netinfo", "Net Information",
             [this, record] { return ShowNetInfoDialog(HWND_DESKTOP, 1, *record, platform); }, kNetCancel},
            {"advnetinfo", "Advanced Net Information", [record] { return ShowAdvNetInfoDialog(HWND_DESKTOP, *record); },
             kAdvCancel},
            {"search", "Search Dialog", [this, record] { return ShowSearchDialog(HWND_DESKTOP, *record, platform); },
             IDCANCEL},
        };
    }
    RouterRecord m_record;
};

// In Chinese the "Default" of RORO Set, the Connecting dialog and other
// texts of these screens stayed English though the language file gives
// them in Chinese. No control of any of them shows an English text that
// has a Chinese one.
TEST_F(SyncScreensLanguageTest, EveryControlTextShowsInChinese)
{
    const std::map<std::string, std::string> chinese = ChineseTable();
    ASSERT_GT(chinese.size(), 400u);
    Use("Chinese");
    for (const SyncScreen& screen : Screens()) {
        Look(screen, [&](HWND dialog) {
            for (HWND control : ChildControls(dialog)) {
                std::vector<std::string> texts {GetWindowTextString(control)};
                const int items = static_cast<int>(SendMessage(control, MBM_GETITEMCOUNT, 0, 0));
                for (int i = 0; i < items && i < 8; ++i) {
                    MENUBUTTONITEM item {};
                    if (SendMessage(control, MBM_GETITEMDATA, static_cast<WPARAM>(i),
                                    reinterpret_cast<LPARAM>(&item)) == 0 &&
                        item.text)
                        texts.emplace_back(item.text);
                }
                for (const std::string& text : texts) {
                    const auto it = chinese.find(text);
                    EXPECT_TRUE(it == chinese.end() || it->second == text)
                        << screen.name << ": \"" << text << "\" shows in English, not \"" << it->second << "\"";
                }
            }
            Snapshot(std::string("cart-sync-") + screen.name + "-chinese.png");
        });
    }
}

// The painted labels and states follow the language: each place shows
// other pixels in Chinese than in English where the two texts differ.
TEST_F(SyncScreensLanguageTest, PaintedTextsShowInChinese)
{
    const std::map<std::string, std::string> chinese = ChineseTable();
    struct Place {
        size_t screen;
        const char* key;
        RECT area;
    };
    const Place places[] = {
        {0, "RORO Mode:", {4, 35, 188, 85}},     {0, "RORO Host:", {4, 86, 188, 136}},
        {2, "TYPE:", {6, 84, 169, 134}},         {2, "Method:", {6, 135, 169, 185}},
        {2, "PASS:", {6, 186, 169, 236}},        {3, "SUBNET", {6, 84, 169, 134}},
        {3, "GATE WAY", {6, 135, 169, 185}},     {4, "Signal", {215, 0, 430, 30}},
        {4, "Check Finish", {1, 375, 185, 409}}, {1, "Router List", {0, 0, 491, 30}},
    };
    std::map<std::string, std::vector<uint32_t>> seen[2];
    const std::vector<SyncScreen> screens = Screens();
    for (int pass = 0; pass < 2; ++pass) {
        Use(pass == 0 ? "English" : "Chinese");
        for (size_t s = 0; s < screens.size(); ++s)
            Look(screens[s], [&](HWND dialog) {
                if (s == 4) // the scan's end shows its state
                    for (int i = 0; i < 200 && SendDlgItemMessage(dialog, kSearchList, LB_GETCOUNT, 0, 0) <= 0; ++i)
                        std::this_thread::sleep_for(10ms);
                std::this_thread::sleep_for(100ms);
                for (const Place& p : places)
                    if (p.screen == s)
                        seen[pass][p.key] = Area(dialog, p.area);
            });
    }
    for (const Place& p : places) {
        ASSERT_NE(chinese.at(p.key), p.key) << p.key;
        EXPECT_NE(seen[0][p.key], seen[1][p.key]) << p.key << " is painted in English in Chinese";
    }
}

// The Connecting dialog's states are language texts too.
TEST_F(SyncScreensLanguageTest, ConnectingDialogShowsItsStateInChinese)
{
    std::vector<uint32_t> state[2];
    std::string button[2];
    for (int pass = 0; pass < 2; ++pass) {
        Use(pass == 0 ? "English" : "Chinese");
        std::thread driver([&] {
            ASSERT_TRUE(WaitActive("RouterList Dialog"));
            Press(GetActiveWindow(), kRouterConnect);
            ASSERT_TRUE(WaitActive("Validate Dialog"));
            const HWND connecting = GetActiveWindow();
            const std::string ok = UiText(TextGroup::Buttons, "OK");
            for (int i = 0; i < 500 && Item(connecting, IDOK) != ok; ++i)
                std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(200ms);
            button[pass] = Item(connecting, IDOK);
            state[pass] = Area(connecting, RECT {6, 36, 222, 134});
            if (pass == 1)
                Snapshot("cart-sync-connecting-chinese.png");
            Press(connecting, IDOK);
            ASSERT_TRUE(WaitActive("RouterList Dialog"));
            Press(GetActiveWindow(), kRouterCancel);
        });
        ShowRouterListDialog(HWND_DESKTOP, 1, platform);
        driver.join();
    }
    EXPECT_EQ(button[1], UiText(TextGroup::Buttons, "OK"));
    EXPECT_NE(state[0], state[1]) << "the join's state is painted in English in Chinese";
}

// Router Information's labels were drawn again over themselves, unclipped
// and without their background, on every repaint (the keyboard closing
// repainted part of the screen): they turned bold. A repaint of a part
// leaves them exactly as the first paint drew them. The dialog repaints on
// its own thread, and the pixels are read once it has: beside busy
// processes a look 300 ms after the dialog came up could find it still
// painting, and a repaint run from the test's thread raced its own.
TEST_F(SyncScreensLanguageTest, LabelsStayAsDrawnAfterAPartRepaint)
{
    Use("English");
    const std::vector<SyncScreen> screens = Screens();
    for (size_t s : {size_t {0}, size_t {2}, size_t {3}}) {
        Look(screens[s], [&](HWND dialog) {
            const RECT labels {4, 33, 188, 240};
            const std::vector<uint32_t> first = Area(dialog, labels);
            for (int k = 0; k < 3; ++k) {
                // Where the on-screen keyboard stood, over the fields and part of the labels.
                const RECT keyboard {100, 60, 480, 400};
                InvalidateRect(dialog, &keyboard, TRUE);
                ASSERT_TRUE(WaitAllDrawn(dialog)) << screens[s].name << " is not drawn again";
            }
            EXPECT_EQ(Area(dialog, labels), first) << screens[s].name << ": the labels changed on a repaint";
            Snapshot(std::string("cart-sync-") + screens[s].name + "-repainted.png");
        });
    }
}

} // namespace
