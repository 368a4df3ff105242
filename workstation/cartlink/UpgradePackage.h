#pragma once
// Firmware packages as the upgrade dialog shows and checks them.

#include <cstdint>
#include <string>

// The largest package the upgrade sends; cart firmware is far smaller.
constexpr int64_t kMaxPackageBytes = 64LL * 1024 * 1024;

// Results: the size as the dialog shows it: "%d B" below 1024 bytes,
// "%0.2f KB" up to 1048575 bytes, "%0.2f MB" above.
std::string FormatPackageSize(int64_t bytes);

// Results: the package version in the file name: the three characters in
// front of the extension's dot (or in front of a ")" just before the dot)
// when they read as a number above 0; empty otherwise.
std::string PackageVersion(const std::string& path);

enum class PackageCheck { Ok, Missing, Empty, TooLarge, NameTooLong };

// Checks a package before anything is sent. Results: Ok with the size set,
// or why the package cannot be sent.
PackageCheck CheckPackage(const std::string& path, int64_t& size);
