#include "cart/printer/PrinterPort.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/InputCodes.h"
#include "cart/base/PlaceholderScreen.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <termios.h>
#include <unistd.h>

std::atomic<int> g_PrintBoardIsAds1298 {0};

namespace {

std::mutex g_lock;
int g_comfd = -1;
int g_spifd = -1;

void CloseLocked()
{
    if (g_comfd >= 0)
        close(g_comfd);
    if (g_spifd >= 0)
        close(g_spifd);
    g_comfd = g_spifd = -1;
}

// Opens a serial port raw, 8 data bits, no parity, at baud.
int OpenSerial(const char* path, int baud)
{
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios options {};
    if (tcgetattr(fd, &options) == 0) {
        cfmakeraw(&options);
        options.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&options, BaudToSpeed(baud));
        cfsetospeed(&options, BaudToSpeed(baud));
        tcsetattr(fd, TCSANOW, &options);
    }
    return fd;
}

} // namespace

int OpenSpiPort(const char* spiDevice, int, const char* printerPort, int baud)
{
    std::lock_guard<std::mutex> lock(g_lock);
    CloseLocked();
    if (printerPort == nullptr || (g_comfd = OpenSerial(printerPort, baud)) < 0) {
        CART_LOG("Cann't open printer %s: %s\n", printerPort ? printerPort : "", std::strerror(errno));
        return -1;
    }
    if (g_platform == kPlatformRk3308) {
        g_spifd = spiDevice ? open(spiDevice, O_RDWR | O_CLOEXEC) : -1;
        if (g_spifd < 0) {
            CART_LOG("Cann't open printer %s: %s\n", spiDevice ? spiDevice : "", std::strerror(errno));
            CloseLocked();
            return -1;
        }
    }
    return g_comfd;
}

void ClosePrinter()
{
    std::lock_guard<std::mutex> lock(g_lock);
    CloseLocked();
}

int ShowPlacementDialog(HWND owner)
{
    return ShowPlaceholderScreen(owner, UiText(TextGroup::MainMenu, "Figure"), 513, 65, 491, 530);
}
