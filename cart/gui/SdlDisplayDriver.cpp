/*
 * Shows the shadow screen in an SDL window from a thread that executes Run; SDL is called only
 * there. Start launches that thread and waits for its result before returning. From then on pixels
 * travel from Update into m_frame under m_lock, into m_uploaded when the loop sees a change, and
 * on to the texture in Present; input goes the other way, straight to the handlers. SaveWindowPng
 * leaves a request that the loop answers, and Stop sets a flag that the loop checks, then joins. A
 * lost X connection ends in OnDisplayLost, which parks the thread instead.
 */
#include "cart/gui/SdlDisplayDriver.h"

#include "cart/gui/PngFile.h"
#include "cart/gui/Region.h"
#include "cart/gui/Surface.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

namespace {

struct KeyName {
    SDL_Scancode sdl;
    int code;
};

// Keys missing here, such as Shift and the keypad digits, are dropped by the driver, since
// LinuxKeyOf gives 0 for them. Both Enter keys share one number.
constexpr KeyName kKeys[] = {
    {SDL_SCANCODE_A, KEY_A},
    {SDL_SCANCODE_B, KEY_B},
    {SDL_SCANCODE_C, KEY_C},
    {SDL_SCANCODE_D, KEY_D},
    {SDL_SCANCODE_E, KEY_E},
    {SDL_SCANCODE_F, KEY_F},
    {SDL_SCANCODE_G, KEY_G},
    {SDL_SCANCODE_H, KEY_H},
    {SDL_SCANCODE_I, KEY_I},
    {SDL_SCANCODE_J, KEY_J},
    {SDL_SCANCODE_K, KEY_K},
    {SDL_SCANCODE_L, KEY_L},
    {SDL_SCANCODE_M, KEY_M},
    {SDL_SCANCODE_N, KEY_N},
    {SDL_SCANCODE_O, KEY_O},
    {SDL_SCANCODE_P, KEY_P},
    {SDL_SCANCODE_Q, KEY_Q},
    {SDL_SCANCODE_R, KEY_R},
    {SDL_SCANCODE_S, KEY_S},
    {SDL_SCANCODE_T, KEY_T},
    {SDL_SCANCODE_U, KEY_U},
    {SDL_SCANCODE_V, KEY_V},
    {SDL_SCANCODE_W, KEY_W},
    {SDL_SCANCODE_X, KEY_X},
    {SDL_SCANCODE_Y, KEY_Y},
    {SDL_SCANCODE_Z, KEY_Z},
    {SDL_SCANCODE_1, KEY_1},
    {SDL_SCANCODE_2, KEY_2},
    {SDL_SCANCODE_3, KEY_3},
    {SDL_SCANCODE_4, KEY_4},
    {SDL_SCANCODE_5, KEY_5},
    {SDL_SCANCODE_6, KEY_6},
    {SDL_SCANCODE_7, KEY_7},
    {SDL_SCANCODE_8, KEY_8},
    {SDL_SCANCODE_9, KEY_9},
    {SDL_SCANCODE_0, KEY_0},
    {SDL_SCANCODE_RETURN, KEY_ENTER},
    {SDL_SCANCODE_KP_ENTER, KEY_ENTER},
    {SDL_SCANCODE_ESCAPE, KEY_ESC},
    {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE},
    {SDL_SCANCODE_TAB, KEY_TAB},
    {SDL_SCANCODE_SPACE, KEY_SPACE},
    {SDL_SCANCODE_F1, KEY_F1},
    {SDL_SCANCODE_F2, KEY_F2},
    {SDL_SCANCODE_F3, KEY_F3},
    {SDL_SCANCODE_F4, KEY_F4},
    {SDL_SCANCODE_F5, KEY_F5},
    {SDL_SCANCODE_F6, KEY_F6},
    {SDL_SCANCODE_F7, KEY_F7},
    {SDL_SCANCODE_F8, KEY_F8},
    {SDL_SCANCODE_F9, KEY_F9},
    {SDL_SCANCODE_F10, KEY_F10},
    {SDL_SCANCODE_F11, KEY_F11},
    {SDL_SCANCODE_F12, KEY_F12},
    {SDL_SCANCODE_PAUSE, KEY_PAUSE},
    {SDL_SCANCODE_INSERT, KEY_INSERT},
    {SDL_SCANCODE_HOME, KEY_HOME},
    {SDL_SCANCODE_PAGEUP, KEY_PAGEUP},
    {SDL_SCANCODE_DELETE, KEY_DELETE},
    {SDL_SCANCODE_END, KEY_END},
    {SDL_SCANCODE_PAGEDOWN, KEY_PAGEDOWN},
    {SDL_SCANCODE_RIGHT, KEY_RIGHT},
    {SDL_SCANCODE_LEFT, KEY_LEFT},
    {SDL_SCANCODE_DOWN, KEY_DOWN},
    {SDL_SCANCODE_UP, KEY_UP},
};

// The driver whose thread talks to the X server: the X library's error
// handler has no context of its own.
std::atomic<CSdlDisplayDriver*> g_xDriver {nullptr};

// Has the X library (which SDL loaded) hand a broken connection to
// handler instead of ending the process. Results: true when installed.
bool CatchLostXDisplay(int (*handler)(void*))
{
    const char* video = SDL_GetCurrentVideoDriver();
    if (video == nullptr || std::strcmp(video, "x11") != 0)
        return false;
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this never
    // pulls it in by itself. The dlclose below drops just this extra reference.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    using SetHandler = void* (*)(int (*)(void*));
    auto set = reinterpret_cast<SetHandler>(dlsym(library, "XSetIOErrorHandler"));
    if (set != nullptr)
        set(handler);
    dlclose(library);
    return set != nullptr;
}

} // namespace

