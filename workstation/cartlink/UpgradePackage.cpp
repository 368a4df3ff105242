/*
 * Turns a firmware file's name and size into display text and into a verdict on whether it can be
 * sent, without reading its contents.
 */
#include "workstation/cartlink/UpgradePackage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cartproto/YmodemBlocks.h"

namespace fs = std::filesystem;

std::string FormatPackageSize(int64_t bytes)
{
    char text[64];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%d B", static_cast<int>(bytes));
    else if (bytes <= 1048575)
        std::snprintf(text, sizeof text, "%0.2f KB", static_cast<double>(bytes) / 1024);
    else
        std::snprintf(text, sizeof text, "%0.2f MB", static_cast<double>(bytes) / 1048576);
    return text;
}

std::string PackageVersion(const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return "";
    size_t end = dot;
    if (end > 0 && name[end - 1] == ')')
        --end;
    if (end < 3)
        return "";
    // A name like pack(1.5).bin yields 1.5, which passes because atoi reads its leading 1;
    // pack.bin yields ack, which reads as 0 and gives an empty result.
    const std::string version = name.substr(end - 3, 3);
    return std::atoi(version.c_str()) > 0 ? version : "";
}

PackageCheck CheckPackage(const std::string& path, int64_t& size)
{
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return PackageCheck::Missing;
    const auto bytes = fs::file_size(path, ec);
    if (ec)
        return PackageCheck::Missing;
    if (bytes == 0)
        return PackageCheck::Empty;
    if (bytes > static_cast<uintmax_t>(kMaxPackageBytes))
        return PackageCheck::TooLarge;
    size = static_cast<int64_t>(bytes);
    // The header block is built only to learn whether the name and size fit, then dropped. The
    // size is already written by now, so it is also set for NameTooLong.
    if (cartproto::ymodem::HeaderBlock(fs::path(path).filename().string(), size).empty())
        return PackageCheck::NameTooLong;
    return PackageCheck::Ok;
}
