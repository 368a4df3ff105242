// The acquisition screen drawn from live waves: the simulated board's
// synthetic ECG through the sampling pipeline into the screen's view, with
// a paced patient and a chest electrode off, in English and Chinese.
#include "cart/base/tests/CartFolder.h"

#include "cart/acquisition/AcquisitionStart.h"
#include "cart/acquisition/AlarmThread.h"
#include "cart/acquisition/GatherView.h"
#include "cart/acquisition/SampleThread.h"
#include "cart/analysis/tests/support/LastPrintKind.h"
#include "cart/base/GatherWindow.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/desktop/EcgBoardSimulator.h"
#include "cart/gui/GuiDraw.h"
#include "cart/gui/PngFile.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/tests/ScreenChecks.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

class GatherScreenTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        std::filesystem::copy(SOURCE_ROOT_DIR "/resources/cart/language", folder.Program("language"));
    }

    // Runs seconds of the synthetic board through the pipeline and returns
    // the view the screen would draw.
    GatherView LiveView(double seconds)
    {
        SyntheticEcg ecg;
        ecg.paced = true;
        auto sampler = std::make_unique<CSampleThread>();
        AcquisitionOptions options;
        options.boardKind = 0;
        options.reviewFolder = folder.File("run") + "/";
        std::filesystem::create_directories(folder.File("run"));
        sampler->Reset(options);
        g_nFilterSwitch = 7;
        GatherView view;
        view.paced = true;
        view.Restart();
        const uint16_t v3Off = 0x04;
        for (int64_t n = 0; n < int64_t(seconds * 400); ++n) {
            int leads[8];
            bool pace = false;
            ecg.Frame(n, leads, pace);
            sampler->ProcessRaw(LegacyRecordOf(leads, pace), n > 1600 ? v3Off : 0, 0);
            DisplayEntry entry;
            while (sampler->Display().Pop(entry))
                view.AddEntry(entry);
        }
        view.nHeartRate = sampler->HeartRate();
        view.leadState = v3Off;
        return view;
    }

    // The acquisition screen once it is the active window (from another
    // thread than the screen's); HWND_NULL after half a minute without it.
    static HWND WaitForGatherScreen()
    {
        for (int i = 0; i < 3000; ++i) {
            const HWND active = GetActiveWindow();
            if (active != HWND_NULL && GetWindowTextString(active) == "Gather")
                return active;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return HWND_NULL;
    }

    // Frames alternate two heart rates: a pixel of the rate's text tells
    // when a frame has reached the screen.
    struct RateProbe {
        int rates[2] = {60, 180};
        POINT pixel {-1, -1}; // client coordinates; x -1 when none differs
        gal_pixel colour[2] = {0, 0};
    };

    static RateProbe MakeRateProbe()
    {
        RateProbe probe;
        HDC refs[2];
        for (int i = 0; i < 2; ++i) {
            GatherView view;
            view.nHeartRate = probe.rates[i];
            refs[i] = CreateMemDC(kGatherWidth, kGatherHeight);
            DrawGatherView(refs[i], view);
        }
        for (int y = 31; y < 59 && probe.pixel.x < 0; ++y)
            for (int x = 250; x < 400 && probe.pixel.x < 0; ++x)
                if (GetPixel(refs[0], x, y) != GetPixel(refs[1], x, y))
                    probe.pixel = POINT {x, y};
        for (int i = 0; i < 2; ++i) {
            if (probe.pixel.x >= 0)
                probe.colour[i] = GetPixel(refs[i], probe.pixel.x, probe.pixel.y);
            DeleteMemDC(refs[i]);
        }
        return probe;
    }

    // Posts a frame of heart rate `which` of the probe to the screen and
    // waits until it shows. Results: true when it did.
    static bool ShowFrame(HWND gather, const RateProbe& probe, int which)
    {
        PostMessage(gather, MSG_GATHER_FRAME, 1, probe.rates[which]);
        int x = probe.pixel.x, y = probe.pixel.y;
        ClientToScreen(gather, &x, &y);
        return screenchecks::WaitUntil([&] { return GetPixel(HDC_SCREEN, x, y) == probe.colour[which]; });
    }

    // Pixels of a colour inside (x0, y0)-(x1, y1) of what a snapshot drew.
    int Count(int x0, int y0, int x1, int y1, gal_pixel colour) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += pixels[size_t(y) * kGatherWidth + size_t(x)] == colour;
        return count;
    }

    void Snapshot(const GatherView& view, const std::string& name)
    {
        HDC mem = CreateMemDC(kGatherWidth, kGatherHeight);
        ASSERT_NE(mem, HDC_INVALID);
        DrawGatherView(mem, view);
        pixels.assign(size_t(kGatherWidth) * kGatherHeight, 0);
        int traced = 0;
        for (int y = 0; y < kGatherHeight; ++y) {
            for (int x = 0; x < kGatherWidth; ++x) {
                pixels[size_t(y) * kGatherWidth + size_t(x)] = GetPixel(mem, x, y);
                traced += y > 65 && y < 479 && GetPixel(mem, x, y) == PIXEL_green;
            }
        }
        EXPECT_GT(traced, 5000) << "live waves on the screen";
        std::filesystem::create_directories(TEST_ARTIFACTS_DIR);
        EXPECT_TRUE(WritePng(std::string(TEST_ARTIFACTS_DIR) + "/" + name, kGatherWidth, kGatherHeight, pixels.data(),
                             kGatherWidth));
        DeleteMemDC(mem);
    }

    CartFolder folder;
    std::vector<uint32_t> pixels;
};

