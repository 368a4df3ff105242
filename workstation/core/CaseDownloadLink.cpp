/*
 * Sets up and probes the serial link to a cart, unpacks what it sends and classifies downloaded
 * archives. A port from OpenComPort can be handed to PingCartPort, which wraps it in a stream for
 * the echo exchange. The two decoders restore the high bits that were carried in separate lead
 * bytes, while InflateToFile and DetectEcgFileType work on files and need no port.
 */
#include "workstation/core/CaseDownloadLink.h"

#include <zlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "cartproto/Exchange.h"
#include "cartproto/SamplePairs.h"
#include "cartproto/SevenBit.h"
#include "platform/SerialPort.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/SerialPortStream.h"

namespace fs = std::filesystem;

std::unique_ptr<CSerialPort> OpenComPort(const std::string& portName, int baud_Hz)
{
    auto port = std::make_unique<CSerialPort>();
    if (!port->Open(portName))
        return nullptr;
    // No gap limit; 1 ms per byte plus 100 ms for reads and for writes.
    port->SetTimeouts({0, 1, 100, 1, 100});
    // A port whose settings cannot even be read would run at whatever rate it
    // happens to have; it is not used.
    if (!port->ReadLineSettings())
        return nullptr;
    if (!port->SetLine8N1(baud_Hz) || !port->DisableFlowControl() || !port->LowerModemLines())
        return nullptr;
    // Purging comes last, so bytes queued while the settings were still being changed are dropped.
    port->Purge(true, true);
    return port;
}

bool PingCartPort(CSerialPort* port)
{
    if (port == nullptr || !port->IsOpen())
        return false;
    // Bytes left from earlier traffic could otherwise be read in place of the echo.
    port->Purge(true, true);
    // The cart echoes the abandon command; 100 polls 1 ms apart.
    SerialPortStream stream(*port);
    return cartproto::SendWithEcho(stream, 0x9D, cartproto::ReplyWait {100, std::chrono::milliseconds(1)});
}

int DecodeSevenBitBlock(uint8_t* destination, const uint8_t* source, int n)
{
    if (n <= 0 || destination == nullptr || source == nullptr)
        return 0;
    const size_t count = static_cast<size_t>(n);
    return cartproto::UnpackSevenBit(source, count, destination) ? static_cast<int>(cartproto::PackedSize(count)) : 0;
}

int DecodeEcgPacket12(int16_t samples[12], const uint8_t packet[21])
{
    if (samples == nullptr || packet == nullptr || (packet[0] & 0xC0) != 0xC0)
        return 0;
    // b3..b6 take their bit 7 from b0 bits 0..3, b7..b20 from b1 and b2.
    uint8_t data[18];
    cartproto::RestoreHighBits(packet, packet + 3, 4, cartproto::kGroup, data);
    // These 14 bytes need two lead bytes, one per group of seven. With the 4 above they make 18
    // data bytes, exactly the 144 bits of twelve 12-bit samples.
    cartproto::RestoreHighBits(packet + 1, packet + 7, 14, cartproto::kGroup, data + 4);
    int values[12];
    cartproto::UnpackPairs(data, 12, cartproto::NibbleOrder::FirstLow, values);
    for (int i = 0; i < 12; ++i)
        samples[i] = static_cast<int16_t>(values[i]);
    return 1;
}

int InflateToFile(std::FILE* source, std::FILE* destination)
{
    if (source == nullptr || destination == nullptr)
        return Z_ERRNO;
    // Zeroing gives zlib null allocator pointers, which select its default allocator, and an empty
    // input as inflateInit expects.
    z_stream stream {};
    int rc = inflateInit(&stream);
    if (rc != Z_OK)
        return rc;
    unsigned char in[8192];
    unsigned char out[8192];
    int result = Z_DATA_ERROR; // input that ends before the stream does
    bool done = false;
    while (!done) {
        size_t got = std::fread(in, 1, sizeof in, source);
        if (got == 0) {
            if (std::ferror(source))
                result = Z_ERRNO;
            break;
        }
        stream.next_in = in;
        stream.avail_in = static_cast<uInt>(got);
        // A full output buffer may mean that more output is pending, so inflate runs again before
        // new input is read. One input block that expands to 20000 bytes takes three rounds: 8192,
        // 8192 and 3616.
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            rc = inflate(&stream, Z_NO_FLUSH);
            // Z_NEED_DICT is a positive code and no dictionary is supplied here, so it is turned
            // into the data error that ends the loop.
            if (rc == Z_NEED_DICT)
                rc = Z_DATA_ERROR;
            if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
                result = rc;
                done = true;
                break;
            }
            const size_t produced = sizeof out - stream.avail_out;
            if (produced > 0 && std::fwrite(out, 1, produced, destination) != produced) {
                result = Z_ERRNO; // a lost piece must not end as success
                done = true;
                break;
            }
            // Only the stream's own end marker yields success; input behind it is not inflated.
            if (rc == Z_STREAM_END) {
                result = Z_OK;
                done = true;
                break;
            }
        } while (stream.avail_out == 0);
    }
    inflateEnd(&stream);
    return result;
}

namespace {

bool Hidden(const fs::path& entry)
{
    const std::string name = entry.filename().string();
    return name.empty() || name[0] == '.';
}

} // namespace

int DetectEcgFileType(const std::string& folder)
{
    if (folder.empty())
        return -1;
    std::error_code ec;
    // The error_code forms keep the walk from throwing on file system errors: a folder that cannot
    // be opened skips the loop and gives -1.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (Hidden(it->path()))
            continue;
        // A separate error code is used so that an entry whose kind cannot be determined does not
        // end the walk; it is then judged by its name like a file.
        std::error_code kind;
        if (it->is_directory(kind)) {
            // A case folder of the archive: its .ecg files, else its aECG files.
            std::vector<std::string> files;
            const std::string sub = it->path().string() + "/";
            ListFolderFiles(sub, files, "*.ecg", false);
            if (!files.empty())
                return 0;
            ListFolderFiles(sub, files, "*.aECG", false);
            if (!files.empty())
                return 1;
            // A sub-folder without either kind decides nothing, so the walk goes on to the next
            // entry. The first entry that does decide ends it.
            continue;
        }
        const std::string name = it->path().filename().string();
        if (name.find(".ecg") != std::string::npos)
            return 0;
        if (name.find(".aECG") != std::string::npos)
            return 1;
    }
    return -1;
}
