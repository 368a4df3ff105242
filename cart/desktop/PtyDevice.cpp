/*
 * Opens a pseudo-terminal pair and sets it raw through the slave end; the members are filled only
 * once both ends are open, so after a failure they keep -1 and an empty path.
 */
#include "cart/desktop/PtyDevice.h"

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

CPtyDevice::CPtyDevice()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        if (master >= 0)
            close(master);
        return;
    }
    const int keeper = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper < 0) {
        close(master);
        return;
    }
    // The mode belongs to the terminal, not to this descriptor.
    termios tio {};
    if (tcgetattr(keeper, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(keeper, TCSANOW, &tio);
    }
    m_master = master;
    m_keeper = keeper;
    m_slavePath = name;
}

CPtyDevice::~CPtyDevice()
{
    if (m_keeper >= 0)
        close(m_keeper);
    if (m_master >= 0)
        close(m_master);
}
