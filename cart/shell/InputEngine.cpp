/*
 * Merges the touch screen, the event devices and the power and key board ports into pointer and
 * key events, and runs the backlight and the idle timeouts. Init opens the devices and can start a
 * timer thread; WaitInputEvent then selects over the descriptors and passes each ready one to its
 * handler, which updates the pointer or m_pendingKey and yields event bits. After a keyboard
 * event, UpdateKeyboard turns the pending key into the key state table. The timer thread counts
 * idle seconds, dims the light and raises request flags that the next WaitInputEvent sends on as
 * keys. The free functions at the end forward to one shared engine.
 */
#include "cart/shell/InputEngine.h"

#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Scan code of a keypad key of packet 0x83; 0 for the keys that report none.
int KeypadScanCode(int key)
{
    switch (key) {
    case 2:
        return kScanP;
    case 3:
        return kScanEnter;
    case 5:
        return kScanCursorUp;
    case 6:
        return kScanCursorDown;
    case 7:
        return kScanCursorLeft;
    case 8:
        return kScanCursorRight;
    case 11:
        return kScanM;
    case 13:
        return kScanE;
    default:
        return 0;
    }
}

// The cart's USB keypad sends letters; they stand for the board's keys.
int UsbKeypadScanCode(int code)
{
    switch (code) {
    case 18:
        return kScanM; // E
    case 32:
        return kScanP; // D
    case 19:
        return kScanE; // R
    case 20:
        return kScanCursorUp; // T
    case 33:
        return kScanCursorDown; // F
    case 22:
        return kScanCursorLeft; // U
    case 21:
        return kScanCursorRight; // Y
    case 36:
        return kScanEnter; // J
    default:
        return 0;
    }
}

// One command in its two forms: bytes for the power board and a single byte for the printer port.
// A powerCount of 0 or a printer of -1 means that port gets nothing.
struct BoardBytes {
    uint8_t power[2];
    int powerCount;
    int printer; // -1 none
};

BoardBytes CommandBytes(int code)
{
    switch (code) {
    case kBoardPowerOn:
        return {{0x82, 0x01}, 2, -1};
    case kBoardSwitchOff:
        return {{0x82, 0x00}, 2, 0x21};
    case kBoardKeyClick:
        return {{0x84, 0x01}, 2, 0x22};
    case kBoardCode3:
        return {{0x84, 0x00}, 2, 0x23};
    case kBoardSampling:
        return {{0x8C, 0x01}, 2, 0x26};
    case kBoardCode5:
        return {{0x8C, 0x00}, 2, 0x27};
    case kBoardAlarmOn:
        return {{0x85, 0x01}, 2, 0x24};
    case kBoardAlarmOff:
        return {{0x85, 0x00}, 2, 0x25};
    // An unknown code yields an empty command, so SendToKeyBoard writes to neither port.
    default:
        return {{0, 0}, 0, -1};
    }
}

std::string EventDevicePath(int number)
{
    return CartPath(CartPathId::InputEventPrefix) + std::to_string(number);
}

} // namespace

CInputEngine::~CInputEngine()
{
    // Destroying a std::thread that is still joinable ends the program, so the timer thread has to
    // be joined first.
    Term();
}

