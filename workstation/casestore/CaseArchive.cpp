/*
 * Keeps named items in one file behind a fixed directory, and turns a case into a fixed-size
 * record and back. AddItem and ExtractItem both go through ReadDirectory, which refuses a damaged
 * directory before an item is touched. AddItem writes the item's bytes first and the directory
 * last. Reads and writes of the archive give their own offsets, so no call depends on a file
 * position. PackCaseRecord and UnpackCaseRecord share one table of fields.
 */
#include "workstation/casestore/CaseArchive.h"

#include "platform/TextEncoding.h"
#include "workstation/core/LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
using namespace le;

// pread may return less than asked, so it repeats until `count` bytes are there. The end of the
// file before that is a failure; an interrupting signal is not.
bool ReadAt(int fd, void* buffer, size_t count, int64_t offset)
{
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t n = pread(fd, p, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool WriteAt(int fd, const void* buffer, size_t count, int64_t offset)
{
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t n = pwrite(fd, p, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure; going on could loop without end.
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

int64_t FileSize(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// 32 bytes of name, 4 of offset and 4 of length; the header is 8 + 24 * 40 = 968 bytes.
constexpr size_t kEntryBytes = 40;
constexpr size_t kChunk = 64 * 1024;

} // namespace

CCaseBackup::~CCaseBackup()
{
    Close();
}

bool CCaseBackup::Open(const std::string& path, int existing)
{
    Close();
    // An existing archive keeps its bytes; a new one starts empty. O_NOFOLLOW makes open fail on a
    // symbolic link at the path's end.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (existing ? 0 : (O_CREAT | O_TRUNC));
    m_fd = ::open(path.c_str(), flags, 0600);
    if (m_fd < 0)
        return false;
    // Checked on the open descriptor, so the answer is about the very file that was opened.
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    return true;
}

void CCaseBackup::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Close may run again from Open or the destructor; with -1 that closes nothing.
    m_fd = -1;
}

bool CCaseBackup::ReadDirectory(Entry* entries, int& count, bool forAppend)
{
    count = 0;
    const int64_t size = FileSize(m_fd);
    if (size < 0)
        return false;
    if (size < kBackupHeaderBytes)
        return forAppend; // no archive yet: an empty one to append to
    uint8_t header[kBackupHeaderBytes];
    if (!ReadAt(m_fd, header, sizeof header, 0))
        return false;
    // Read as signed, a count of 2147483648 or more turns negative and is refused.
    const int32_t headerSize = static_cast<int32_t>(GetU32(header, 0));
    const int32_t itemCount = static_cast<int32_t>(GetU32(header, 4));
    if (headerSize != kBackupHeaderBytes || itemCount < 0 || itemCount > kBackupMaxItems)
        return false;
    // Where the next item has to start: 968 for the first, and 1068 after a first item of 100
    // bytes. Gaps and overlaps fail this check.
    int64_t expected = kBackupHeaderBytes;
    for (int i = 0; i < itemCount; ++i) {
        const uint8_t* entry = header + 8 + kEntryBytes * i;
        const void* end = std::memchr(entry, 0, kBackupNameBytes);
        if (!end)
            return false;
        // Widened to 64 bits, so that offset + length cannot overflow.
        const int64_t offset = static_cast<int32_t>(GetU32(entry, 32));
        const int64_t length = static_cast<int32_t>(GetU32(entry, 36));
        if (offset != expected || length < 0 || offset + length > size)
            return false;
        entries[i].name.assign(reinterpret_cast<const char*>(entry), static_cast<const uint8_t*>(end) - entry);
        // Two items of one name: which one a reader takes is no choice to
        // leave to the directory's order.
        for (int k = 0; k < i; ++k)
            if (EqualsIgnoreAsciiCase(entries[k].name, entries[i].name))
                return false;
        entries[i].offset = offset;
        entries[i].length = length;
        expected = offset + length;
    }
    // Set last: after a failure `count` is still 0, though `entries` may be partly filled.
    count = itemCount;
    return true;
}

bool CCaseBackup::AddItem(const tgBAKITEM& item)
{
    if (m_fd < 0 || !item.name || !item.data)
        return false;
    Entry entries[kBackupMaxItems];
    int count = 0;
    if (!ReadDirectory(entries, count, true) || count >= kBackupMaxItems)
        return false;
    // 31 bytes leave room for the ending zero. The cut name is compared, so two long names alike
    // in those bytes clash.
    const std::string name = std::string(item.name).substr(0, kBackupNameBytes - 1);
    for (int i = 0; i < count; ++i)
        if (EqualsIgnoreAsciiCase(entries[i].name, name))
            return false;
    // Right after the last item, as ReadDirectory demands. The old directory stays until the bytes
    // are written, so a failure up to then leaves earlier items readable.
    const int64_t offset = count == 0 ? kBackupHeaderBytes : entries[count - 1].offset + entries[count - 1].length;
    int64_t length = 0;
    if (item.kind == 1) {
        if (item.length < 0 || !WriteAt(m_fd, item.data, static_cast<size_t>(item.length), offset))
            return false;
        length = item.length;
    } else if (item.kind == 2) {
        const int source = ::open(static_cast<const char*>(item.data), O_RDONLY | O_CLOEXEC);
        if (source < 0)
            return false;
        std::vector<uint8_t> buffer(kChunk);
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(source, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // Offsets and lengths are read back as signed 32-bit numbers, so a file's bytes must
            // end by 2147483647.
            if (offset + length + n > INT32_MAX ||
                !WriteAt(m_fd, buffer.data(), static_cast<size_t>(n), offset + length)) {
                ok = false;
                break;
            }
            length += n;
        }
        ::close(source);
        if (!ok)
            return false;
    } else {
        return false;
    }
    // Starts as zeros, so that names of at most 31 bytes are terminated and unused entries are
    // empty.
    uint8_t header[kBackupHeaderBytes] = {};
    PutU32(header, 0, kBackupHeaderBytes);
    PutU32(header, 4, static_cast<uint32_t>(count + 1));
    entries[count].name = name;
    entries[count].offset = offset;
    entries[count].length = length;
    for (int i = 0; i <= count; ++i) {
        uint8_t* entry = header + 8 + kEntryBytes * i;
        std::memcpy(entry, entries[i].name.data(), entries[i].name.size());
        PutU32(entry, 32, static_cast<uint32_t>(entries[i].offset));
        PutU32(entry, 36, static_cast<uint32_t>(entries[i].length));
    }
    if (!WriteAt(m_fd, header, sizeof header, 0))
        return false;
    // Cut whatever an earlier, longer archive left beyond the new end.
    return ftruncate(m_fd, offset + length) == 0;
}

bool CCaseBackup::ExtractItem(tgBAKITEM& item)
{
    if (m_fd < 0 || !item.name || !item.data)
        return false;
    Entry entries[kBackupMaxItems];
    int count = 0;
    if (!ReadDirectory(entries, count, false))
        return false;
    const Entry* found = nullptr;
    for (int i = 0; i < count && !found; ++i)
        if (EqualsIgnoreAsciiCase(entries[i].name, item.name))
            found = &entries[i];
    if (!found)
        return false;
    if (item.kind == 1) {
        // On entry item.length is the room of the block, afterwards the bytes copied.
        if (found->length > item.length || !ReadAt(m_fd, item.data, static_cast<size_t>(found->length), found->offset))
            return false;
        item.length = static_cast<int32_t>(found->length);
        return true;
    }
    if (item.kind != 2)
        return false;
    const int target =
        ::open(static_cast<const char*>(item.data), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (target < 0)
        return false;
    std::vector<uint8_t> buffer(kChunk);
    int64_t done = 0;
    bool ok = true;
    while (ok && done < found->length) {
        // An item of 150000 bytes goes in pieces of 65536, 65536 and 18928.
        const size_t n = static_cast<size_t>(std::min<int64_t>(kChunk, found->length - done));
        ok = ReadAt(m_fd, buffer.data(), n, found->offset + done) && WriteAt(target, buffer.data(), n, done);
        done += static_cast<int64_t>(n);
    }
    // Closed even after a failed copy. A write error may show only at close, so its result counts
    // too.
    ok = ::close(target) == 0 && ok;
    if (ok)
        item.length = static_cast<int32_t>(found->length);
    return ok;
}

namespace {
using namespace le;

// One text of the record: its place in bytes and its room, ending zero included.
struct TextField {
    std::string CASE_INFO::*member;
    int offset;
    int room;
};

// The texts leave room for the other fields: CaseSex ends at 42 + 14 = 56, where the birthday's 16
// bytes start, and CaseAge follows at 72. PhysicianFax ends at 704, then come the check time and,
// at 720, the deleted mark; SampleFasion starts at 724.
const TextField kTextFields[] = {
    {&CASE_INFO::CaseID, 0, 11},          {&CASE_INFO::CaseName, 11, 31},          {&CASE_INFO::CaseSex, 42, 14},
    {&CASE_INFO::CaseAge, 72, 11},        {&CASE_INFO::CaseHeight, 83, 11},        {&CASE_INFO::CaseWeight, 94, 11},
    {&CASE_INFO::Office, 105, 21},        {&CASE_INFO::CaseDoorID, 126, 21},       {&CASE_INFO::CaseBedID, 147, 11},
    {&CASE_INFO::CaseHistoryID, 158, 21}, {&CASE_INFO::CaseInHospitalID, 179, 21}, {&CASE_INFO::CaseIDCard, 200, 21},
    {&CASE_INFO::CasePace, 221, 11},      {&CASE_INFO::CaseInsureID, 232, 21},     {&CASE_INFO::CaseTel, 253, 31},
    {&CASE_INFO::CaseFax, 284, 31},       {&CASE_INFO::CaseAddress, 315, 201},     {&CASE_INFO::CaseEmail, 516, 51},
    {&CASE_INFO::HospitalName, 567, 51},  {&CASE_INFO::PhysicianName, 618, 21},    {&CASE_INFO::PhysicianTel, 639, 31},
    {&CASE_INFO::PhysicianFax, 670, 34},  {&CASE_INFO::SampleFasion, 724, 21},     {&CASE_INFO::CaseRemark, 745, 256},
    {&CASE_INFO::Custom1, 1001, 102},     {&CASE_INFO::Custom2, 1103, 102},        {&CASE_INFO::Custom3, 1205, 102},
    {&CASE_INFO::Custom4, 1307, 102},
};

constexpr int kBirthdayOffset = 56;
constexpr int kCheckTimeOffset = 704;
constexpr int kDeletedOffset = 720;

// Six 16-bit numbers, then four zero bytes: 16 bytes in all. Milliseconds and the day of the week
// are not kept.
void PutTime(uint8_t* block, int offset, const SYSTEMTIME& time)
{
    const uint16_t values[] = {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
    for (int i = 0; i < 6; ++i)
        PutU16(block, offset + 2 * i, values[i]);
    PutU32(block, offset + 12, 0);
}

SYSTEMTIME GetTime(const uint8_t* block, int offset)
{
    SYSTEMTIME time;
    time.wYear = GetU16(block, offset);
    time.wMonth = GetU16(block, offset + 2);
    time.wDay = GetU16(block, offset + 4);
    time.wHour = GetU16(block, offset + 6);
    time.wMinute = GetU16(block, offset + 8);
    time.wSecond = GetU16(block, offset + 10);
    time.wMilliseconds = 0;
    time.wDayOfWeek = 0;
    return time;
}

} // namespace

void PackCaseRecord(const CASE_INFO& record, uint8_t* block)
{
    // Zeros end each text and fill the gaps.
    std::memset(block, 0, kBackupCaseBytes);
    for (const TextField& field : kTextFields) {
        // CaseID has room 11, so at most 10 bytes are copied and the last stays zero.
        const std::string text = TruncateUtf8(record.*field.member, static_cast<size_t>(field.room - 1));
        std::memcpy(block + field.offset, text.data(), text.size());
    }
    PutTime(block, kBirthdayOffset, record.CaseBirthday);
    PutTime(block, kCheckTimeOffset, record.CheckTime);
    PutU32(block, kDeletedOffset, record.CaseBeDelete ? 1 : 0);
}

bool UnpackCaseRecord(const uint8_t* block, CASE_INFO& record)
{
    // Filled as a copy, so a damaged record leaves the caller's case as it was; members the record
    // does not hold keep their values.
    CASE_INFO result = record;
    for (const TextField& field : kTextFields) {
        const void* end = std::memchr(block + field.offset, 0, static_cast<size_t>(field.room));
        if (!end)
            return false;
        (result.*field.member)
            .assign(reinterpret_cast<const char*>(block + field.offset),
                    static_cast<const uint8_t*>(end) - (block + field.offset));
    }
    result.CaseBirthday = GetTime(block, kBirthdayOffset);
    result.CheckTime = GetTime(block, kCheckTimeOffset);
    result.CaseBeDelete = GetU32(block, kDeletedOffset) != 0 ? 1 : 0;
    record = result;
    return true;
}