// Entered on the driver's thread from inside an SDL call, and takes m_lock. Run therefore must not
// call SDL while it holds that lock, or this would deadlock on its own thread.
int CSdlDisplayDriver::OnDisplayLost(void*)
{
    if (CSdlDisplayDriver* driver = g_xDriver.load()) {
        std::function<void()> onLost;
        {
            std::lock_guard<std::mutex> lock(driver->m_lock);
            driver->m_lost = true;
            driver->m_running = false;
            if (driver->m_readback) {
                driver->m_readback->done = true;
                driver->m_readback.reset();
            }
            // Copied out so that it runs without m_lock; the program's handler may then call
            // DisplayLost, which takes the lock.
            onLost = driver->m_onLost;
        }
        driver->m_changed.notify_all();
        std::fprintf(stderr, "tavroa: the display went away\n");
        if (onLost)
            onLost();
    }
    // Back in the X library the process would end at once, under the feet
    // of every other thread: this thread stays here while the program shuts
    // down in order.
    for (;;)
        pause();
}

bool CSdlDisplayDriver::DisplayLost() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_lock));
    return m_lost;
}

CSdlDisplayDriver::~CSdlDisplayDriver()
{
    Stop();
}

int CSdlDisplayDriver::LinuxKeyOf(int sdlScancode)
{
    for (const KeyName& k : kKeys)
        if (k.sdl == sdlScancode)
            return k.code;
    return 0;
}

int CSdlDisplayDriver::Start(int width, int height, const std::string& title, Handlers handlers, std::string* error)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // A thread that is still joinable has to be stopped first: assigning to a joinable std::thread
    // ends the process.
    if (m_running || m_thread.joinable()) {
        if (error)
            *error = "the window is open already";
        return 3;
    }
    // Bounds the frame to 16384 * 16384 = 268435456 pixels, 1 GiB at four bytes each. A bad size
    // returns 2, like a window that can't be made.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        if (error)
            *error = "bad screen size";
        return 2;
    }
    m_width = width;
    m_height = height;
    m_title = title;
    m_frame.assign(static_cast<size_t>(width) * height, 0);
    m_frameChanged = true;
    m_stopping = false;
    m_lost = false;
    // Kept apart from the handlers, which move into the thread, because OnDisplayLost can reach
    // only the driver object.
    m_onLost = handlers.close;
    m_startResult = -1;
    // m_lock is held here until the wait below releases it, so the thread can post its result only
    // once Start waits for it. The size, title and frame are set before the thread exists.
    m_thread = std::thread([this, handlers = std::move(handlers)]() mutable { Run(std::move(handlers)); });
    m_changed.wait(lock, [this] { return m_startResult >= 0; });
    const int result = m_startResult;
    if (result != 0) {
        if (error)
            *error = m_startError;
        lock.unlock();
        // Run returned by itself after the failure. Joining it leaves m_thread empty, so Start can
        // be tried again.
        m_thread.join();
        return result;
    }
    m_running = true;
    return 0;
}