// A device that cannot be opened does not fail the call: the result is 1 in every case, and later
// code tests a descriptor before using it.
int CInputEngine::Init(InputEngineConfig config)
{
    CART_LOG("InitMPC823Input\n");
    m_sink = config.sink;
    m_screenWidth = config.screenWidth;
    m_screenHeight = config.screenHeight;
    // HandleTouch and SetBacklight choose their behaviour by this value, so it is settled before
    // any input is handled.
    m_platform = Checkcpuinfo();
    std::printf("arch %d  \n", m_platform.load());

    m_powerFd = OpenPowCom(CartPath(CartPathId::PowerBoard).c_str());
    m_keyFd = OpenPowCom(CartPath(CartPathId::KeyBoard).c_str());
    m_printerFd = OpenPowCom(CartPath(CartPathId::PrinterBoard).c_str());
    m_backlightFd = open(CartPath(CartPathId::BacklightDevice).c_str(), O_RDWR | O_CLOEXEC);
    m_powerReader.Reset();
    m_keyReader.Reset();

    const int touchEvent = FindInputEventNumber("Handlers=event", "Touchscreen", 1);
    std::printf("screen = event%d,\n", touchEvent);
    {
        std::lock_guard<std::mutex> lock(m_touchLock);
        // A touch source in the config wins over tslib. Only the tslib branch stores
        // m_touchDevicePath, and ReopenTouchDevice gives up while that path is empty.
        if (config.touch) {
            m_touch = std::move(config.touch);
        } else if (config.openTslib) {
            const std::string device = EventDevicePath(touchEvent);
            const int result = setenv("TSLIB_TSDEVICE", device.c_str(), 1);
            std::printf("setenv %s ret=%d \n", device.c_str(), result);
            const char* named = std::getenv("TSLIB_TSDEVICE");
            m_touchDevicePath = named ? named : "/dev/touchscreen/ucb1x00";
            m_touch = OpenTslibTouch(m_touchDevicePath.c_str());
        }
    }
    // The touch screen is read through m_touch, so the event slots begin one above it: with event1
    // as touch screen the first slot is 2. When none was found the number is -1 and the slots
    // begin at 0.
    m_firstEvent = touchEvent + 1;
    std::printf("fd_start = %d,\n", m_firstEvent);
    ReopenEventDevices();

    m_button = kButtonNone;
    m_pointerX = m_pointerY = 0;
    m_tracking = false;
    m_dimmed = false;
    m_autoOffEnabled = 0;
    m_backlightSeconds = 0;
    m_autoOffSeconds = 0;
    m_backlightEnabled = 1;
    m_idleSeconds = 0;

    // The joinable test keeps a second Init from starting another thread. The flag is set before
    // the thread starts, because TimerThread returns at once when it finds it false.
    if (config.startTimerThread && !m_timer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_timerLock);
            m_timerRunning = true;
        }
        m_timer = std::thread([this] { TimerThread(); });
    }
    return 1;
}

void CInputEngine::Term()
{
    m_backlightEnabled = 0;
    m_autoOffEnabled = 0;
    m_idleSeconds = 0;
    if (m_timer.joinable()) {
        {
            // Changing the flag under the lock means the thread cannot miss the wake-up between
            // testing it and going to sleep. The lock is released again before join, as the thread
            // needs it to leave its wait.
            std::lock_guard<std::mutex> lock(m_timerLock);
            m_timerRunning = false;
        }
        m_timerWake.notify_all();
        m_timer.join();
    }
    CloseTouchDevice();
    std::lock_guard<std::mutex> lock(m_writeLock);
    for (std::atomic<int>* fd : {&m_powerFd, &m_keyFd, &m_printerFd, &m_backlightFd}) {
        // Swapping in -1 makes sure a descriptor is closed once, so a second Term finds nothing to
        // close. The write lock held here keeps SendToKeyBoard from using a port while it is being
        // closed.
        const int old = fd->exchange(-1);
        if (old >= 0)
            close(old);
    }
    CloseEventDevices();
}

void CInputEngine::TimerThread()
{
    std::unique_lock<std::mutex> lock(m_timerLock);
    while (m_timerRunning) {
        // wait_for gives the value of the test: true means Term wants the thread to stop, false
        // means a full second has passed and a tick is due.
        if (m_timerWake.wait_for(lock, std::chrono::seconds(1), [this] { return !m_timerRunning; }))
            break;
        // The tick may write to the backlight device, so it runs without the lock and Term can set
        // the stop flag meanwhile.
        lock.unlock();
        TimerTick();
        lock.lock();
    }
}

void CInputEngine::TimerTick()
{
    // The delays are compared for equality, so each fires once in an idle period: a delay of 60
    // acts on tick 60 and not on 61. A delay of 0 switches its timer off.
    const int idle = ++m_idleSeconds;
    const int screenSaver = m_screenSaverSeconds;
    // Only a flag is raised here. WaitInputEvent sends the key, so the message leaves from the
    // thread that waits for input and not from this one.
    if (m_screenSaverEnabled && screenSaver != 0 && screenSaver == idle)
        m_screenSaverRequest = true;
    const int backlight = m_backlightSeconds;
    if (m_backlightEnabled && backlight != 0 && backlight == idle && !m_dimmed)
        SetBacklight(kBacklightDim);
    const int autoOff = m_autoOffSeconds;
    if (m_autoOffEnabled && autoOff != 0 && autoOff == idle)
        m_autoOffRequest = true;
}

