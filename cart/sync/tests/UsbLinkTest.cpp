// The USB link's reading of the kernel's lists: the bridge, its device
// number, the factory fixture, and its tty.
#include <gtest/gtest.h>

#include "cart/sync/UsbLink.h"

using namespace cartsync;

namespace {

const char* kHub = "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480 MxCh= 1\n"
                   "P:  Vendor=1d6b ProdID=0002 Rev= 3.10\n"
                   "S:  Product=EHCI Host Controller\n";

std::string Bridge(const std::string& product, const std::string& dev = "Dev#=  5 Spd=12 ")
{
    return "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 " + dev +
           "MxCh= 0\n"
           "P:  Vendor=10c4 ProdID=ea60 Rev= 1.00\n"
           "S:  Product=" +
           product + "\n";
}

TEST(UsbLinkTest, BridgeInTheDeviceList)
{
    // The bridge as the last section, with no "Bus=" after it.
    BridgeInfo b = FindBridge(std::string(kHub) + Bridge("CP2102 USB to UART Bridge Controller"), -1);
    EXPECT_TRUE(b.found);
    EXPECT_EQ(b.devNum, 5);
    EXPECT_FALSE(b.testMode);
    // The product text less its last character names the fixture.
    b = FindBridge(Bridge("TVXPANELKEY-61875x") + kHub, -1);
    EXPECT_TRUE(b.found);
    EXPECT_TRUE(b.testMode);
    EXPECT_FALSE(FindBridge(Bridge("TVXPANELKEY-61875"), -1).testMode);
    // Without "Spd=" the number stays as last seen; the bridge still counts.
    b = FindBridge(Bridge("CP2102", "Dev#=  7 "), 3);
    EXPECT_TRUE(b.found);
    EXPECT_EQ(b.devNum, 3);
    EXPECT_FALSE(FindBridge(kHub, -1).found);
    EXPECT_FALSE(FindBridge("", -1).found);
}

TEST(UsbLinkTest, BridgeTtyInTheSerialList)
{
    EXPECT_EQ(FindBridgeTty("usbserinfo:1.0 driver:2.0\n0: module:ftdi_sio name:\"FTDI\"\n"
                            "1: module:cp210x name:\"cp210x\" vendor:10c4 product:ea60\n"),
              1);
    EXPECT_EQ(FindBridgeTty("usbserinfo:1.0 driver:2.0\n"), -1);
    EXPECT_EQ(FindBridgeTty(""), -1);
}

} // namespace