// May be called twice or without Start. In a normal run it joins the driver's thread, so a
// handler, which runs on that thread, must not call it.
void CSdlDisplayDriver::Stop()
{
    bool lost = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        m_running = false;
        lost = m_lost;
    }
    m_changed.notify_all();
    // After a lost display the thread waits in the X library's handler for
    // good; nothing of SDL may run again (it would talk to the dead server).
    if (lost && m_thread.joinable())
        m_thread.detach();
    if (m_thread.joinable())
        m_thread.join();
    CSdlDisplayDriver* self = this;
    g_xDriver.compare_exchange_strong(self, nullptr);
}

void CSdlDisplayDriver::Update(const CSurface& shadow, const RECT& rect)
{
    RECT r;
    if (!IntersectRect(&r, rect, RECT {0, 0, std::min(m_width, shadow.Width()), std::min(m_height, shadow.Height())}))
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_running)
        return;
    const size_t count = static_cast<size_t>(r.right - r.left);
    // Goes row by row because the two buffers have widths of their own: with m_width 320, row 2
    // from left 10 starts at element 2 * 320 + 10 = 650.
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(&m_frame[static_cast<size_t>(y) * m_width + r.left], shadow.Line(y) + r.left,
                    count * sizeof(uint32_t));
    m_frameChanged = true;
}

bool CSdlDisplayDriver::SaveWindowPng(const std::string& path, int timeoutMs)
{
    // Shared with the loop, so a request that times out here stays alive while Present may still
    // write to it.
    auto request = std::make_shared<Readback>();
    request->path = path;
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_running || m_readback)
        return false;
    m_readback = request;
    const bool answered =
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&request] { return request->done; });
    if (!answered) {
        if (m_readback == request)
            m_readback.reset();
        return false;
    }
    return request->saved;
}

bool CSdlDisplayDriver::Open(std::string* error)
{
    m_window = SDL_CreateWindow(m_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_width, m_height,
                                SDL_WINDOW_RESIZABLE);
    // The window shows one finished frame, stretched when resized: SDL's
    // software renderer does that without loading the system's OpenGL
    // driver (see the framebuffer hint in Run).
    if (m_window)
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (m_renderer) {
        SDL_RenderSetLogicalSize(m_renderer, m_width, m_height);
        m_texture =
            SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, m_width, m_height);
    }
    // Each step needs the one before, so a missing texture stands for a failure at any of them.
    // The error text is read before Close, whose SDL calls could replace it.
    if (!m_texture) {
        *error = SDL_GetError();
        Close();
        return false;
    }
    m_uploaded.assign(m_frame.size(), 0);
    return true;
}

void CSdlDisplayDriver::Close()
{
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_window)
        SDL_DestroyWindow(m_window);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
}

void CSdlDisplayDriver::Present(Readback* readback)
{
    // m_uploaded belongs to this thread, so the upload needs no lock. The pitch is in bytes: 320
    // pixels make 1280.
    SDL_UpdateTexture(m_texture, nullptr, m_uploaded.data(), m_width * static_cast<int>(sizeof(uint32_t)));
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    // Read before SDL_RenderPresent, after which the back buffer's content is no longer defined. A
    // window resized to another output size leaves saved false.
    if (readback) {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels;
        if (SDL_GetRendererOutputSize(m_renderer, &w, &h) == 0 && w == m_width && h == m_height) {
            pixels.assign(static_cast<size_t>(w) * h, 0);
            if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                     w * static_cast<int>(sizeof(uint32_t))) == 0) {
                for (uint32_t& p : pixels)
                    p &= 0x00FFFFFF;
                readback->saved = WritePng(readback->path, w, h, pixels.data(), w);
            }
        }
    }
    SDL_RenderPresent(m_renderer);
}

