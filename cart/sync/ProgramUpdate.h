// Receiving a program update package over a sync link (command 0xA0), then
// installing it (ProgramPackage.h).
//
// Rules of the transfer:
// 1. The cart answers 0xA0 when it is ready, then takes the package in
//    blocks of 140 bytes in 7-bit packing, answering 0x8F for each block and
//    0x8E for a block that did not come whole within the block time; the
//    tenth failure of one block ends the transfer.
// 2. The package file is the cart's own (mode 0600); an incomplete one is
//    removed, and the package file is removed after the install too.
// 3. Only a package that came whole and passed every check of the install
//    replaces the program; every other ending is reported as a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cart/sync/ProgramPackage.h"
#include "cartproto/ByteStream.h"

namespace cartsync {

enum class UpdateStage { Receiving, Installing, Done, Failed };

// What the update screen shows: the stage, its percentage (0..100) and a
// line of text ("downloading the program...", the failure's text).
using UpdateProgress = std::function<void(UpdateStage stage, int percent, const std::string& text)>;

struct UpdateResult {
    bool received = false; // every block came
    PackageResult install; // the install's result when received
    bool Ok() const { return received && install.Ok(); }
};

// Runs the transfer of a package of `size` bytes on the link into
// packagePath, then installs it into installRoot.
UpdateResult ReceiveProgramUpdate(cartproto::IByteStream& link, uint32_t size, const std::string& packagePath,
                                  const std::string& installRoot, const UpdateProgress& progress,
                                  int blockTimeoutMs = 2000);

// Percentage of `done` blocks of `blocks`, without overflow for any count.
int BlockPercent(int64_t done, int64_t blocks);

} // namespace cartsync
