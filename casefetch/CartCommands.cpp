#include "casefetch/CartCommands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cartproto/SevenBit.h"
#include "cartproto/SyncCommands.h"
#include "casefetch/CaseData.h"
#include "casefetch/MinnesotaCodes.h"

namespace casefetch {

namespace {

constexpr int kAttempts = CCartPort::kAttempts;

bool Echoed(CCartPort& port, const std::vector<uint8_t>& command)
{
    return port.SendCommand(command.data(), static_cast<int>(command.size()), command.data(), 1, kAttempts);
}

std::vector<uint8_t> WithIndex(uint8_t command, int index)
{
    uint8_t high, low;
    cartproto::Split14(index, high, low);
    return {command, high, low};
}

bool Ack(CCartPort& port)
{
    return port.WriteExact(&kBlockAck, 1, kAttempts);
}

// How long the line must stay quiet where the cart owes nothing: the rest
// of a block in flight arrives within one attempt at 115200 baud.
constexpr int kLeftOverAttempts = 1;

// Results: 0 when the line stays quiet; 5 when a byte of file k comes (its
// header declared `declared` bytes, fewer than the cart sends), with `why`;
// 6 when the line is gone or a stop was asked.
int LeftOnTheLine(CCartPort& port, int k, int64_t declared, std::string* why)
{
    const int arrived = port.ByteArrives(kLeftOverAttempts);
    if (arrived < 0)
        return 6;
    if (arrived == 0)
        return 0;
    if (why) {
        char line[200];
        std::snprintf(line, sizeof line, "%s文件头声明%lld字节，设备发送的数据多于此数，拒收!", k == 0 ? "ECG" : "VCG",
                      static_cast<long long>(declared));
        *why = line;
    }
    return 5;
}

// How long the confirmation of a delete, which the cart acts on, runs on
// after a stop.
constexpr std::chrono::milliseconds kConfirmGrace {800};

} // namespace

bool CmdLink(CCartPort& port)
{
    return Echoed(port, {kCmdLink});
}

bool CmdVersion(CCartPort& port, int attempts, std::string& text)
{
    text.clear();
    std::string raw;
    if (!port.SendCommand(&kCmdVersion, 1, &kCmdVersion, 1, attempts) || !port.ReadPackedText(raw, attempts))
        return false;
    text = CartTextToUtf8(raw);
    return true;
}

bool CmdIdentity(CCartPort& port, std::string& name)
{
    name.clear();
    std::string raw;
    if (!Echoed(port, {kCmdIdentity}) || !port.ReadPackedText(raw, kAttempts))
        return false;
    name = CartTextToUtf8(raw);
    return true;
}

bool CmdCaseCount(CCartPort& port, int& count)
{
    uint8_t answer[2];
    uint32_t value = 0;
    if (!Echoed(port, {kCmdCaseCount}) || !port.ReadExact(answer, 2, kAttempts) ||
        !cartproto::JoinDataBytes(answer, 2, value))
        return false;
    count = static_cast<int>(value);
    return true;
}

int CmdCaseInfo(CCartPort& port, int index, CaseRecord& record, std::string& logLine)
{
    logLine.clear();
    if (!port.IsOpen())
        return 1;
    if (!Echoed(port, WithIndex(kCmdCaseInfo, index)))
        return 2;
    uint8_t count = 0;
    if (!port.ReadExact(&count, 1, kAttempts))
        return 3;
    if (count > kFieldCount)
        return 4;
    std::string keptId, keptParameters;
    for (int entry = 0; entry < count; ++entry) {
        uint8_t field = 0, length = 0;
        if (!port.ReadExact(&field, 1, kAttempts) || !cartproto::IsDataByte(field))
            return 5;
        if (field >= kFieldCount)
            continue;
        size_t n = 0;
        if (!port.ReadExact(&length, 1, kAttempts) || !cartproto::BlockLength(length, n))
            return 6;
        if (n == 0)
            continue;
        std::vector<uint8_t> packed(cartproto::PackedSize(n)), data(n);
        if (!port.ReadExact(packed.data(), static_cast<int>(packed.size()), kAttempts) ||
            !cartproto::UnpackSevenBit(packed.data(), n, data.data()))
            return 7;
        std::string bytes(data.begin(), data.end());
        if (field != kFieldMinnesota) {
            record.fields[field] = CartTextToUtf8(bytes);
            if (field == kFieldIndexInDevice)
                keptId = bytes.substr(0, 99);
            if (field == kFieldParameters)
                keptParameters = bytes;
        } else if (n == kMinnesotaMaskBytes) {
            record.fields[field] = DecodeMinnesotaMask(data.data());
        }
        if (!Ack(port))
            return 8;
    }
    logLine = "病例" + CartTextToUtf8(keptId) + "参数：" + CartTextToUtf8(keptParameters);
    if (logLine.size() > 511)
        logLine.resize(511);
    return 0;
}

int CmdCaseData(CCartPort& port, const std::string& selector, const std::string& workFolder, int index, int option,
                const ProgressProc& progress, std::string* why)
{
    if (!port.IsOpen() || workFolder.empty())
        return 1;
    if (!MakeDownloadFolder(workFolder))
        return 2;
    int first = 0, last = 0; // file range, inclusive
    if (!selector.empty()) {
        int s = std::atoi(selector.c_str());
        if (s < 0 || s > 2)
            return 3;
        // "1" names the VCG file alone; reading it keeps the answer in step.
        first = s == 1 ? 1 : 0;
        last = s == 0 ? 0 : 1;
    }
    if (!Echoed(port, WithIndex(kCmdCaseData, index)))
        return 4;
    // A transfer refused part way: the cart is still sending it.
    auto refused = [&port](int error) {
        port.AbandonTransfer();
        return error;
    };
    int64_t caseBytes = 0;
    for (int k = first; k <= last; ++k) {
        uint8_t header[4];
        uint32_t declared = 0;
        bool compressed = false;
        if (!port.ReadExact(header, 4, kAttempts) ||
            !cartproto::sync::ParseCaseDataHeader(header, declared, compressed))
            return refused(5);
        const int64_t size = declared;
        if (size > kMaxFileBytes || caseBytes + size > kMaxInflated)
            return refused(5);
        const std::string transfer = workFolder + "Data.zip";
        std::FILE* file = std::fopen(transfer.c_str(), "wb");
        if (!file)
            return refused(12);
        int64_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
        if (progress)
            progress(0);
        std::vector<uint8_t> packed(cartproto::PackedSize(kBlockBytes)), data(kBlockBytes);
        for (int64_t i = 0; i < blocks; ++i) {
            int length = static_cast<int>(std::min<int64_t>(size - kBlockBytes * i, kBlockBytes));
            int wire = static_cast<int>(cartproto::PackedSize(static_cast<size_t>(length)));
            if (!port.ReadExact(packed.data(), wire, kAttempts)) {
                std::fclose(file);
                return refused(6);
            }
            if (progress)
                progress(static_cast<int>((i + 1) / static_cast<double>(blocks) * 100));
            if (!cartproto::UnpackSevenBit(packed.data(), static_cast<size_t>(length), data.data())) {
                std::fclose(file);
                return refused(7);
            }
            if (std::fwrite(data.data(), 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
                std::fclose(file);
                return refused(12);
            }
            // The cart sends nothing more before this block is acknowledged:
            // a byte already waiting belongs to a longer file than the
            // header declared. (After the last file the check comes after
            // the acknowledgement, which also lets a held-back block come.)
            if (i + 1 == blocks && k != last) {
                if (int left = LeftOnTheLine(port, k, size, why); left != 0) {
                    std::fclose(file);
                    return refused(left);
                }
            }
            if (!Ack(port)) {
                std::fclose(file);
                return refused(8);
            }
        }
        if (std::fclose(file) != 0)
            return refused(12);
        if (k == last) {
            if (int left = LeftOnTheLine(port, k, size, why); left != 0)
                return refused(left);
        }
        int processed = ProcessCaseFile(workFolder, k, compressed, option, caseBytes, why);
        if (processed != 0)
            return processed;
    }
    return 0;
}

bool CmdDeleteCase(CCartPort& port, int index)
{
    if (!port.IsOpen())
        return false;
    if (!Echoed(port, WithIndex(kCmdMarkDelete, index)))
        return false;
    if (!port.Pause(100) || !port.SendCommand(&kCmdDelete, 1, &kCmdDeleted, 1, kAttempts))
        return false;
    if (!port.Pause(1000))
        return false;
    // The cart deletes the case when 0x8D comes: once that is sent, its
    // answer is awaited, so a stop leaves the host sure either way.
    CCartPort::CStopGrace grace(port, kConfirmGrace);
    return Echoed(port, {kCmdDeleteEnd});
}

} // namespace casefetch
