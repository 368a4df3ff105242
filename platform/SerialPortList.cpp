/*
 * Builds a list of serial device paths and looks up the USB product behind one of them. Listing
 * scans the device folder for names made of a known prefix and a number, orders them by that
 * number, and drops ttyS nodes whose sysfs type reads 0. The lookup takes the last part of a port
 * path, resolves its sysfs device link and climbs from there to the folder holding the product
 * attributes. Nothing is kept between calls.
 */
#include "platform/SerialPortList.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Results: the number after the prefix, -1 when the name is not prefix + digits.
long PortNumber(const std::string& name, const std::string& prefix)
{
    // At least one character must follow the prefix, so strtol below is not handed an empty text.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size());
    // Six digits at most keep the value well inside a long; ttyS10 gives 10, while ttySAC0 gives
    // -1.
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::strtol(digits.c_str(), nullptr, 10);
}

bool ReadFirstLine(const fs::path& file, std::string& line)
{
    std::ifstream in(file);
    if (!in || !std::getline(in, line))
        return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return true;
}

// An on-board port node exists for every possible UART; only those whose
// driver found a chip (type not 0) are real.
bool OnBoardPortPresent(const std::string& name, const SerialPortRoots& roots)
{
    std::string type;
    if (!ReadFirstLine(fs::path(roots.sysRoot) / "class" / "tty" / name / "type", type))
        return false;
    return std::strtol(type.c_str(), nullptr, 10) != 0;
}

std::vector<std::string> NumberedNodes(const SerialPortRoots& roots, const std::string& prefix)
{
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    // The error_code forms do not throw: a missing folder gives no names, and a failing step ends
    // the scan with those found so far.
    for (fs::directory_iterator it(roots.devRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        long number = PortNumber(name, prefix);
        if (number >= 0)
            found.emplace_back(number, name);
    }
    // Sorting the pairs by number puts ttyUSB2 before ttyUSB10, which plain text order would not.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found)
        names.push_back(f.second);
    return names;
}

} // namespace

std::vector<std::string> ListSerialPorts(const std::vector<std::string>& extraPaths, const SerialPortRoots& roots)
{
    std::vector<std::string> ports;
    for (const char* prefix : {"ttyUSB", "ttyACM"}) {
        for (const std::string& name : NumberedNodes(roots, prefix))
            ports.push_back((fs::path(roots.devRoot) / name).string());
    }
    for (const std::string& name : NumberedNodes(roots, "ttyS")) {
        if (OnBoardPortPresent(name, roots))
            ports.push_back((fs::path(roots.devRoot) / name).string());
    }
    for (const std::string& extra : extraPaths) {
        std::error_code ec;
        if (extra.empty() || !fs::exists(extra, ec))
            continue;
        // Paths are compared as text, so a link to a listed port under another name is added as
        // well.
        if (std::find(ports.begin(), ports.end(), extra) == ports.end())
            ports.push_back(extra);
    }
    return ports;
}

bool ReadBridgeIdentity(const std::string& portPath, BridgeIdentity& identity, const SerialPortRoots& roots)
{
    const std::string name = fs::path(portPath).filename().string();
    if (name.empty())
        return false;
    std::error_code ec;
    // Resolving the links first matters: the climb below needs the parents in the real device
    // tree, not those of the class folder.
    fs::path dir = fs::canonical(fs::path(roots.sysRoot) / "class" / "tty" / name / "device", ec);
    if (ec)
        return false;
    // The tty hangs below the USB interface (and, for usb-serial drivers, a
    // port node); the product attributes belong to the USB device above.
    for (int level = 0; level < 4 && !dir.empty(); ++level, dir = dir.parent_path()) {
        std::string product, id;
        if (ReadFirstLine(dir / "product", product) && ReadFirstLine(dir / "idProduct", id)) {
            char* end = nullptr;
            unsigned long value = std::strtoul(id.c_str(), &end, 16);
            // The whole line must be a hexadecimal number: 6001 gives 0x6001, while an empty line
            // or 60zz fails. The identity is written only after this check.
            if (end == id.c_str() || *end != '\0' || value > 0xFFFF)
                return false;
            identity.product = product;
            identity.productId = static_cast<uint16_t>(value);
            return true;
        }
        // The root folder is its own parent, so the climb has to stop here.
        if (dir == dir.root_path())
            break;
    }
    return false;
}
