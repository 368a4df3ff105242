#pragma once
// The serial ports of this PC and the identity of the USB-to-serial bridge
// behind one of them, read from the device nodes and sysfs.

#include <cstdint>
#include <string>
#include <vector>

// Where the lists are read from; tests point both at their own folders.
struct SerialPortRoots {
    std::string devRoot = "/dev";
    std::string sysRoot = "/sys";
};

// Results: the device paths of the USB bridges (ttyUSB*, then ttyACM*) in
// number order, then the on-board ports (ttyS*) that have a UART behind them,
// then every extra path that names an existing device and is not listed yet.
std::vector<std::string> ListSerialPorts(const std::vector<std::string>& extraPaths,
                                         const SerialPortRoots& roots = SerialPortRoots());

// What the bridge of a USB serial port says of itself.
struct BridgeIdentity {
    std::string product;    // the USB product string
    uint16_t productId = 0; // the 16-bit USB product number
};

// Results: true with the identity filled when the port's USB device
// publishes both its product string and its product number; false for ports
// that are not USB bridges (on-board ports, pseudo-terminals).
bool ReadBridgeIdentity(const std::string& portPath, BridgeIdentity& identity,
                        const SerialPortRoots& roots = SerialPortRoots());