void CInputEngine::GetPointerXY(int& x, int& y) const
{
    x = m_pointerX;
    y = m_pointerY;
}

void CInputEngine::ReopenEventDevices()
{
    // Only empty slots are tried. As WaitInputEvent calls this before each select, a device
    // plugged in later is picked up without a restart.
    for (int number = std::max(m_firstEvent, 0); number < kEventSlots; ++number) {
        if (m_eventFds[number] < 0)
            m_eventFds[number] = open(EventDevicePath(number).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
}

void CInputEngine::CloseEventDevices()
{
    for (int& fd : m_eventFds) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void CInputEngine::CloseQuietFyDevice()
{
    for (int& fd : m_eventFds) {
        if (fd < 0)
            continue;
        char name[256] = {};
        // The size passed is one less than the zeroed buffer, so the name always ends in a zero
        // for strcmp. The slot set to -1 is opened afresh by ReopenEventDevices at the next wait.
        if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0 && std::strcmp(name, "FY") == 0) {
            close(fd);
            fd = -1;
        }
    }
}

int CInputEngine::WaitInputEvent(int which, fd_set* in, fd_set* out, fd_set* except, timeval* timeout)
{
    (void)which;
    // A keypad key arrives as a single packet, so its release is made up here: once UpdateKeyboard
    // has reported the press and set phase 2, this returns at once to have it called again for the
    // release.
    if (m_keyPhase == 2)
        return kInputKeyboardEvent;

    // exchange reads and clears the flag in one step, so a request goes out once even if the timer
    // thread runs at the same time. When both are raised, the switch-off request waits for the
    // next call.
    if (m_screenSaverRequest.exchange(false)) {
        if (m_sink)
            m_sink->SendKeyUpToDesktop(kScanV, 0);
    } else if (m_autoOffRequest.exchange(false)) {
        if (m_sink)
            m_sink->SendKeyUpToDesktop(kScanD, 0);
    }

    ReopenEventDevices();

    fd_set localIn;
    if (in == nullptr) {
        FD_ZERO(&localIn);
        in = &localIn;
    }
    int maxFd = -1;
    auto watch = [&](int fd) {
        // FD_SET on a number of FD_SETSIZE or more would write outside the set, so such a
        // descriptor is left out.
        if (fd > 0 && fd < FD_SETSIZE) {
            FD_SET(fd, in);
            maxFd = std::max(maxFd, fd);
        }
    };
    int touchFds[2] = {-1, -1};
    int touchCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_touchLock);
        if (m_touch)
            touchCount = m_touch->Descriptors(touchFds);
    }
    for (int i = 0; i < touchCount; ++i)
        watch(touchFds[i]);
    watch(m_powerFd);
    watch(m_keyFd);
    for (int fd : m_eventFds)
        watch(fd);
    // The toolkit's own descriptors in the sets it passed count too.
    for (fd_set* set : {in, out, except}) {
        if (set == nullptr)
            continue;
        // select needs the highest descriptor of all sets plus one, so only numbers above the
        // engine's own maximum have to be looked at.
        for (int fd = maxFd + 1; fd < FD_SETSIZE; ++fd) {
            if (FD_ISSET(fd, set))
                maxFd = fd;
        }
    }

    timeval half {};
    timeval* wait = nullptr;
    if (timeout != nullptr) {
        // select may change the timeout it gets, so a copy is used and the caller's value stays as
        // it was. Seconds and microseconds are halved separately as whole numbers: 2 s and 500000
        // us become 1 s and 250000 us. Without a timeout the wait has no limit.
        half.tv_sec = timeout->tv_sec / 2;
        half.tv_usec = timeout->tv_usec / 2;
        wait = &half;
    }
    const int ready = select(maxFd + 1, in, out, except, wait);
    if (ready < 0) {
        // A signal that interrupts the wait is no failure and counts as a wait without events.
        // After any other error the event devices are closed, and the next call opens them again.
        if (errno == EINTR)
            return 0;
        CloseEventDevices();
        return -1;
    }
    if (ready == 0) {
        // The count covers timed-out waits in a row and goes back to 0 once any descriptor is
        // ready. From the 26th on, each further quiet wait repeats the close.
        if (++m_quietWaits >= 26)
            CloseQuietFyDevice();
        return 0;
    }
    m_quietWaits = 0;

    int events = 0;
    const int power = m_powerFd;
    if (power > 0 && FD_ISSET(power, in))
        ReadBoardPort(m_powerFd, m_powerReader, true, events);
    // Both touch descriptors lead to a single HandleTouch call, so one sample is read per wait
    // even when both are ready.
    bool touchReady = false;
    for (int i = 0; i < touchCount; ++i) {
        if (touchFds[i] > 0 && touchFds[i] < FD_SETSIZE && FD_ISSET(touchFds[i], in))
            touchReady = true;
    }
    if (touchReady)
        events |= HandleTouch();
    for (int slot = 0; slot < kEventSlots; ++slot) {
        const int fd = m_eventFds[slot];
        if (fd > 0 && fd < FD_SETSIZE && FD_ISSET(fd, in))
            events |= HandleEventDevice(slot);
    }
    const int key = m_keyFd;
    if (key > 0 && FD_ISSET(key, in))
        ReadBoardPort(m_keyFd, m_keyReader, false, events);
    return events;
}

