/*
 * Finds the "Case information" record through a case archive's header table, reads it raw, and
 * cuts it into the texts a preview shows. ReadArchiveCaseRecord does the file work and fills a
 * fixed-size record; DecodeArchivePreview then works on that record alone and touches no file. The
 * lead systems are put into words while decoding, but the sex keeps its stored code until SexText
 * is given the words for it.
 */
#include "workstation/interchange/ArchivePreview.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int32_t ReadInt32(const unsigned char* p)
{
    // The top byte is shifted as unsigned because 128 << 24 does not fit an int; a stored value
    // with its top bit set comes out negative.
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

uint16_t ReadUInt16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::string SlotText(const std::string& record, size_t offset, size_t room)
{
    const char* start = record.data() + offset;
    const void* end = std::memchr(start, '\0', room);
    const std::string text(start, end ? static_cast<const char*>(end) - start : room);
    return IsValidUtf8(text) ? text : GbkToUtf8(text);
}

bool PreadAll(int fd, void* data, size_t length, off_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd, static_cast<char*>(data) + done, length - done, offset + static_cast<off_t>(done));
        // A result of 0 is the end of the file, so a file shorter than the range asked for fails
        // here.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool IsCaseArchivePath(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = ToLowerAscii(c);
    return tail == ".ctb";
}

bool ReadArchiveCaseRecord(const std::string& path, std::string& record)
{
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0)
        return false;
    struct stat status {};
    unsigned char header[kArchiveHeaderBytes];
    bool ok = fstat(fd, &status) == 0 && PreadAll(fd, header, sizeof header, 0);
    if (ok) {
        ok = false;
        const int32_t count = ReadInt32(header + 4);
        // The stored count is capped because the header holds 8 + 24 x 40 = 968 bytes, so a 25th
        // entry would lie past the buffer; a negative count runs no round.
        for (int32_t i = 0; i < count && i < kArchiveMaxItems; ++i) {
            const unsigned char* entry = header + 8 + 40 * i;
            // The 33rd byte stays zero and ends a name that fills all its 32 bytes.
            char name[33] = {};
            std::memcpy(name, entry, 32);
            if (!EqualsIgnoreAsciiCase(name, "Case information"))
                continue;
            // Widened to 64 bits so that offset + length cannot overflow in the range check.
            const int64_t offset = ReadInt32(entry + 32);
            const int64_t length = ReadInt32(entry + 36);
            if (length != static_cast<int64_t>(kArchiveCaseRecordBytes) || offset < 0 ||
                offset + length > status.st_size)
                break;
            record.assign(kArchiveCaseRecordBytes, '\0');
            ok = PreadAll(fd, record.data(), record.size(), static_cast<off_t>(offset));
            break;
        }
    }
    close(fd);
    return ok;
}

bool DecodeArchivePreview(const std::string& record, ArchivePreview& preview)
{
    if (record.size() != kArchiveCaseRecordBytes)
        return false;
    preview.caseId = SlotText(record, 0, 11);
    preview.name = SlotText(record, 11, 31);
    preview.sex = SlotText(record, 42, 14);
    preview.age = SlotText(record, 72, 11);
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", ReadUInt16(record, 704), ReadUInt16(record, 706),
                  ReadUInt16(record, 708));
    preview.checkDate = date;
    preview.leads = LeadSystemsText(SlotText(record, 724, 21));
    return true;
}

// "11" gives "Wilson12+Frank", "20" gives "Wilson15", "01" gives "Frank" and "71" gives
// "71+Frank".
std::string LeadSystemsText(const std::string& code)
{
    if (code.size() != 2)
        return code;
    std::string wilson;
    switch (code[0]) {
    case '0':
        break;
    case '1':
        wilson = "Wilson12";
        break;
    case '2':
        wilson = "Wilson15";
        break;
    case '3':
        wilson = "Wilson18";
        break;
    default:
        wilson = code;
        break;
    }
    if (code[1] > '0' && code[1] <= '9')
        return wilson.empty() ? "Frank" : wilson + "+Frank";
    return wilson;
}

std::string SexText(const std::string& code, const std::string& male, const std::string& female)
{
    if (code == "0")
        return male;
    if (code == "1")
        return female;
    if (code == "2")
        return {};
    return code;
}
