// Start-up and shut-down of the toolkit.
#include "cart/gui/Gui.h"

#include "cart/gui/Control.h"
#include "cart/gui/Display.h"
#include "cart/gui/EcgPalette.h"
#include "cart/gui/EtcFile.h"
#include "cart/gui/FontEngine.h"
#include "cart/gui/GuiInternal.h"
#include "cart/gui/InputDispatcher.h"
#include "cart/gui/ShadowFbDriver.h"
#include "cart/gui/ThemeConfig.h"
#include "cart/gui/WindowManager.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Held through the whole of start-up and shut-down, so the two cannot overlap.
std::mutex g_stateLock;
std::atomic<bool> g_running {false};
std::unique_ptr<CDisplay> g_display;
std::unique_ptr<CInputDispatcher> g_input;
// Not owned; read only during start-up, so it has to be set before InitGUI.
IInputEngine* g_defaultInput = nullptr;

std::string ExecutableFolder()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// A palette for 8-bit screens without the palette file: a 6 x 6 x 6
// colour cube, then greys.
void DefaultPalette(GAL_Color* colors)
{
    // Red changes slowest and blue fastest, in steps of 51: entry 100 splits into 2, 4, 4 and
    // becomes 102, 204, 204.
    for (int i = 0; i < 216; ++i)
        colors[i] = GAL_Color {static_cast<uint8_t>(i / 36 * 51), static_cast<uint8_t>(i / 6 % 6 * 51),
                               static_cast<uint8_t>(i % 6 * 51), 0};
    for (int i = 216; i < 256; ++i) {
        // Forty greys from 0 to 255, both ends included: entry 236 gives 20 * 255 / 39 = 130.
        auto v = static_cast<uint8_t>((i - 216) * 255 / 39);
        colors[i] = GAL_Color {v, v, v, 0};
    }
}

} // namespace

CDisplay* RunningDisplay()
{
    // The pointer is borrowed: null before start-up, and no longer valid once TerminateGUI has
    // dropped the display.
    return g_display.get();
}

CSurface* ScreenSurface()
{
    return g_display ? &g_display->Shadow() : nullptr;
}

void SetDefaultInputEngine(IInputEngine* engine)
{
    g_defaultInput = engine;
}

int InitGUIWithOptions(const GuiOptions& options)
{
    std::lock_guard<std::mutex> state(g_stateLock);
    // A second start is refused and leaves the running toolkit as it is.
    if (g_running)
        return -1;
    std::string programDir = options.programDir.empty() ? ExecutableFolder() : options.programDir;
    bool useDevice = options.useFramebufferDevice;
    if (!options.skipConfigSearch) {
        std::string chosen;
        if (!ReadThemeConfig(DefaultThemeConfigPaths(programDir), &chosen)) {
            std::fprintf(stderr, "MISC: Can not locate your MiniGUI.cfg file or bad files!\n");
            // Nothing has been set up yet at this point, so there is nothing to undo and the
            // caller may try again.
            return -1;
        }
        // Starts empty because a failed lookup leaves the buffer alone; a missing gal_engine
        // therefore keeps the caller's choice of device.
        char engine[64] = "";
        GetValueFromEtcFile(chosen.c_str(), "system", "gal_engine", engine, sizeof engine);
        if (std::string(engine) == "dummy")
            useDevice = false;
    }
    CFontEngine::Instance().SetFontFolders({programDir + "/font"});

    std::unique_ptr<IDisplayDriver> owned;
    // A driver given by the caller wins over the device. If the device does not start, owned stays
    // null and start-up goes on without it.
    if (!options.display && useDevice) {
        auto fb = std::make_unique<CShadowFbDriver>();
        if (fb->Start(CShadowFbDriver::Paths {}) == 0) {
            GAL_Color colors[256];
            // Filled for every depth; LoadEcgPalette is called only for 8-bit screens, on top of
            // these colours.
            DefaultPalette(colors);
            if (fb->ScreenDepth() == 8)
                LoadEcgPalette(colors, 8);
            fb->SetPalette(0, 256, colors);
            owned = std::move(fb);
        }
    }
    g_display = std::make_unique<CDisplay>(options.width, options.height, options.display, std::move(owned));
    AttachScreenDC(&g_display->Shadow());

    auto& wm = CWindowManager::Instance();
    {
        Lock lock(wm.Lock());
        wm.Reset();
        wm.SetScreenSize(options.width, options.height);
        auto desktop = std::make_unique<CWindow>();
        desktop->kind = CWindow::Kind::Desktop;
        desktop->style = WS_VISIBLE;
        desktop->rect = RECT {0, 0, options.width, options.height};
        desktop->proc = DesktopProc;
        desktop->bkColor = PIXEL_black;
        // Ties the desktop to the calling thread's queue, which is what makes this the GUI thread.
        desktop->queue = wm.QueueOfThisThread();
        wm.AddDesktop(std::move(desktop));
        wm.Invalidate(HWND_DESKTOP, nullptr, true);
    }
    RegisterStandardControls();
    StartTimerService();
    // With neither engine set, g_input stays null and TerminateGUI skips stopping it.
    IInputEngine* input = options.input ? options.input : g_defaultInput;
    if (input) {
        g_input = std::make_unique<CInputDispatcher>(input);
        g_input->Start();
    }
    g_display->StartFlusher(20);
    // Set last, so IsGUIRunning does not report true while start-up is still under way.
    g_running = true;
    return 0;
}