void CInputEngine::ReadBoardPort(std::atomic<int>& fd, CBoardPacketReader& reader, bool powerBoard, int& events)
{
    BoardPacket packet;
    const int result = reader.ReadPacket(fd, packet);
    if (result > 0) {
        HandleBoardPacket(packet, powerBoard, events);
    } else if (result < 0) {
        // A port at its end would wake every wait; it stays closed.
        CART_LOG("board port read failed: %s\n", std::strerror(errno));
        // The write lock stops SendToKeyBoard from writing to the port during the close. With -1
        // stored, WaitInputEvent no longer watches it.
        std::lock_guard<std::mutex> lock(m_writeLock);
        const int old = fd.exchange(-1);
        if (old >= 0)
            close(old);
    }
}

void CInputEngine::HandleBoardPacket(const BoardPacket& packet, bool fromPowerBoard, int& events)
{
    // Status and power key packets count only when they come from the power board; keypad packets
    // are taken from either port.
    if (fromPowerBoard && packet.type == kPacketStatus) {
        PostStatus(packet.value);
        return;
    }
    if (fromPowerBoard && packet.type == kPacketPowerKey && packet.value == 0x00) {
        PowerKey();
        return;
    }
    if (packet.type == kPacketKeypad && packet.value >= 1 && packet.value <= 13) {
        ResetIdle();
        // A key pressed while the screen is dimmed only brings the light back and is not passed
        // on, so the user does not trigger something unseen.
        if (m_dimmed) {
            RestoreBacklight();
            return;
        }
        if (m_keySound)
            SendToKeyBoard(kBoardKeyClick);
        const int scan = KeypadScanCode(packet.value);
        if (scan != 0) {
            // Bit 0x80 marks a press and the low seven bits hold the scan code. Phase 1 tells
            // UpdateKeyboard that this key needs a made-up release.
            m_pendingKey = static_cast<uint8_t>(scan | 0x80);
            m_keyPhase = 1;
            events |= kInputKeyboardEvent;
        }
    }
}

void CInputEngine::PostStatus(int value)
{
    int scan = 0;
    // Values 0 to 6 map to consecutive scan codes from kScan1 on, so 3 gives kScan1 + 3. Any value
    // but these and 10 is posted as scan code 0.
    if (value >= 0 && value <= 6)
        scan = value + kScan1;
    else if (value == 10)
        scan = kScanQ;
    if (m_sink == nullptr)
        return;
    const InputWindow target = m_keyTarget;
    // A target window gets the key in addition to the desktop, not in its place.
    if (target != 0)
        m_sink->PostKeyUp(target, scan, 0);
    m_sink->PostKeyUpToDesktop(scan, 0);
}

void CInputEngine::PowerKey()
{
    ResetIdle();
    if (m_keySound)
        SendToKeyBoard(kBoardKeyClick);
    // As with the keypad, a press on a dimmed screen is used up by restoring the light. The key
    // click has already been sent by then.
    if (m_dimmed) {
        RestoreBacklight();
        return;
    }
    if (m_sink)
        m_sink->PostKeyUpToDesktop(kScanW, 0);
}