void CSdlDisplayDriver::Run(Handlers handlers)
{
    // SDL keeps data for each thread that calls it (its error text), which
    // only threads SDL made itself give back when they end.
    struct ThreadDataRelease {
        // Declared first, so it is destroyed last: after the SDL shutdown at the end, and on the
        // early return too.
        ~ThreadDataRelease() { SDL_TLSCleanup(); }
    } releaseThreadData;
    // Ctrl-C in the terminal ends the program as it always did.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL would keep the software renderer's window surface in an OpenGL
    // texture, loading the driver after all; a plain X image serves as well.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::string error;
    int result = 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        result = 1;
    } else if (!Open(&error)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        result = 2;
    } else {
        // Set before the handler goes in, so that a break right after finds its driver.
        g_xDriver = this;
        CatchLostXDisplay(OnDisplayLost);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_startResult = result;
        m_startError = error;
    }
    m_changed.notify_all();
    if (result != 0)
        return;

    bool pressed = false;
    bool exposed = true;
    for (;;) {
        SDL_Event event;
        // Neither Update nor Stop wakes this wait, so 15 ms is about how long a new frame, a
        // read-back or a stop request waits when no events come.
        bool got = SDL_WaitEventTimeout(&event, 15) != 0;
        while (got) {
            switch (event.type) {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                    pressed = event.type == SDL_MOUSEBUTTONDOWN;
                    // The bars beside a scaled picture lie outside the logical screen, so a click
                    // there is clamped: with width 320, x = -12 becomes 0 and 335 becomes 319.
                    if (handlers.pointer)
                        handlers.pointer(std::clamp(event.button.x, 0, m_width - 1),
                                         std::clamp(event.button.y, 0, m_height - 1), pressed);
                }
                break;
            case SDL_MOUSEMOTION:
                if (pressed && handlers.pointer)
                    handlers.pointer(std::clamp(event.motion.x, 0, m_width - 1),
                                     std::clamp(event.motion.y, 0, m_height - 1), true);
                break;
            case SDL_KEYDOWN:
                if (!event.key.repeat && handlers.key) {
                    const int key = LinuxKeyOf(event.key.keysym.scancode);
                    if (key != 0)
                        handlers.key(key);
                }
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && pressed) {
                    // A release outside the window never arrives.
                    pressed = false;
                    int x = 0, y = 0;
                    SDL_GetMouseState(&x, &y);
                    if (handlers.pointer)
                        handlers.pointer(std::clamp(x, 0, m_width - 1), std::clamp(y, 0, m_height - 1), false);
                }
                exposed = true;
                break;
            case SDL_QUIT:
                if (handlers.close)
                    handlers.close();
                break;
            default:
                break;
            }
            got = SDL_PollEvent(&event) != 0;
        }

        std::shared_ptr<Readback> readback;
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stopping)
                break;
            if (m_frameChanged) {
                // Copied under the lock so that Present can work on it afterwards without holding
                // up Update.
                m_uploaded = m_frame;
                m_frameChanged = false;
                changed = true;
            }
            readback = m_readback;
        }
        // A pass without news draws nothing. A read-back forces a draw, so the saved picture
        // includes the latest frame.
        if (changed || exposed || readback)
            Present(readback.get());
        exposed = false;
        if (readback) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // Present wrote saved before this; setting done under the lock makes the result
                // visible to the waiting caller.
                readback->done = true;
                // The caller may have timed out and another request taken its place, which must
                // wait for its own pass.
                if (m_readback == readback)
                    m_readback.reset();
            }
            m_changed.notify_all();
        }
    }
    {
        // A caller still waiting for a read-back gets its answer.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_readback) {
            m_readback->done = true;
            m_readback.reset();
        }
    }
    m_changed.notify_all();
    Close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
