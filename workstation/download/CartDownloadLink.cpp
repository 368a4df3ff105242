/*
 * Holds the command and echo conversation with a cart over one byte stream and turns the answers
 * into case records and recording files. An exchange writes a command, waits for its echo and
 * reads the data behind it in order; fields, blocks and raw frames are acknowledged one by one.
 * ReceiveCase reads a header for each file and hands over to the compressed, ZIP or raw receiver.
 * The first two collect blocks in a temporary file, unpack it under the size caps, ask the cart
 * for the sample rate and convert; the raw one decodes frame by frame.
 */
#include "workstation/download/CartDownloadLink.h"

#include <zip.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cartproto/Exchange.h"
#include "cartproto/SevenBit.h"
#include "platform/TextEncoding.h"
#include "workstation/core/CaseDownloadLink.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/LeadOffMaps.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/SampleConversion.h"

namespace {

// Written after a field, block or raw frame has been taken in.
constexpr uint8_t kAck = 0x8F;
constexpr uint8_t kRefusal = 0x9F;
// Counted before seven-bit packing; what crosses the line for a block is PackedSize of this.
constexpr int kBlockBytes = 140;
// A wait's overall deadline: its tries at the port's read time-out, plus room.
std::chrono::milliseconds Deadline(int tries)
{
    // For 50 tries this is 50 * 110 + 500 = 6000 ms, for 5 tries 1050 ms.
    return std::chrono::milliseconds(tries * 110 + 500);
}

void RemoveFile(const std::string& path)
{
    // The error code overload keeps a missing or locked file from throwing; the result is dropped,
    // as this is clean-up.
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

std::vector<std::string> UnpackCartZip(const std::string& zipPath, const std::string& szID, const std::string& folder)
{
    std::vector<std::string> written;
    // szID becomes part of a path on the disk, so it is checked before the archive is opened or
    // the folder made.
    if (!IsPlainFileName(szID))
        return written;
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return written;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int64_t total = 0;
    bool ok = !ec;
    // The first failure sets ok to false and ends the loop; a member the archive does not have is
    // no failure. Four members at the cap of 2^25 bytes come to 2^27, just the cap of a case.
    for (const char* extension : {".ecg", ".pace", ".lost", ".over"}) {
        if (!ok)
            break;
        const std::string name = szID + extension;
        zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
        if (index < 0)
            continue; // an entry by another name is never looked at
        zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        std::FILE* out = member ? std::fopen((folder + "/" + name).c_str(), "wb") : nullptr;
        // Either opening may fail by itself, so the clean-up below tests member and out
        // separately.
        ok = member && out;
        int64_t memberBytes = 0;
        char buffer[8192];
        // Has no value when an opening failed; the tests of ok in front of it keep it from being
        // read then.
        zip_int64_t got;
        while (ok && (got = zip_fread(member, buffer, sizeof buffer)) > 0) {
            memberBytes += got;
            total += got;
            // The caps stand before fwrite in the condition, so the chunk that goes over them is
            // not written.
            ok = memberBytes <= kMaxRecordBytes && total <= kMaxCaseBytes &&
                 std::fwrite(buffer, 1, static_cast<size_t>(got), out) == static_cast<size_t>(got);
        }
        if (ok && got < 0)
            ok = false; // damaged data or a CRC that does not match
        // Closing flushes what stdio still buffers, so a full disk may show up only here.
        if (out && std::fclose(out) != 0)
            ok = false;
        if (member)
            zip_fclose(member);
        if (ok)
            written.push_back(name);
    }
    zip_close(archive);
    if (!ok) {
        // Removes the whole folder with whatever it held before, so the caller must give one that
        // serves this unpacking alone.
        std::filesystem::remove_all(folder, ec);
        written.clear();
    }
    return written;
}

std::string CartTextToUtf8(const std::string& text)
{
    return IsValidUtf8(text) ? text : GbkToUtf8(text);
}

std::string LookupStatementText(const std::string& catalogue, int k)
{
    // The '=' belongs to the key so that number 1 does not match "str12=". From "str5=Abc;" number
    // 5 gives "Abc;", with the ';' put back as the separator between joined statements.
    std::string key = "str" + std::to_string(k) + "=";
    size_t at = catalogue.find(key);
    if (at == std::string::npos)
        return {};
    size_t start = at + key.size();
    size_t end = catalogue.find(';', start);
    size_t line = catalogue.find('\n', start);
    // An entry without its ';' on its own line is not taken.
    if (end == std::string::npos || (line != std::string::npos && line < end))
        return {};
    return catalogue.substr(start, end - start) + ";";
}

bool CCartDownloadLink::Write(const std::vector<uint8_t>& bytes)
{
    return cartproto::WriteAll(m_stream, bytes.data(), bytes.size());
}

bool CCartDownloadLink::ReadAll(uint8_t* buffer, int n)
{
    // Nothing to read succeeds without touching the port.
    if (n == 0)
        return true;
    return m_stream.Read(buffer, n) == n;
}

// The order of `expected` gives the result its meaning: with {0x91, kRefusal} a refusal returns 2.
// A stop, a port error and silence all return 0, so the caller can't tell them apart.
int CCartDownloadLink::WaitForEcho(const std::vector<uint8_t>& expected, int tries)
{
    auto deadline = std::chrono::steady_clock::now() + Deadline(tries);
    int empty = 0;
    while (empty < tries && std::chrono::steady_clock::now() < deadline) {
        if (Stopped())
            return 0;
        uint8_t byte = 0;
        int r = m_stream.Read(&byte, 1);
        if (r < 0)
            return 0;
        if (r == 0) {
            // Only silence uses up a try; a byte that matches nothing is dropped and the loop goes
            // on until the deadline.
            ++empty;
            continue;
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            if (byte == expected[i])
                return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

bool CCartDownloadLink::EnterDownloadMode(bool opening)
{
    // Cleared first, so that a cart that stays silent now does not still count as busy from an
    // earlier check.
    m_busy = false;
    // The result of this write is not looked at; the link check below decides.
    if (opening)
        Write({0xBA, 0x02});
    if (!Write({0x91}))
        return false;
    const int answer = WaitForEcho({0x91, kRefusal}, 50);
    m_busy = answer == 2;
    return answer == 1;
}

bool CCartDownloadLink::ReadPacked(int n, std::vector<uint8_t>& data, int reads)
{
    // `n` is the count of bytes after unpacking; the buffer has the longer size they take on the
    // line.
    std::vector<uint8_t> packed(cartproto::PackedSize(static_cast<size_t>(n)));
    for (int attempt = 0; attempt < reads; ++attempt) {
        // Each read asks for the whole block afresh; a block that comes in
        // pieces is not pieced together.
        if (ReadAll(packed.data(), static_cast<int>(packed.size()))) {
            data.resize(static_cast<size_t>(n));
            // A block of full length that does not unpack is final: the remaining reads are for
            // blocks that came short.
            return cartproto::UnpackSevenBit(packed.data(), static_cast<size_t>(n), data.data());
        }
        if (Stopped())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool CCartDownloadLink::ReadIdentity(std::string& identity)
{
    identity.clear();
    if (!Write({0x83}) || WaitForEcho({0x83}, 50) != 1)
        return false;
    uint8_t length = 0;
    // A length is a data byte, so bit 7 set means the conversation is out of step.
    if (!ReadAll(&length, 1) || length >= 0x80)
        return false;
    // No packed data follows a zero length, so nothing may be read here.
    if (length == 0) {
        identity = "TAVROY";
        return true;
    }
    std::vector<uint8_t> data;
    if (!ReadPacked(length, data, 1))
        return false;
    identity.assign(data.begin(), data.end());
    // Cuts at the first zero byte; without one, find returns npos and substr keeps the whole text.
    identity = identity.substr(0, identity.find('\0'));
    return true;
}

bool CCartDownloadLink::ReadCaseCount(int& count)
{
    uint8_t answer[2];
    if (!Write({0x86}) || WaitForEcho({0x86}, 50) != 1 || !ReadAll(answer, 2))
        return false;
    // Checked before joining, as a byte with bit 7 set can't be part of a number.
    if (!cartproto::AllDataBytes(answer, 2))
        return false;
    count = cartproto::Join14(answer[0], answer[1]);
    return true;
}

bool CCartDownloadLink::ReadCaseInfos(int count, const std::string& catalogue, std::vector<tgDEVICECASEINFO>& records,
                                      const DownloadProgress& progress)
{
    // Earlier contents are dropped. After a failure the records read so far stay filled and the
    // rest blank, so the caller must go by the result. `count` must not be negative.
    records.assign(static_cast<size_t>(count), tgDEVICECASEINFO());
    // With 3 cases the step is 33.3 and the reports run 0, 33, 33, 66, 66, 100; the last is given
    // outright because the truncated product could end at 99.
    const float step = count > 0 ? 100.0f / count : 0;
    for (int i = 0; i < count; ++i) {
        if (progress)
            progress(static_cast<int>(i * step));
        tgDEVICECASEINFO& record = records[static_cast<size_t>(i)];
        uint8_t high, low;
        cartproto::Split14(i, high, low);
        uint8_t fieldCount = 0;
        if (!Write({0x87, high, low}) || WaitForEcho({0x87}, 100) != 1 || !ReadAll(&fieldCount, 1) ||
            fieldCount >= 0x80)
            return false;
        for (int f = 0; f < fieldCount; ++f) {
            uint8_t type = 0, length = 0;
            bool gotType = false;
            // The type byte gets up to eight reads with 20 ms between them, which lets the cart
            // pause before a field. The length must then come in a single read.
            for (int attempt = 0; attempt < 8 && !gotType; ++attempt) {
                gotType = ReadAll(&type, 1);
                if (!gotType)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!gotType || type >= 0x80 || !ReadAll(&length, 1) || length >= 0x80)
                return false;
            std::vector<uint8_t> data;
            if (length > 0 && !ReadPacked(length, data, 3))
                return false;
            std::string text(data.begin(), data.end());
            text = text.substr(0, text.find('\0'));
            // An empty text fails the whole reading. Field 20 is exempt: it is a bit map, in which
            // a leading zero byte is ordinary and would cut the text to nothing.
            if (text.empty() && type != 20)
                return false;
            // The key names the cart's files and goes back to it as sent.
            if (type != 0 && type != 20)
                text = CartTextToUtf8(text);
            record.RowIndex = i;
            switch (type) {
            case 0:
                record.szID = text;
                break;
            case 1:
                record.szCaseID = text;
                break;
            case 2:
                record.szName = text;
                break;
            case 3:
                record.szDateTime = text;
                break;
            case 4:
                // The check above ensures a first character. '0' clears the field, and a code
                // other than 0, 1 or 2 leaves it as it was.
                if (text[0] == '0')
                    record.Sex.clear();
                else if (text[0] == '1')
                    record.Sex = "Male";
                else if (text[0] == '2')
                    record.Sex = "Female";
                break;
            case 5:
                record.iAge = text;
                break;
            case 6:
                record.iHeight = text;
                break;
            case 7:
                record.iWeight = text;
                break;
            case 10:
                record.szSection = text;
                break;
            case 11:
                record.InHospitalID = text;
                break;
            case 12:
                record.RoomID = text;
                break;
            case 13:
                record.BedID = text;
                break;
            case 14:
                record.szOperator = text;
                break;
            case 15:
                record.Custom1 = text;
                break;
            case 16:
                record.Custom2 = text;
                break;
            case 17:
                record.Custom3 = text;
                break;
            case 18:
                record.samplestyle = text;
                break;
            case 19:
                record.szDiagnose = text;
                break;
            case 20: {
                // Works on `data`, not on `text`, which ends at the first zero byte. Bit b of byte
                // j stands for statement 8 * j + b: the bytes 0x05 0x01 give statements 0, 2 and
                // 8. A number the catalogue lacks adds nothing.
                std::string statements;
                for (size_t j = 0; j < data.size(); ++j)
                    for (int b = 0; b < 8; ++b)
                        if (data[j] & (1u << b))
                            statements += LookupStatementText(catalogue, static_cast<int>(8 * j) + b);
                record.szMonita = statements;
                break;
            }
            // A field of another type has been read to its end already, so passing over it and
            // acknowledging it keeps the conversation in step.
            default:
                break;
            }
            if (!Write({kAck}))
                return false;
        }
        if (progress)
            progress(i + 1 == count ? 100 : static_cast<int>((i + 1) * step));
    }
    return true;
}

bool CCartDownloadLink::ReceiveBlocks(int64_t size, const std::string& path, const DownloadProgress& progress)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Rounds up: 300 bytes make 3 blocks, of 140, 140 and 20 bytes.
    int64_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
    std::vector<uint8_t> data;
    bool ok = true;
    for (int64_t i = 0; ok && i < blocks; ++i) {
        if (Stopped()) {
            ok = false;
            break;
        }
        int n = static_cast<int>(std::min<int64_t>(kBlockBytes, size - kBlockBytes * i));
        size_t packed = cartproto::PackedSize(static_cast<size_t>(n));
        // Waits up to 30 * 10 ms for the whole packed block to arrive, because ReadPacked gets one
        // read here and a short one would fail the transfer. A negative count from the port ends
        // the wait and leaves the verdict to that read.
        for (int wait = 0;
             wait < 30 && m_stream.BytesWaiting() >= 0 && static_cast<size_t>(m_stream.BytesWaiting()) < packed; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The acknowledgement comes last, so a block that did not unpack or could not be written
        // is not confirmed to the cart.
        ok = ReadPacked(n, data, 1) && std::fwrite(data.data(), 1, data.size(), file) == data.size() && Write({kAck});
        if (ok && progress)
            progress(i + 1 == blocks ? 100 : static_cast<int>((i * 100.0) / blocks));
    }
    // Must run before the removal below, and on failure too, to release the file.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok)
        RemoveFile(path);
    return ok;
}

bool CCartDownloadLink::ReceiveZip(int64_t size, const std::string& folder, const std::string& szID, int leads,
                                   int64_t& caseBytes, const DownloadProgress& progress)
{
    const std::string transfer = folder + "/Zip.tmp";
    // The name is checked first, so a bad one costs no transfer.
    if (!IsPlainFileName(szID) || !ReceiveBlocks(size, transfer, progress))
        return false;
    const std::string unpacked = folder + "/unpacked";
    std::vector<std::string> members = UnpackCartZip(transfer, szID, unpacked);
    // The archive is not needed once unpacked, whether or not that succeeded.
    RemoveFile(transfer);
    bool ok = !members.empty();
    // The cart's files carry the case's own rate: ask it, 400 Hz when it does not say.
    int rate = ok ? QueryCaseSampleRate() : 0;
    if (rate == 0)
        rate = 400;
    struct Target {
        const char* extension;
        const char* name;
    };
    const Target targets[] = {
        {".ecg", "ecg.kdx"}, {".pace", "pmsW.kdx"}, {".lost", "LostW.kdx"}, {".over", "OverW.kdx"}};
    bool haveEcg = false;
    for (const Target& t : targets) {
        const std::string source = unpacked + "/" + szID + t.extension;
        // Once a step has failed the remaining targets are skipped, and a member the cart did not
        // send is passed over.
        if (!ok || !std::filesystem::exists(source))
            continue;
        // Counts the unpacked size, not the size in the header; ReceiveCase carries the sum on to
        // the next file of the case.
        caseBytes += static_cast<int64_t>(std::filesystem::file_size(source));
        const std::string extension = t.extension;
        if (extension == ".ecg") {
            ok = ConvertCartSamples(source, folder + "/" + t.name, leads, rate);
            haveEcg = ok;
            continue;
        }
        // The marks go to the recording's new rate with it, frame for frame.
        ok = extension == ".pace" ? ResampleMarkFile(source, 1, MarkKind::Events, rate, 1000)
                                  : ResampleMarkFile(source, 2, MarkKind::States, rate, 1000);
        std::error_code ec;
        // The marks are resampled in place, so the file gets its final name only after that
        // worked.
        if (ok)
            std::filesystem::rename(source, folder + "/" + t.name, ec);
        ok = ok && !ec;
        // The cart's lead-off words into the workstation's layout.
        if (ok && extension == ".lost")
            ok = ReadLeadOffFile(folder + "/" + t.name, leads == 18 ? "30" : "10") == 1;
    }
    std::error_code ec;
    // Runs on success and failure alike, and takes the cart's .ecg source with it, which was
    // converted and not moved.
    std::filesystem::remove_all(unpacked, ec);
    // Marks without a recording are no case, so an archive that lacks the .ecg member fails.
    // Targets already made stay in `folder` when this returns false.
    return ok && haveEcg && caseBytes <= kMaxCaseBytes;
}

bool CCartDownloadLink::ReceiveCompressed(int64_t size, const std::string& target, int64_t& caseBytes,
                                          const DownloadProgress& progress)
{
    const std::string transfer = target + ".zlib";
    if (!ReceiveBlocks(size, transfer, progress))
        return false;
    std::FILE* file = std::fopen(transfer.c_str(), "rb");
    if (!file) {
        RemoveFile(transfer);
        return false;
    }
    bool ok;
    const std::string inflated = target + ".raw";
    // Bounded inflation: the case cap less what the case already holds.
    ok = false;
    if (std::FILE* out = std::fopen(inflated.c_str(), "wb")) {
        z_stream stream {};
        if (inflateInit(&stream) == Z_OK) {
            unsigned char in[8192], buffer[8192];
            int result = Z_OK;
            size_t got;
            // The outer loop feeds compressed chunks, the inner one empties the output until a
            // round leaves room in the buffer. Input that swells to 20000 bytes takes three
            // rounds: 8192, 8192 and 3616.
            while (result != Z_STREAM_END && (got = std::fread(in, 1, sizeof in, file)) > 0) {
                stream.next_in = in;
                stream.avail_in = static_cast<uInt>(got);
                do {
                    stream.next_out = buffer;
                    stream.avail_out = sizeof buffer;
                    result = inflate(&stream, Z_NO_FLUSH);
                    // Z_BUF_ERROR says only that zlib could make no progress, as when the round
                    // before filled the buffer exactly with its last output; the next chunk of
                    // input carries on from there.
                    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                        break;
                    size_t have = sizeof buffer - stream.avail_out;
                    caseBytes += static_cast<int64_t>(have);
                    // Counted before writing, so the chunk that passes the cap does not reach the
                    // disk.
                    if (caseBytes > kMaxCaseBytes || std::fwrite(buffer, 1, have, out) != have) {
                        // Borrowed as a failure mark: it ends both loops and can't be taken for a
                        // finished stream.
                        result = Z_MEM_ERROR;
                        break;
                    }
                } while (stream.avail_out == 0 && result != Z_STREAM_END);
                if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                    break;
            }
            // Data that stops before the stream's end leaves another result, so a truncated
            // transfer fails even though no inflate call did.
            ok = result == Z_STREAM_END;
            inflateEnd(&stream);
        }
        if (std::fclose(out) != 0)
            ok = false;
    }
    std::fclose(file);
    // The compressed file goes on either outcome; from here only the inflated one needs removing.
    RemoveFile(transfer);
    if (!ok) {
        RemoveFile(inflated);
        return false;
    }
    int rate = QueryCaseSampleRate();
    if (rate == 0)
        rate = 400;
    // The file name decides the channel count: 3 for vcg.kdx, 12 for ecg.kdx and eecg.kdx. The
    // length test comes first because compare throws when its start lies beyond the string.
    int channels = target.size() >= 7 && target.compare(target.size() - 7, 7, "vcg.kdx") == 0 ? 3 : 12;
    ok = ConvertCartSamples(inflated, target, channels, rate);
    RemoveFile(inflated);
    return ok;
}

bool CCartDownloadLink::ReceiveRaw(int64_t frames, int64_t bytesAnnounced, const std::string& target,
                                   const DownloadProgress& progress)
{
    // The header announces the samples' bytes; they must make whole frames.
    if (frames <= 0 || bytesAnnounced != frames * 24)
        return false;
    // Collected under another name and renamed at the end, so that `target` never holds half a
    // recording.
    const std::string temporary = target + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    uint8_t packet[21];
    int16_t samples[12];
    bool ok = true;
    for (int64_t f = 0; ok && f < frames; ++f) {
        // A packet of 21 bytes unpacks to one frame of 12 samples; a short read or a packet that
        // does not decode ends the transfer without an acknowledgement.
        ok = !Stopped() && ReadAll(packet, 21) && DecodeEcgPacket12(samples, packet) == 1;
        if (ok) {
            out.write(reinterpret_cast<const char*>(samples), sizeof samples);
            ok = static_cast<bool>(out) && Write({kAck});
        }
        if (ok && progress && f % 100 == 0)
            progress(static_cast<int>(f * 100 / frames));
    }
    out.close();
    // Tests the stream again after closing, since the last buffered frames are written only then.
    if (!ok || !out) {
        RemoveFile(temporary);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    return !ec;
}

bool CCartDownloadLink::ReceiveCase(int number, int style, const std::string& folder, const DownloadProgress& progress,
                                    const std::string& szID, int leads)
{
    uint8_t high, low;
    cartproto::Split14(number, high, low);
    if (!Write({0x88, high, low}))
        return false;
    // Style 2 brings a second file. The command goes out once, but an echo and a header are
    // awaited before each file.
    const int files = style == 2 ? 2 : 1;
    int64_t caseBytes = 0;
    for (int k = 0; k < files; ++k) {
        bool echoed = false;
        // Ten waits of up to 22.5 s each give the cart time to prepare the file; the stop is
        // looked at between them, as a wait ended by it also returns 0.
        for (int round = 0; round < 10 && !echoed; ++round) {
            if (Stopped())
                return false;
            echoed = WaitForEcho({0x88}, 200) == 1;
        }
        // Kind (3 bits) and size (25 bits) in four data bytes.
        uint8_t header[4];
        uint32_t bits = 0;
        if (!echoed || !ReadAll(header, 4) || !cartproto::JoinDataBytes(header, 4, bits))
            return false;
        // The upper 3 of the 28 bits are the kind, the lower 25 the size: 0x8000118 gives kind 4
        // and size 280.
        const int kind = static_cast<int>(bits >> 25);
        const int64_t size = bits & 0x1FFFFFF;
        // Refused before any file is opened. For a second file the bytes the first one added to
        // caseBytes count too.
        if (size == 0 || size > kMaxRecordBytes || caseBytes + size > kMaxCaseBytes)
            return false;
        std::string target = folder + "/" + (k == 1 ? "vcg.kdx" : style == 1 ? "eecg.kdx" : "ecg.kdx");
        // ReceiveZip takes the folder because one archive yields several files under fixed names.
        // A kind other than 4 or 5 is read as raw frames.
        bool ok = kind == 4   ? ReceiveCompressed(size, target, caseBytes, progress)
                  : kind == 5 ? ReceiveZip(size, folder, szID, leads, caseBytes, progress)
                              : ReceiveRaw(size / 24, size, target, progress);
        if (!ok)
            return false;
    }
    return true;
}

bool CCartDownloadLink::MarkCartCase(int number)
{
    uint8_t high, low;
    cartproto::Split14(number, high, low);
    return Write({0x8A, high, low}) && WaitForEcho({0x8A}, 50) == 1;
}

bool CCartDownloadLink::DeleteMarkedCases()
{
    // The cart answers 0x8B with 0x8C, not with an echo. The confirming 0x8D is sent only after
    // that answer, so a lost reply stops the deletion half way.
    return Write({0x8B}) && WaitForEcho({0x8C}, 50) == 1 && Write({0x8D}) && WaitForEcho({0x8D}, 50) == 1;
}

bool CCartDownloadLink::DeleteAllCartCases()
{
    // 0x8C is a command here, while in DeleteMarkedCases it is the cart's answer. Its wait is
    // shorter, at most about 1.6 s, and without the echo 0x8D is not sent.
    return Write({0x8C}) && WaitForEcho({0x8C}, 10) == 1 && Write({0x8D}) && WaitForEcho({0x8D}, 50) == 1;
}

bool CCartDownloadLink::Ping()
{
    // Purged first, so that bytes left over from a broken transfer are not taken for the answer.
    m_stream.Purge(true, true);
    return Write({0x9D}) && WaitForEcho({0x9D}, 10) == 1;
}

int CCartDownloadLink::QueryCaseSampleRate()
{
    // Five tries keep the wait near one second for a cart that does not answer this command; the
    // callers then take 400 Hz.
    if (!Write({0x93}) || WaitForEcho({0x93}, 5) != 1)
        return 0;
    // Starts at zero and the read's result is not needed: with no reply the rate comes out as 0,
    // the value for an unknown one.
    uint8_t reply[2] = {0, 0};
    m_stream.Read(reply, 2);
    if (reply[0] >= 0x80 || reply[1] >= 0x80)
        return 0;
    // Seven bits a byte, the high one first: 3 and 16 give 3 * 128 + 16 = 400.
    return reply[0] * 128 + reply[1];
}

bool ConvertCartSamples(const std::string& source, const std::string& target, int channels, int sourceRate_Hz)
{
    std::error_code ec;
    // A missing source sets ec, an empty one has size 0; both are refused before the converter
    // opens anything.
    if (channels < 1 || sourceRate_Hz < 1 || sourceRate_Hz > 100000 || std::filesystem::file_size(source, ec) == 0 ||
        ec)
        return false;
    // The scale is applied before the baseline is added: a cart value of 0 becomes 2048, and 100
    // comes to about 2159.
    return ConvertSampleFile(source, target, kWilsonRawBaseline, 0, 1000, sourceRate_Hz, kCartAmplitudeScale, 1.0,
                             channels, false) == kConvertOk;
}