void CInputEngine::RestoreBacklight()
{
    SendToKeyBoard(kBoardBacklightRestore);
}

void CInputEngine::PostPrinterStatus(int code)
{
    // The printer's codes are filtered before PostStatus, which would post an unknown one as scan
    // code 0; here it is dropped. Code 11 acts like the power key.
    if ((code >= 0 && code <= 6) || code == 10)
        PostStatus(code);
    else if (code == 11)
        PowerKey();
}

int CInputEngine::HandleTouch()
{
    TouchSample sample;
    {
        std::lock_guard<std::mutex> lock(m_touchLock);
        // The lock covers the read because ReopenTouchDevice and CloseTouchDevice may replace or
        // drop m_touch. A result other than 1 gives no event.
        if (!m_touch || m_touch->Read(sample) != 1)
            return 0;
    }
    const uint16_t button = sample.pressure > 0 ? kButtonLeft : kButtonNone;
    // Samples off the screen are dropped here, before they can wake the light or restart the idle
    // count.
    if (sample.x < 0 || sample.y < 0 || sample.x > m_screenWidth || sample.y > m_screenHeight)
        return 0;
    // Unlike a keypad key, the touch that wakes the screen goes on and is reported as well.
    if (m_dimmed)
        RestoreBacklight();

    bool unchanged;
    // For a platform value other than these two the touch ends here, so the result of Checkcpuinfo
    // decides whether touches are reported at all.
    if (m_platform == kPlatformSmartArm3250)
        unchanged = sample.x == m_pointerX && sample.y == m_pointerY;
    else if (m_platform == kPlatformRk3308)
        unchanged = m_screenWidth - sample.x == m_pointerX && m_screenHeight - sample.y == m_pointerY;
    else
        return 0;
    // A resting finger that is judged unchanged gives no event and lets the idle count run on.
    if (unchanged && button == m_button)
        return 0;

    ResetIdle();
    m_pointerX = static_cast<uint16_t>(sample.x);
    m_pointerY = static_cast<uint16_t>(sample.y);

    auto buttonStep = [&] {
        if (button != kButtonNone) {
            m_lastPressX = m_pointerX;
            m_lastPressY = m_pointerY;
            // The start is set only at the beginning of a stroke, because ClassifyGesture moves it
            // forward at each swipe and a later press sample must not overwrite it.
            if (!m_tracking) {
                m_tracking = true;
                m_strokeStart = StrokePoint {button, m_pointerX, m_pointerY};
            }
        } else {
            // The release is reported where the finger went down.
            m_pointerX = m_lastPressX;
            m_pointerY = m_lastPressY;
            if (m_tracking) {
                m_tracking = false;
                // The end point carries no button, so ClassifyGesture finds no swipe at a release;
                // swipes are sent while the finger is still moving.
                m_strokeEnd = StrokePoint {kButtonNone, m_pointerX, m_pointerY};
                int flag = m_gestureFlag;
                ClassifyGesture(m_strokeStart, m_strokeEnd, flag);
                m_gestureFlag = flag;
            }
        }
    };

    if (button != m_button) {
        m_button = button;
        buttonStep();
    } else if (!m_tracking) {
        buttonStep();
    } else {
        m_strokeEnd = StrokePoint {button, m_pointerX, m_pointerY};
        int flag = m_gestureFlag;
        // A long drag gives several swipes: from x = 100, reaching 210 is a swipe to the right and
        // moves the start to 210, so the next one needs x = 310 or more.
        const int swipe = ClassifyGesture(m_strokeStart, m_strokeEnd, flag);
        m_gestureFlag = flag;
        if (swipe != kSwipeNone && m_sink)
            m_sink->SendKeyUpToDesktop(SwipeScanCode(swipe), 0);
    }
    return kInputPointerEvent;
}

