/*
 * Runs ListSerialPorts and ReadBridgeIdentity against a made-up dev and sys tree, so that the
 * results do not depend on the machine's real ports. The fixture prepares the tree in a temporary
 * folder and its two roots reach the calls through SerialPortRoots. Tests lay out plain files and
 * links there before they ask.
 */
#include "platform/SerialPortList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/tests/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class SerialPortListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.Path();
        fs::create_directories(root / "dev");
        roots.devRoot = (root / "dev").string();
        roots.sysRoot = (root / "sys").string();
    }
    void Touch(const fs::path& p, const std::string& text = "")
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    TempFolder temp;
    fs::path root;
    SerialPortRoots roots;
};

TEST_F(SerialPortListTest, ListsBridgesInNumberOrderThenRealOnBoardPortsThenExtras)
{
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyUSBx", "tty0"})
        Touch(root / "dev" / name);
    Touch(root / "sys/class/tty/ttyS0/type", "4\n");
    Touch(root / "sys/class/tty/ttyS1/type", "0\n"); // no UART behind it
    Touch(root / "extra");
    const std::string dev = roots.devRoot + "/";
    auto ports = ListSerialPorts({(root / "extra").string(), dev + "ttyUSB2", (root / "missing").string()}, roots);
    // ttyUSB2 precedes ttyUSB10 because the number is compared, not the text. ttyUSBx and tty0 are
    // left out, ttyUSB2 given again as an extra appears once, and the missing extra is dropped.
    std::vector<std::string> expected = {dev + "ttyUSB2", dev + "ttyUSB10", dev + "ttyACM0", dev + "ttyS0",
                                         (root / "extra").string()};
    EXPECT_EQ(ports, expected);
}

TEST_F(SerialPortListTest, EmptyWhenNothingIsThere)
{
    roots.devRoot = (root / "nothing").string();
    EXPECT_TRUE(ListSerialPorts({}, roots).empty());
}

TEST_F(SerialPortListTest, ReadsTheBridgeIdentityFromTheUsbDeviceAboveThePort)
{
    // Layout of a usb-serial driver: tty -> port node -> interface -> device.
    fs::path usb = root / "sys/devices/usb1/1-1";
    Touch(usb / "product", "CP2102 USB to UART Bridge Controller\n");
    Touch(usb / "idProduct", "ea60\n");
    fs::create_directories(usb / "1-1:1.0/ttyUSB0");
    fs::create_directories(root / "sys/class/tty/ttyUSB0");
    // From the link's target, two steps up (ttyUSB0, 1-1:1.0, 1-1) reach the folder with product
    // and idProduct.
    fs::create_directory_symlink(usb / "1-1:1.0/ttyUSB0", root / "sys/class/tty/ttyUSB0/device");
    BridgeIdentity id;
    ASSERT_TRUE(ReadBridgeIdentity("/dev/ttyUSB0", id, roots));
    EXPECT_EQ(id.product, "CP2102 USB to UART Bridge Controller");
    // idProduct is hexadecimal text without a prefix: ea60 is 60000.
    EXPECT_EQ(id.productId, 0xEA60);
    EXPECT_FALSE(ReadBridgeIdentity("/dev/pts/3", id, roots));
}

TEST_F(SerialPortListTest, RejectsAMalformedProductNumber)
{
    fs::path dev = root / "sys/class/tty/ttyACM1/device";
    Touch(dev / "product", "x");
    // Five digits: 0x12345 is 74565, beyond the 65535 that four can hold.
    Touch(dev / "idProduct", "12345");
    BridgeIdentity id;
    EXPECT_FALSE(ReadBridgeIdentity("/dev/ttyACM1", id, roots));
}

} // namespace