TEST_F(GatherScreenTest, LiveWavesInEnglishAndChinese)
{
    const GatherView view = LiveView(10.0);
    EXPECT_GT(view.nHeartRate, 60);
    EXPECT_LT(view.nHeartRate, 85);
    int paceMarks = 0;
    for (uint8_t mark : view.paceMarks)
        paceMarks += mark;
    EXPECT_GT(paceMarks, 0);
    // The V3 electrode is off: its trace is flat at the end.
    ASSERT_EQ(LoadLanguage("English"), 1);
    Snapshot(view, "cart-acquisition-english.png");
    ASSERT_EQ(LoadLanguage("Chinese"), 1);
    GatherView waiting = view;
    waiting.nWait = 2;
    Snapshot(waiting, "cart-acquisition-chinese.png");
}

TEST_F(GatherScreenTest, PatientLineAboveTheWavesInEnglishAndChinese)
{
    GatherView view = LiveView(10.0);
    view.SetPatientInfo(true);
    PatientInfo patient {};
    std::snprintf(patient.szCaseID, sizeof patient.szCaseID, "%s", "20260305-17");
    std::snprintf(patient.szName, sizeof patient.szName, "%s", "王小明");
    patient.iSex = 1;
    patient.iAge = 58;
    std::tm now {};
    now.tm_year = 2026 - 1900;
    now.tm_mon = 2;
    now.tm_mday = 5;
    now.tm_hour = 14;
    now.tm_min = 30;
    for (const char* language : {"English", "Chinese"}) {
        ASSERT_EQ(LoadLanguage(language), 1);
        view.patientLine = BuildPatientLine(now, true, patient);
        Snapshot(view,
                 std::string("cart-acquisition-patient-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        EXPECT_GT(Count(5, 61, 1009, 79, PIXEL_lightwhite), 150) << language << ": the line is drawn";
        EXPECT_EQ(Count(5, 61, 1009, 80, PIXEL_green), 0) << language << ": the waves stay below it";
    }
    EXPECT_NE(view.patientLine.find("性别"), std::string::npos) << view.patientLine;
}

// The open acquisition screen names its off electrodes after the factory
// switch indicate ("LA" or "L"); when the factory dialog switches it the
// screen gets message 0x3806 and names them anew at once.
TEST_F(GatherScreenTest, IndicateMessageRenamesTheLeadOffLabels)
{
    using namespace std::chrono_literals;
    ASSERT_EQ(LoadLanguage("English"), 1);
    g_BkSettings = BkSettings();
    g_BkSettings.indicate = 0;
    const uint16_t laOff = 0x80;
    // The status line of the screen against the view's own drawing.
    const auto statusMatches = [&](HWND gather, bool aamiNames) {
        GatherView reference;
        reference.leadState = laOff;
        reference.aamiNames = aamiNames;
        HDC mem = CreateMemDC(kGatherWidth, kGatherHeight);
        DrawGatherView(mem, reference);
        int x0 = 0, y0 = 0;
        ClientToScreen(gather, &x0, &y0);
        int differing = 0;
        for (int y = 31; y < 59; ++y)
            for (int x = 491; x < 967; ++x)
                differing += GetPixel(HDC_SCREEN, x0 + x, y0 + y) != GetPixel(mem, x, y);
        DeleteMemDC(mem);
        return differing == 0;
    };
    bool iecBefore = false, iecAfterSwitch = false, aamiAfterMessage = false, registered = false;
    std::thread driver([&] {
        const HWND gather = WaitForGatherScreen();
        if (gather == HWND_NULL) {
            ADD_FAILURE() << "no acquisition screen";
            return;
        }
        registered = GatherWindow() == gather;
        PostMessage(gather, MSG_GATHER_LEADSTATE, laOff, 0);
        std::this_thread::sleep_for(400ms);
        iecBefore = statusMatches(gather, false);
        g_BkSettings.indicate = 1;
        PostMessage(gather, MSG_GATHER_FRAME, 1, 72); // a repaint alone keeps the names
        std::this_thread::sleep_for(400ms);
        iecAfterSwitch = statusMatches(gather, false);
        PostMessage(gather, MSG_GATHER_INDICATE, 0, 0);
        std::this_thread::sleep_for(400ms);
        aamiAfterMessage = statusMatches(gather, true);
        PostMessage(gather, MSG_COMMAND, IDCANCEL, 0);
    });
    PatientInfo patient {};
    EXPECT_EQ(StartGatherDialog(HWND_DESKTOP, &patient), 1);
    driver.join();
    EXPECT_TRUE(registered);
    EXPECT_EQ(GatherWindow(), HWND_NULL) << "cleared when the screen closed";
    EXPECT_TRUE(iecBefore) << "\"L\" with indicate 0";
    EXPECT_TRUE(iecAfterSwitch);
    EXPECT_TRUE(aamiAfterMessage) << "\"LA\" after the message";
    g_BkSettings = BkSettings();
}

// Every frame repaints the whole screen from black; whoever reads the
// screen meanwhile (the display's flusher, a snapshot) must find a whole
// frame, never the black of one begun, and the controls that draw
// themselves untouched by it.
TEST_F(GatherScreenTest, ScreenNeverShowsAFrameHalfDrawn)
{
    using namespace std::chrono_literals;
    ASSERT_EQ(LoadLanguage("English"), 1);
    g_BkSettings = BkSettings();
    const RateProbe probe = MakeRateProbe();
    ASSERT_GE(probe.pixel.x, 0);
    const int* rates = probe.rates;
    const gal_pixel* rateColour = probe.colour;
    const POINT ratePixel = probe.pixel;
    // The line above the selectors is the last thing a frame draws; the
    // Return button's face is the control's own.
    const POINT line {500, 481}, button {880, 560};
    int frames = 0, reads = 0, halfDrawn = 0, controlLost = 0;
    bool shown = true, buttonDrawn = false;
    std::thread driver([&] {
        const HWND gather = WaitForGatherScreen();
        if (gather == HWND_NULL) {
            ADD_FAILURE() << "no acquisition screen";
            return;
        }
        int x0 = 0, y0 = 0;
        ClientToScreen(gather, &x0, &y0);
        gal_pixel face = 0;
        for (int i = 0; i < 3000 && !buttonDrawn; ++i) {
            face = GetPixel(HDC_SCREEN, x0 + button.x, y0 + button.y);
            buttonDrawn = face != PIXEL_black;
            if (!buttonDrawn)
                std::this_thread::sleep_for(10ms);
        }
        for (; frames < 200 && shown && buttonDrawn; ++frames) {
            const int which = frames % 2;
            PostMessage(gather, MSG_GATHER_FRAME, 1, rates[which]);
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            for (;;) {
                ++reads;
                halfDrawn += GetPixel(HDC_SCREEN, x0 + line.x, y0 + line.y) != PIXEL_lightgray;
                controlLost += GetPixel(HDC_SCREEN, x0 + button.x, y0 + button.y) != face;
                if (GetPixel(HDC_SCREEN, x0 + ratePixel.x, y0 + ratePixel.y) == rateColour[which])
                    break;
                if (std::chrono::steady_clock::now() > deadline) {
                    shown = false;
                    break;
                }
            }
        }
        PostMessage(gather, MSG_COMMAND, IDCANCEL, 0);
    });
    PatientInfo patient {};
    EXPECT_EQ(StartGatherDialog(HWND_DESKTOP, &patient), 1);
    driver.join();
    EXPECT_TRUE(buttonDrawn) << "the Return button was never drawn";
    EXPECT_TRUE(shown) << "frame " << frames << " never reached the screen";
    EXPECT_EQ(halfDrawn, 0) << "of " << reads << " reads during " << frames << " frames";
    EXPECT_EQ(controlLost, 0) << "of " << reads << " reads during " << frames << " frames";
    g_BkSettings = BkSettings();
}

// After every choice in a selector's list, and a list left without one,
// each control stays drawn through the frames that follow, and nothing of
// the list, or of what the display showed before the screen opened, stays.
// The first row of controls vanished after a change of the layout or of
// the rhythm lead (the list's place and the waves made one area to repaint,
// which the screen painted over them), and a piece of the main menu stayed
// left of the screen.
TEST_F(GatherScreenTest, EveryControlStaysDrawnAndNothingOlderStays)
{
    using namespace screenchecks;
    const RateProbe probe = MakeRateProbe();
    ASSERT_GE(probe.pixel.x, 0);
    const ListChoice choices[] = {
        {"Show", 0xF004, 1},  {"Show back", 0xF004, -1}, {"Rhythm", 0xF003, 1},
        {"Speed", 0xF001, 1}, {"Gain", 0xF002, 1},       {"Show, no choice", 0xF004, 0},
    };
    for (const char* language : {"English", "Chinese"}) {
        ASSERT_EQ(LoadLanguage(language), 1);
        std::thread driver([&] {
            const HWND gather = WaitForGatherScreen();
            if (gather == HWND_NULL) {
                ADD_FAILURE() << "no acquisition screen";
                return;
            }
            std::string why = WaitForNoLeftovers(gather);
            EXPECT_EQ(why, "") << language << ", opened";
            for (const ListChoice& choice : choices) {
                if (!why.empty())
                    break;
                why = MakeChoice(m_input, gather, choice);
                EXPECT_EQ(why, "") << language << ", " << choice.what;
                for (int frame = 0; why.empty() && frame < 4; ++frame) {
                    why = ShowFrame(gather, probe, frame % 2) ? Leftovers(gather) : "no frame";
                    EXPECT_EQ(why, "") << language << ", " << choice.what << ", frame " << frame;
                }
            }
            if (why.empty()) {
                const std::string shot =
                    std::string(TEST_ARTIFACTS_DIR) + "/cart-acquisition-after-lists-" + language + ".png";
                EXPECT_TRUE(SaveScreenPng(shot.c_str()));
            }
            PostMessage(gather, MSG_COMMAND, IDCANCEL, 0);
        });
        // Whatever the display showed before must go.
        ProcessPendingMessages();
        PaintSentinel(RECT {0, 0, 1024, 600});
        PatientInfo patient {};
        EXPECT_EQ(StartGatherDialog(HWND_DESKTOP, &patient), 1);
        driver.join();
        if (HasFailure())
            break;
    }
    g_Settings = DeviceSettings();
}

// The lead names on the open screen: each shown lead's name drawn alone in
// its colour in its box (right-aligned above its baseline, left of its
// column) matches the screen's pixels of that colour there.
struct ShownName {
    int lead;
    gal_pixel colour;
};

bool NamesShown(HWND gather, int leads, const std::vector<ShownName>& names)
{
    static const char* const kNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    GatherView rows;
    rows.SetLeads(leads);
    int x0 = 0, y0 = 0;
    ClientToScreen(gather, &x0, &y0);
    HDC mem = CreateMemDC(kGatherWidth, kGatherHeight);
    bool same = true;
    for (size_t i = 0; i < names.size() && same; ++i) {
        const ShownName& name = names[i];
        const int c = rows.Baseline(name.lead);
        const bool right = leads == 12 && name.lead >= 6;
        RECT box {right ? 504 : 2, c - 28, right ? 544 : 42, c - 10};
        SetBrushColor(mem, PIXEL_black);
        FillBox(mem, box.left, box.top, RECTW(box), RECTH(box));
        SetBkMode(mem, BM_TRANSPARENT);
        SetTextColor(mem, name.colour);
        DrawText(mem, kNames[name.lead], -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        for (int y = box.top; y < box.bottom && same; ++y)
            for (int x = box.left; x < box.right && same; ++x)
                same = (GetPixel(mem, x, y) == name.colour) == (GetPixel(HDC_SCREEN, x0 + x, y0 + y) == name.colour);
    }
    DeleteMemDC(mem);
    return same;
}

// Left and Right on the acquisition screen step through the groups of
// leads its layout shows, round at either end: four groups of three, two of
// six; on the 12-lead layout the half whose names stand out (the other
// half's are yellow). The focus stays where it is. What went wrong: the
// arrows moved the focus, and only the first group of a layout was ever
// shown. Snapshots after the steps: cart-acquisition-3-leads-*.png and
// cart-acquisition-6-leads-*.png.
TEST_F(GatherScreenTest, LeftAndRightStepThroughTheLeadGroups)
{
    using namespace std::chrono_literals;
    ASSERT_EQ(LoadLanguage("English"), 1);
    CEcgBoardSimulator ecg;
    ASSERT_TRUE(ecg.IsOpen());
    SetCartPath(CartPathId::AcquisitionBoard, ecg.SlavePath());
    ecg.Start();
    const int left = SCANCODE_CURSORBLOCKLEFT, right = SCANCODE_CURSORBLOCKRIGHT;
    // The rhythm lead is green, the highlighted six white, the rest yellow.
    const int rhythm = g_Settings.analylead;
    const auto colourOf = [rhythm](int lead, int hiLead) {
        return lead == rhythm ? PIXEL_green : lead >= hiLead && lead < hiLead + 6 ? PIXEL_lightwhite : PIXEL_yellow;
    };
    const auto group = [&](int first, int count, int hiLead) {
        std::vector<ShownName> names;
        for (int lead = first; lead < first + count; ++lead)
            names.push_back({lead, colourOf(lead, hiLead)});
        return names;
    };
    const struct Step {
        int key; // 0: as opened
        int first;
        const char* shot;
    } threeLeads[] = {{0, 0, nullptr},     {right, 3, "3-leads-right"}, {right, 6, nullptr}, {right, 9, nullptr},
                      {right, 0, nullptr}, {left, 9, "3-leads-left"},   {left, 6, nullptr}},
      sixLeads[] = {{0, 0, nullptr}, {right, 6, "6-leads-right"}, {right, 0, nullptr}, {left, 6, "6-leads-left"}},
      twelveLeads[] = {{0, 0, nullptr}, {right, 6, nullptr}, {left, 0, nullptr}, {left, 6, nullptr}};
    const struct {
        int style;
        int leads;
        std::vector<Step> steps;
    } layouts[] = {
        {0, 3, {std::begin(threeLeads), std::end(threeLeads)}},
        {1, 6, {std::begin(sixLeads), std::end(sixLeads)}},
        {2, 12, {std::begin(twelveLeads), std::end(twelveLeads)}},
    };
    for (const auto& layout : layouts) {
        g_Settings.ecgstyle = layout.style;
        std::thread driver([&] {
            const HWND gather = WaitForGatherScreen();
            if (gather == HWND_NULL) {
                ADD_FAILURE() << "no acquisition screen";
                return;
            }
            for (const Step& step : layout.steps) {
                const HWND focus = GetFocus(gather);
                if (step.key)
                    m_input.KeyPress(step.key);
                // On the 12-lead layout `first` names the highlighted half.
                const std::vector<ShownName> names =
                    layout.leads == 12 ? group(0, 12, step.first) : group(step.first, layout.leads, step.first);
                if (!screenchecks::WaitUntil([&] { return NamesShown(gather, layout.leads, names); }, 10s)) {
                    ADD_FAILURE() << layout.leads << " leads: lead " << step.first << " on not shown after "
                                  << (step.key == right ? "Right" : "Left");
                    break;
                }
                EXPECT_EQ(GetFocus(gather), focus) << layout.leads << " leads: the focus moved";
                if (step.shot) {
                    // The trace, begun anew with the group, runs a while.
                    screenchecks::WaitUntil([&] {
                        int x0 = 0, y0 = 0;
                        ClientToScreen(gather, &x0, &y0);
                        int traced = 0;
                        for (int x = 47; x < 1000; x += 2)
                            for (int y = 70; y < 470; ++y)
                                traced += GetPixel(HDC_SCREEN, x0 + x, y0 + y) == PIXEL_green;
                        return traced > 1500;
                    });
                    const std::string shot =
                        std::string(TEST_ARTIFACTS_DIR) + "/cart-acquisition-" + step.shot + ".png";
                    EXPECT_TRUE(SaveScreenPng(shot.c_str()));
                }
            }
            PostMessage(gather, MSG_COMMAND, IDCANCEL, 0);
        });
        PatientInfo patient {};
        EXPECT_EQ(StartGatherDialog(HWND_DESKTOP, &patient), 1);
        driver.join();
    }
    ecg.Stop();
    g_Settings = DeviceSettings();
}

// Up and Down on the acquisition screen move the focus in the toolkit's
// order, with Print and Return as neighbours both ways when the screen's
// settings are locked (gathersettingslock 0), and the layout selector and
// the AC filter neighbours otherwise. What went wrong: with
// the lock, Down on Return stayed there and Up on Print went to Freezing.
TEST_F(GatherScreenTest, UpAndDownKeepTheScreensNeighbours)
{
    using namespace std::chrono_literals;
    ASSERT_EQ(LoadLanguage("English"), 1);
    constexpr int kShow = 0xF004, kLead = 0xF003, kAc = 0xF006, kPrint = 0xF00A, kReturn = IDCANCEL;
    const int up = SCANCODE_CURSORBLOCKUP, down = SCANCODE_CURSORBLOCKDOWN;
    const struct {
        int lock;
        int start;                              // reached with Down
        std::vector<std::pair<int, int>> steps; // key, the focus after it
    } cases[] = {
        {0, kReturn, {{down, kPrint}, {down, kReturn}, {up, kPrint}, {up, kReturn}}},
        {1, kShow, {{down, kAc}, {up, kShow}, {up, kLead}}},
    };
    for (const auto& c : cases) {
        g_Settings.gathersettingslock = c.lock;
        std::vector<int> seen;
        std::thread driver([&] {
            const HWND gather = WaitForGatherScreen();
            if (gather == HWND_NULL) {
                ADD_FAILURE() << "no acquisition screen";
                return;
            }
            const auto focusId = [gather] {
                const HWND focus = GetFocus(gather);
                return focus ? GetDlgCtrlID(focus) : 0;
            };
            for (int i = 0; i < 12 && focusId() != c.start; ++i) {
                const int before = focusId();
                m_input.KeyPress(down);
                screenchecks::WaitUntil([&] { return focusId() != before; }, 5s);
            }
            for (const auto& [key, expected] : c.steps) {
                m_input.KeyPress(key);
                screenchecks::WaitUntil([&] { return focusId() == expected; }, 5s);
                seen.push_back(focusId());
            }
            PostMessage(gather, MSG_COMMAND, IDCANCEL, 0);
        });
        PatientInfo patient {};
        EXPECT_EQ(StartGatherDialog(HWND_DESKTOP, &patient), 1);
        driver.join();
        std::vector<int> expected;
        for (const auto& step : c.steps)
            expected.push_back(step.second);
        EXPECT_EQ(seen, expected) << "gathersettingslock " << c.lock;
    }
    g_Settings = DeviceSettings();
}

} // namespace

// The print key notes the kind of the print it starts, so that the case
// analysis reads a rhythm print's whole recording and 10 s of any other.
TEST_F(GatherScreenTest, PrintKeyNotesTheKindOfItsPrintForTheAnalysis)
{
    using namespace std::chrono_literals;
    ASSERT_EQ(LoadLanguage("English"), 1);
    const cartsynth::LastPrintKind before(-1);
    const int savedMode = g_Settings.printmode;
    struct Case {
        int printmode;
        int32_t kind;
    };
    // Manual, Auto 6x2+1, Rhythm 5.
    for (const Case& c : {Case {0, 1}, Case {1, 0}, Case {12, kLastPrintRhythm}}) {
        g_nLastPrintStyle = -1;
        g_Settings.printmode = c.printmode;
        bool noted = false;
        std::thread driver([&] {
            const HWND gather = WaitForGatherScreen();
            if (gather == HWND_NULL) {
                ADD_FAILURE() << "no acquisition screen";
                return;
            }
            PostMessage(gather, MSG_COMMAND, 0xF00A, 0); // the Print button
            for (int i = 0; i < 1000 && !noted; ++i) {
                noted = g_nLastPrintStyle.load() == c.kind;
                if (!noted)
                    std::this_thread::sleep_for(10ms);
            }
            PostMessage(gather, MSG_COMMAND, IDCANCEL, 0);
        });
        PatientInfo patient {};
        EXPECT_EQ(StartGatherDialog(HWND_DESKTOP, &patient), 1);
        driver.join();
        EXPECT_TRUE(noted) << "print mode " << c.printmode << " left " << g_nLastPrintStyle.load();
    }
    g_Settings.printmode = savedMode;
}

// "Save Over" once stayed in the status bar through the next recording,
// more than a minute later. It tells of one save: it shows, then leaves
// the bar on its own while the screen stays open.
TEST_F(GatherScreenTest, SaveOverLeavesTheStatusBar)
{
    ASSERT_EQ(LoadLanguage("English"), 1);
    bool shown = false;
    bool left = false;
    std::thread driver([&] {
        const HWND gather = WaitForGatherScreen();
        if (gather == HWND_NULL) {
            ADD_FAILURE() << "no acquisition screen";
            return;
        }
        // Green text in the status box, right of the heart rate.
        auto statusText = [&] {
            int count = 0;
            for (int y = 31; y < 59; ++y)
                for (int x = 514; x < 967; ++x) {
                    int sx = x, sy = y;
                    ClientToScreen(gather, &sx, &sy);
                    count += GetPixel(HDC_SCREEN, sx, sy) == RGB2Pixel(HDC_SCREEN, 0, 220, 0);
                }
            return count;
        };
        PostMessage(gather, MSG_GATHER_STATUS, 6, 0);
        shown = screenchecks::WaitUntil([&] { return statusText() > 20; });
        left = shown && screenchecks::WaitUntil([&] { return statusText() == 0; });
        PostMessage(gather, MSG_COMMAND, IDCANCEL, 0);
    });
    PatientInfo patient {};
    EXPECT_EQ(StartGatherDialog(HWND_DESKTOP, &patient), 1);
    driver.join();
    EXPECT_TRUE(shown) << "\"Save Over\" was not drawn";
    EXPECT_TRUE(left) << "\"Save Over\" stayed in the status bar";
}
