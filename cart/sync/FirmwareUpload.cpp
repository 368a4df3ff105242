/*
 * Sends a file to the board, led by the bytes the board sends back. After the first 'C' the header
 * goes out; ACKs then move the transfer on through data blocks, EOTs and closing block, while a
 * NAK repeats the last bytes sent. The position is kept in counters and flags local to one upload,
 * so a new call starts from the beginning.
 */
#include "cart/sync/FirmwareUpload.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "cart/base/CartLog.h"
#include "cartproto/Exchange.h"
#include "cartproto/YmodemBlocks.h"

namespace cartsync {

namespace ym = cartproto::ymodem;

namespace {

constexpr int kMaxNaks = 10;
// Three silent waits end the loop, about 9 s at the default 3000 ms; a received byte restores the
// count. The opening wait for 'C' is not counted here and ends after one silence.
constexpr int kTimeouts = 3;

// Results: 1 a byte, 0 none within the wait, -1 the line failed.
int ReadByte(cartproto::IByteStream& line, uint8_t& byte, int waitMs)
{
    // Read may return 0 early on the stream's own shorter time-out, so it is asked again until
    // waitMs has passed. Even a wait of 0 gets one try.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    do {
        const int r = line.Read(&byte, 1);
        if (r != 0)
            return r < 0 ? -1 : 1;
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

} // namespace

int SendFirmwareFile(cartproto::IByteStream& line, const std::string& path, int byteWaitMs, int headerRequestWaitMs)
{
    CART_LOG("InitUpdateFileInfo\n");
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return kUploadNoFile;
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return kUploadNoFile;
    const std::vector<uint8_t> header = ym::HeaderBlock(path, size);
    if (header.empty())
        return kUploadBadPath;

    uint8_t byte = 0;
    int r = ReadByte(line, byte, byteWaitMs);
    if (r < 0)
        return kUploadLineError;
    if (r == 0)
        return kUploadTimeout;
    if (byte != ym::CRC_REQUEST) {
        CART_LOG("wait for C, get %x\n", byte);
        return kUploadNotReady;
    }
    std::vector<uint8_t> last = header;
    auto send = [&](const std::vector<uint8_t>& bytes) {
        // Kept before the write so that a NAK can repeat exactly these bytes, block number
        // included.
        last = bytes;
        return cartproto::WriteAll(line, bytes.data(), bytes.size());
    };
    if (!send(header))
        return kUploadLineError;

    int blocksSent = 0;
    bool headerAcked = false, allSent = false, closingSent = false;
    int eots = 0, naks = 0, timeouts = kTimeouts;
    // A 2500-byte file takes three blocks, the last with 452 bytes and padding; 3 * 1024 >= 2500
    // then sets allSent. At exactly 2048 bytes block 2 sets it, so no empty block follows.
    auto nextData = [&]() {
        uint8_t data[ym::kLongData] = {};
        const size_t got = std::fread(data, 1, sizeof data, file.get());
        if (std::ferror(file.get()))
            return false;
        ++blocksSent;
        CART_LOG("pInfo->nCurId=%d len=%zu\n", blocksSent, got);
        allSent = static_cast<long long>(blocksSent) * 1024 >= size;
        // The number sent is one byte: block 256 goes out as 0, while blocksSent keeps counting.
        return send(ym::Block(static_cast<uint8_t>(blocksSent & 0xFF), data, got, ym::kLongData, 0x00));
    };
    for (;;) {
        r = ReadByte(line, byte, byteWaitMs);
        if (r < 0)
            return kUploadLineError;
        if (r == 0) {
            CART_LOG("timeout = %d\n", timeouts);
            if (--timeouts == 0)
                return closingSent ? kUploadNoStatus : kUploadTimeout;
            continue;
        }
        timeouts = kTimeouts;
        bool ok = true;
        switch (byte) {
        case ym::CRC_REQUEST:
            // The header's ACK sends no data; this 'C' starts block 1. A further 'C' during the
            // data blocks is passed over.
            if (blocksSent == 0 && !closingSent) {
                ok = nextData();
            } else if (eots > 0 && !closingSent) {
                // The receiver took the EOT and asks for the next header.
                CART_LOG("send SendZeroPack\n");
                closingSent = true;
                ok = send(ym::EndBlock(ym::kLongData));
            }
            break;
        case ym::ACK:
            // Cleared by an ACK, so the limit of ten repeats holds for one block, not the whole
            // upload.
            naks = 0;
            if (closingSent) {
                ok = send(ym::EndBlock(ym::kLongData));
            } else if (allSent) {
                // When no 'C' comes, the last data block's ACK brings the first EOT, the next ACK
                // a wait and the second EOT, and the one after that the closing block.
                uint8_t next = 0;
                // A standard YMODEM receiver asks for the next header with
                // 'C' right after the EOT's ACK; the board wants its second
                // EOT first.
                if (eots == 1 && ReadByte(line, next, headerRequestWaitMs) == 1 && next == ym::CRC_REQUEST) {
                    CART_LOG("send SendZeroPack\n");
                    closingSent = true;
                    ok = send(ym::EndBlock(ym::kLongData));
                } else if (eots < 2) {
                    ++eots;
                    CART_LOG("send SendEOTCmd eotTime=%d\n", eots);
                    ok = send({ym::EOT});
                } else {
                    CART_LOG("send SendZeroPack\n");
                    closingSent = true;
                    ok = send(ym::EndBlock(ym::kLongData));
                }
            } else if (!headerAcked) {
                headerAcked = true;
            } else {
                ok = nextData();
            }
            break;
        case ym::NAK:
            CART_LOG("get MODEM_NAK\n");
            if (++naks > kMaxNaks)
                return kUploadRefused;
            // A NAK to the first EOT makes its repeat count as the second: eots goes from 1 to 2,
            // and the next ACK leads straight to the closing block.
            if (last.size() == 1 && last[0] == ym::EOT)
                ++eots;
            ok = cartproto::WriteAll(line, last.data(), last.size());
            break;
        case ym::CAN:
            CART_LOG("get MODEM_CAN\n");
            return kUploadCancelled;
        case ym::kStatusMarker: {
            uint8_t status = 0;
            r = ReadByte(line, status, byteWaitMs);
            if (r <= 0)
                return r < 0 ? kUploadLineError : kUploadTimeout;
            CART_LOG("get 0xD1 error = %d\n", status);
            if (status == 0)
                CART_LOG("End Auto Upgrade\n");
            return status;
        }
        default:
            CART_LOG("get 0x%.2x\n", byte);
            return byte;
        }
        if (!ok)
            return kUploadLineError;
    }
}

} // namespace cartsync
