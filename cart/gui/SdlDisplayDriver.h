// The display driver of a desktop run: the shadow screen in an SDL window
// (an X11 or Wayland desktop, or Xvfb). SDL wants its window, renderer and
// events on one thread, so the driver keeps a thread of its own for them;
// Update only copies the changed area into the driver's frame and leaves
// the drawing to that thread. The window's mouse and keyboard go to the
// handlers, which run on the driver's thread.
#pragma once

#include "cart/gui/DisplayDriver.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class CSdlDisplayDriver : public IDisplayDriver {
public:
    struct Handlers {
        // The left button went down or up at (x, y), or moved while down
        // (screen coordinates, also when the window is scaled).
        std::function<void(int x, int y, bool pressed)> pointer;
        // A key went down: its Linux key number (the toolkit's scan codes).
        std::function<void(int key)> key;
        // The window's close button, and the display going away (the X
        // server ended): the program is to end.
        std::function<void()> close;
    };

    CSdlDisplayDriver() = default;
    ~CSdlDisplayDriver() override;
    CSdlDisplayDriver(const CSdlDisplayDriver&) = delete;
    CSdlDisplayDriver& operator=(const CSdlDisplayDriver&) = delete;

    // Opens a window showing a width x height screen. Results: 0; 1 when
    // SDL's video cannot start (no desktop); 2 when the window or its
    // renderer cannot be made; 3 when already started. error says why.
    int Start(int width, int height, const std::string& title, Handlers handlers, std::string* error = nullptr);
    // Closes the window and ends the driver's thread.
    void Stop();
    // True once the display went away; the window is gone with it.
    bool DisplayLost() const;

    void Update(const CSurface& shadow, const RECT& r) override;

    // Saves what the window shows (read back from its renderer) as a PNG.
    // Results: true when saved; false when not started, the window is
    // scaled, the read-back failed or took longer than timeoutMs.
    bool SaveWindowPng(const std::string& path, int timeoutMs = 3000);

    // The Linux key number of an SDL scan code; 0 for a key without one.
    static int LinuxKeyOf(int sdlScancode);

private:
    struct Readback {
        std::string path;
        bool done = false;
        bool saved = false;
    };

    void Run(Handlers handlers);
    // Called on the driver's thread by the X library when the connection
    // broke; never returns (the library would end the process).
    [[noreturn]] static int OnDisplayLost(void* display);
    bool Open(std::string* error);
    void Close();
    void Present(Readback* readback);

    int m_width = 0;
    int m_height = 0;
    std::string m_title;

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_stopping = false;
    bool m_lost = false;
    std::function<void()> m_onLost;
    int m_startResult = -1; // -1 while the thread starts
    std::string m_startError;
    std::vector<uint32_t> m_frame; // guarded by m_lock
    bool m_frameChanged = false;
    std::shared_ptr<Readback> m_readback;

    // Owned by the driver's thread.
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    std::vector<uint32_t> m_uploaded;
};