int CInputEngine::HandleEventDevice(int slot)
{
    input_event event {};
    const ssize_t got = read(m_eventFds[slot], &event, sizeof event);
    // A short or failed read, as after unplugging, frees the slot, and the next WaitInputEvent
    // tries to open the device again.
    if (got != static_cast<ssize_t>(sizeof event)) {
        close(m_eventFds[slot]);
        m_eventFds[slot] = -1;
        return 0;
    }
    ResetIdle();
    if (event.type == EV_REL) {
        if (event.code == REL_X) {
            // The movement is subtracted, so a positive value moves the pointer towards 0. The
            // clamp comes before the cast to 16 bits, which would turn a negative position into a
            // large one: at 10, a value of 30 gives 0.
            const int x = std::clamp(static_cast<int>(m_pointerX) - event.value, 0, m_screenWidth - 1);
            m_pointerX = static_cast<uint16_t>(x);
            return kInputPointerEvent;
        }
        if (event.code == REL_Y) {
            const int y = std::clamp(static_cast<int>(m_pointerY) - event.value, 0, m_screenHeight - 1);
            m_pointerY = static_cast<uint16_t>(y);
            return kInputPointerEvent;
        }
        return 0;
    }
    if (event.type == EV_KEY) {
        switch (event.code) {
        case BTN_LEFT:
            m_button = event.value ? kButtonLeft : kButtonNone;
            return kInputPointerEvent;
        case BTN_RIGHT:
            m_button = event.value ? kButtonRight : kButtonNone;
            return kInputPointerEvent;
        case BTN_MIDDLE:
            m_button = event.value ? kButtonMiddle : kButtonNone;
            return kInputPointerEvent;
        default:
            break;
        }
        if (event.code < kScanCodeCount) {
            // Code 18 is stored as 0x92 when pressed and as 0x12 when released; an autorepeat
            // event, value 2, counts as pressed. Phase 0 is used because these devices report
            // their own releases.
            m_pendingKey = static_cast<uint8_t>(event.code | (event.value != 0 ? 0x80 : 0));
            m_keyPhase = 0;
            return kInputKeyboardEvent;
        }
    }
    return 0;
}

int CInputEngine::UpdateKeyboard()
{
    if (m_pendingKey == 0) {
        m_keyPhase = 0;
        return 0;
    }
    const int code = m_pendingKey & 0x7F;
    const bool pressed = (m_pendingKey & 0x80) != 0;
    // A keypad key takes two calls. The first marks it down and sets phase 2, which makes
    // WaitInputEvent return at once; the second clears the table, which is the release, and
    // forgets the key.
    if (m_keyPhase == 1) {
        m_keyPhase = 2;
        m_keyState[code] = 1;
        return kScanCodeCount;
    }
    if (m_keyPhase == 2) {
        std::memset(m_keyState, 0, sizeof m_keyState);
        m_pendingKey = 0;
        m_keyPhase = 0;
        return kScanCodeCount;
    }
    // The table is cleared before each event-device key, so it holds at most one key as down.
    std::memset(m_keyState, 0, sizeof m_keyState);
    int reported = code;
    const int replaced = UsbKeypadScanCode(code);
    // Only the letters of the USB keypad are replaced and treated like board keys. The click is
    // sent on release, and a key that wakes the light is still reported.
    if (replaced != 0) {
        reported = replaced;
        ResetIdle();
        if (m_dimmed) {
            std::printf("----------------2-----------------\n");
            RestoreBacklight();
        }
        if (!pressed && m_keySound)
            SendToKeyBoard(kBoardKeyClick);
    }
    m_keyState[reported] = pressed ? 1 : 0;
    return kScanCodeCount;
}

