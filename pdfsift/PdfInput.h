#pragma once
// Opening of input files. Only regular files are opened, and without
// waiting: a FIFO or device named as input is refused instead of blocking.

#include <string>

namespace pdfsift {

// Result: a read-only descriptor of the regular file at path, or -1.
int OpenRegularFile(const std::string& path);

} // namespace pdfsift
