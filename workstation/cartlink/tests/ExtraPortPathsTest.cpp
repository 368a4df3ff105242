// Further serial ports come from Settings.ini; only absolute device paths
// that cannot climb out of their folder are probed.

#include "workstation/cartlink/CartLinkPortSearch.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(ExtraPortPaths, OnlyAbsolutePathsWithoutParentSteps)
{
    TempFolder temp;
    const std::string ini = temp.Path() + "/Settings.ini";
    std::ofstream(ini) << "[SERIAL_PORTS]\nPaths= /dev/ttyXR0 ;relative;;/dev/../etc/passwd; /dev/ttyS9\t\n";
    EXPECT_EQ(ReadExtraPortPaths(ini), (std::vector<std::string> {"/dev/ttyXR0", "/dev/ttyS9"}));
    EXPECT_TRUE(ReadExtraPortPaths(temp.Path() + "/missing.ini").empty());
}