void CInputEngine::WriteBoard(int fd, const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // write may take only part of the bytes, so the loop goes on from where it stopped. An
        // interrupted call is repeated; any other failure ends the loop with the rest unsent and
        // is not reported to the caller.
        const ssize_t wrote = write(fd, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
}

void CInputEngine::SendToKeyBoard(int code)
{
    // The two backlight codes never reach the ports; they are handled by SetBacklight, before the
    // write lock is taken.
    if (code == kBoardBacklightRestore) {
        m_dimmed = false;
        SetBacklight(kBacklightRestore);
        return;
    }
    if (code == kBoardBacklightDim) {
        m_dimmed = true;
        SetBacklight(kBacklightDim);
        return;
    }
    const BoardBytes bytes = CommandBytes(code);
    if (code == kBoardSwitchOff)
        CART_LOG("SendToKeyBoard CT_SWT_OFF\n");
    // Held over both writes, so the bytes of two callers' commands cannot mix. A command goes to
    // each port that is open and has bytes for it.
    std::lock_guard<std::mutex> lock(m_writeLock);
    const int power = m_powerFd;
    if (power >= 0 && bytes.powerCount > 0)
        WriteBoard(power, bytes.power, static_cast<size_t>(bytes.powerCount));
    const int printer = m_printerFd;
    if (printer >= 0 && bytes.printer >= 0) {
        const uint8_t byte = static_cast<uint8_t>(bytes.printer);
        const ssize_t wrote = write(printer, &byte, 1);
        std::printf("write to com %d Byte valse: %x\n", static_cast<int>(wrote), byte);
    }
}

void CInputEngine::SetBacklight(int level)
{
    int deviceValue = 0;
    int brightness = 0;
    bool dimmed = false;
    if (level >= 0 && level <= 9) {
        // The two scales run in opposite directions: level 0 gives device value 90 and brightness
        // 57, level 9 gives 0 and 255.
        deviceValue = 90 - 10 * level;
        brightness = 57 + 22 * level;
    } else if (level == kBacklightDim) {
        deviceValue = 48;
        brightness = 0;
        dimmed = true;
    } else if (level == kBacklightRestore) {
        // Restoring uses fixed values rather than the last level set; brightness 200 lies between
        // level 6 (189) and level 7 (211).
        deviceValue = 78;
        brightness = 200;
    }
    // Set on every call, so choosing an ordinary level also ends the dimmed state.
    m_dimmed = dimmed;

    const int platform = m_platform;
    if (platform == kPlatformSmartArm3250) {
        m_lastBacklightValue = deviceValue;
        const int fd = m_backlightFd;
        // The value travels as the ioctl request number itself, and the argument is just 0.
        if (fd > 0)
            ioctl(fd, static_cast<unsigned long>(deviceValue), 0);
    } else if (platform == kPlatformRk3308) {
        m_lastBacklightValue = brightness;
        std::fprintf(stderr, "\nbacklightflag == 2  degree = %d\n", level);
        std::fprintf(stderr, "brightness = %d\n", brightness);
        // This platform takes the brightness as decimal text in a file, which is opened and closed
        // again on each change.
        const int fd = open(CartPath(CartPathId::BacklightBrightness).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd >= 0) {
            const std::string text = std::to_string(brightness) + "\n";
            WriteBoard(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
            close(fd);
        } else {
            CART_LOG("backlight: %s\n", std::strerror(errno));
        }
        std::fprintf(stderr, "\nsleepover\n");
    }
}

bool CInputEngine::HasTouchDevice()
{
    std::lock_guard<std::mutex> lock(m_touchLock);
    return m_touch != nullptr;
}

bool CInputEngine::ReopenTouchDevice()
{
    std::lock_guard<std::mutex> lock(m_touchLock);
    if (m_touchDevicePath.empty())
        return false;
    // The old device is let go before the new one is opened. A plain assignment would call
    // OpenTslibTouch first, with the old one still held.
    m_touch.reset();
    m_touch = OpenTslibTouch(m_touchDevicePath.c_str());
    return m_touch != nullptr;
}

void CInputEngine::CloseTouchDevice()
{
    std::lock_guard<std::mutex> lock(m_touchLock);
    m_touch.reset();
}

int Checkcpuinfo()
{
    std::printf("Checkcpuinfo\n");
    FILE* stream = std::fopen(CartPath(CartPathId::CpuInfo).c_str(), "r");
    if (stream == nullptr)
        return -1;
    char line[1024];
    int platform = 0;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        // The first line containing "Hardware" decides, and any board not named SmartARM3250 there
        // counts as the RK3308. Without such a line the result is 0; an unreadable file gives -1.
        if (std::strstr(line, "Hardware") == nullptr)
            continue;
        if (std::strstr(line, "SmartARM3250") != nullptr) {
            std::printf("ARCH is 3250\n");
            platform = kPlatformSmartArm3250;
        } else {
            std::printf("ARCH is 3308\n");
            platform = kPlatformRk3308;
        }
        break;
    }
    std::fclose(stream);
    return platform;
}

int FindInputEventNumber(const char* key, const char* name, int last)
{
    if (key == nullptr || name == nullptr || *key == '\0' || *name == '\0')
        return -1;
    std::string list;
    if (ReadWholeFile(CartPath(CartPathId::InputDevices), list) != FileReadResult::Ok) {
        std::printf("can't open %s\n", CartPath(CartPathId::InputDevices).c_str());
        return -1;
    }
    // Looks for the name first, then for the key behind it, then reads the digits up to the line
    // end. "Touchscreen" followed later by "Handlers=event3 " gives 3. A non-zero last takes the
    // final entry with that name instead of the first.
    const size_t at = last ? list.rfind(name) : list.find(name);
    if (at == std::string::npos)
        return -1;
    const size_t keyAt = list.find(key, at);
    if (keyAt == std::string::npos)
        return -1;
    const size_t start = keyAt + std::strlen(key);
    const size_t end = list.find('\n', start);
    // The line has to end in a newline; a list cut off before it gives -1.
    if (end == std::string::npos)
        return -1;
    // At most nine digits are kept, so the number always fits an int and atoi cannot overflow.
    const std::string digits = list.substr(start, std::min<size_t>(end - start, 9));
    size_t count = 0;
    while (count < digits.size() && digits[count] >= '0' && digits[count] <= '9')
        ++count;
    if (count == 0)
        return -1;
    return std::atoi(digits.substr(0, count).c_str());
}

CInputEngine& TheInputEngine()
{
    // Created at the first call. Its destructor runs Term when the program ends, so a missed
    // TermMPC823Input still stops the timer thread.
    static CInputEngine engine;
    return engine;
}

int InitMPC823Input(CInputSink* sink)
{
    // All other fields keep the defaults of InputEngineConfig. The config is moved because Init
    // takes over its touch source.
    InputEngineConfig config;
    config.sink = sink;
    return TheInputEngine().Init(std::move(config));
}

void TermMPC823Input()
{
    TheInputEngine().Term();
}
int WaitInputEvent(int which, fd_set* in, fd_set* out, fd_set* except, timeval* timeout)
{
    return TheInputEngine().WaitInputEvent(which, in, out, except, timeout);
}
int UpdateKeyboard()
{
    return TheInputEngine().UpdateKeyboard();
}
void SendToKeyBoard(int code)
{
    TheInputEngine().SendToKeyBoard(code);
}
void SetBacklight(int level)
{
    TheInputEngine().SetBacklight(level);
}
bool IsKeyBoardKey(int scanCode)
{
    // Looks the code up backwards by trying the keys 1 to 13 that HandleBoardPacket accepts. Code
    // 0 is ruled out because keys without a function map to 0 and would match it.
    for (int key = 1; key <= 13; ++key)
        if (scanCode != 0 && KeypadScanCode(key) == scanCode)
            return true;
    return false;
}

void PostPrinterStatus(int code)
{
    TheInputEngine().PostPrinterStatus(code);
}
int GetIalFlag()
{
    return TheInputEngine().GetIalFlag();
}
bool HasTouchDevice()
{
    return TheInputEngine().HasTouchDevice();
}

bool ReopenTouchDevice()
{
    return TheInputEngine().ReopenTouchDevice();
}

void CloseTouchDevice()
{
    TheInputEngine().CloseTouchDevice();
}
void EnableScreenSaverTimer(uint8_t enable)
{
    TheInputEngine().EnableScreenSaverTimer(enable);
}
void EnableBacklightTimer(uint8_t enable)
{
    TheInputEngine().EnableBacklightTimer(enable);
}
// Init switches automatic power-off off, so enabling it has to come after Init.
void EnableAutoPowerOff(uint8_t enable)
{
    TheInputEngine().EnableAutoPowerOff(enable);
}
void SetScreenSaverSeconds(int seconds)
{
    TheInputEngine().SetScreenSaverSeconds(seconds);
}
// Init sets this delay and the auto-off delay back to 0, so both have to be given after it.
void SetBacklightSeconds(int seconds)
{
    TheInputEngine().SetBacklightSeconds(seconds);
}
void SetAutoPowerOffSeconds(int seconds)
{
    TheInputEngine().SetAutoPowerOffSeconds(seconds);
}
int SetKeySound(int on)
{
    return TheInputEngine().SetKeySound(on);
}
void SetKeyTargetWindow(InputWindow window)
{
    TheInputEngine().SetKeyTargetWindow(window);
}

InputWindow KeyTargetWindow()
{
    return TheInputEngine().KeyTargetWindow();
}
