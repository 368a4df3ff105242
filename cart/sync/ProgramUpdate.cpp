/*
 * Receives a program package over the link block by block, stores it in a file and hands that file
 * to InstallProgramPackage. Each block arrives in a seven-bit packing, is unpacked and written,
 * and is then acknowledged; a late or broken one is asked for again a limited number of times.
 * Progress goes to the caller as a stage, a percentage and a text, and the package file is deleted
 * whether or not the install succeeds.
 */
#include "cart/sync/ProgramUpdate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "cart/base/CartLog.h"
#include "cartproto/Exchange.h"
#include "cartproto/SevenBit.h"
#include "cartproto/SyncCommands.h"

namespace cartsync {

namespace sc = cartproto::sync;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the first reading too, so a block is asked for again at most nine times.
constexpr int kBlockTries = 10;

// Reads exactly n bytes within the time. Results: 1 read, 0 not in time,
// -1 the link failed.
int ReadBlock(cartproto::IByteStream& link, uint8_t* buffer, size_t n, int timeoutMs)
{
    // One deadline covers the whole block, so a trickle of single bytes cannot extend it. It is
    // tested only while bytes are missing: a block completed by the last read counts even if it is
    // late.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    while (got < n) {
        int r = link.Read(buffer + got, static_cast<int>(n - got));
        if (r < 0)
            return -1;
        got += static_cast<size_t>(r);
        if (got < n && Clock::now() >= deadline)
            return 0;
    }
    return 1;
}

// Continues after partial writes and interrupted calls; a write that takes nothing is a failure.
bool WriteFile(int fd, const uint8_t* bytes, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        bytes += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

// Rounds down, so 3 of 8 blocks give 37. Without blocks the answer is 0, which avoids a division
// by zero.
int BlockPercent(int64_t done, int64_t blocks)
{
    if (blocks <= 0)
        return 0;
    return static_cast<int>(done * 100 / blocks);
}

UpdateResult ReceiveProgramUpdate(cartproto::IByteStream& link, uint32_t size, const std::string& packagePath,
                                  const std::string& installRoot, const UpdateProgress& progress, int blockTimeoutMs)
{
    auto report = [&](UpdateStage stage, int percent, const std::string& text) {
        if (progress)
            progress(stage, percent, text);
    };
    UpdateResult result;
    // Rounded up, so a size of two full blocks plus one byte gives 3. The 64-bit type keeps the
    // addition from wrapping for sizes near the top of uint32_t.
    const int64_t blocks = (static_cast<int64_t>(size) + sc::kBlockBytes - 1) / sc::kBlockBytes;
    if (blocks == 0) {
        report(UpdateStage::Failed, 0, "transmit the program error!");
        return result;
    }
    ::unlink(packagePath.c_str());
    int fd = ::open(packagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        report(UpdateStage::Failed, 0, "transmit the program error!");
        return result;
    }
    report(UpdateStage::Receiving, 0, "downloading the program...");
    // Sent only once the file is open, so the transfer is not started when there is nowhere to
    // store it.
    bool ok = cartproto::WriteAll(link, &sc::kProgramUpdate, 1);
    std::vector<uint8_t> packed(cartproto::PackedSize(sc::kBlockBytes));
    std::vector<uint8_t> data(sc::kBlockBytes);
    for (int64_t b = 0; ok && b < blocks; ++b) {
        // The last block may be shorter: with two full blocks plus one byte, block 2 has n = 1,
        // and only its packed length is awaited.
        const size_t n =
            static_cast<size_t>(std::min<int64_t>(sc::kBlockBytes, int64_t(size) - b * int64_t(sc::kBlockBytes)));
        const size_t m = cartproto::PackedSize(n);
        int got = 0;
        for (int attempt = 0; attempt < kBlockTries; ++attempt) {
            got = ReadBlock(link, packed.data(), m, blockTimeoutMs);
            // A byte with bit 7 among the block's is as broken as a short block.
            if (got == 1 && !cartproto::UnpackSevenBit(packed.data(), n, data.data()))
                got = 0;
            if (got != 0 || attempt + 1 == kBlockTries)
                break; // the tenth failure ends the transfer: nothing more is asked for
            // The rest of a broken block is dropped before it is asked again.
            link.Purge(true, false);
            if (!cartproto::WriteAll(link, &sc::kResend, 1)) {
                got = -1;
                break;
            }
        }
        if (got != 1) {
            ok = false;
            break;
        }
        // The acknowledgement follows the write, so a block that could not be stored is never
        // confirmed.
        ok = WriteFile(fd, data.data(), n) && cartproto::WriteAll(link, &sc::kAck, 1);
        // Every tenth block is reported. With 25 blocks that is 4, 44 and 84 percent; the 100
        // follows after the loop.
        if (ok && b % 10 == 0)
            report(UpdateStage::Receiving, BlockPercent(b + 1, blocks), "downloading the program...");
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(packagePath.c_str());
        CART_LOG("program package not received\n");
        report(UpdateStage::Failed, 0, "transmit the program error!");
        return result;
    }
    // Stays true when the install fails, so the caller can tell a broken transfer from a refused
    // package.
    result.received = true;
    report(UpdateStage::Receiving, 100, "download the program end!");
    report(UpdateStage::Installing, 0, "decompressing the program...");
    result.install = InstallProgramPackage(packagePath, installRoot, [&](PackageStage, int percent) {
        report(UpdateStage::Installing, percent, "decompressing the program...");
    });
    ::unlink(packagePath.c_str());
    if (result.install.Ok()) {
        report(UpdateStage::Done, 100, "update the program end!");
    } else {
        CART_LOG("program package refused: %s %s\n", PackageErrorText(result.install.error),
                 result.install.detail.c_str());
        report(UpdateStage::Failed, 0, PackageErrorText(result.install.error));
    }
    return result;
}

} // namespace cartsync