int InitGUI(int, const char* const*)
{
    return InitGUIWithOptions(GuiOptions {});
}

void ReleaseDesktopPicture();

void TerminateGUI(int)
{
    std::lock_guard<std::mutex> state(g_stateLock);
    if (!g_running)
        return;
    // Input stops first, so the dispatcher feeds no events to windows that are being destroyed.
    if (g_input) {
        g_input->Stop();
        g_input.reset();
    }
    auto& wm = CWindowManager::Instance();
    // Main windows of this thread get their MSG_DESTROY; others are dropped.
    std::vector<HWND> mains;
    {
        Lock lock(wm.Lock());
        // Works on a copy, because destroying windows changes the list; the lock is released
        // before DestroyMainWindow so that window procedures do not run under it.
        mains = wm.ZOrder();
    }
    for (auto it = mains.rbegin(); it != mains.rend(); ++it) {
        std::shared_ptr<CMessageQueue> queue;
        {
            Lock lock(wm.Lock());
            queue = wm.QueueOf(*it);
        }
        // Window procedures belong to the thread that created the window, so only the caller's own
        // windows are destroyed here. Called from another thread, the GUI thread's windows get no
        // MSG_DESTROY from this loop.
        if (queue && queue->Owner() == std::this_thread::get_id())
            DestroyMainWindow(*it);
    }
    StopTimerService();
    {
        Lock lock(wm.Lock());
        wm.ShutdownQueues();
        wm.Reset();
    }
    ReleaseDesktopPicture();
    g_display.reset();
    AttachScreenDC(nullptr);
    // Cleared at the end, after which InitGUI can start the toolkit again.
    g_running = false;
}

bool IsGUIRunning()
{
    return g_running;
}

BOOL SaveScreenPng(const char* path)
{
    CDisplay* display = RunningDisplay();
    return display && path && display->SavePng(path) ? TRUE : FALSE;
}

BOOL GetScreenPixelRgb(int x, int y, DWORD* rgb)
{
    CDisplay* display = RunningDisplay();
    uint32_t colour = 0;
    // The caller's rgb is written only on success; a point off the screen leaves it untouched.
    if (!display || !rgb || !display->PixelAt(x, y, colour))
        return FALSE;
    *rgb = colour;
    return TRUE;
}

void FlushScreen()
{
    if (CDisplay* display = RunningDisplay())
        display->Flush();
}
