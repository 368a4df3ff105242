// Kept apart from the simulator's other files: the kernel's termios2 header
// clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace cartsim {

int PtyLineBaud(int masterFd)
{
    struct termios2 tio;
    if (::ioctl(masterFd, TCGETS2, &tio) != 0)
        return 0;
    return static_cast<int>(tio.c_ospeed);
}

} // namespace cartsim
