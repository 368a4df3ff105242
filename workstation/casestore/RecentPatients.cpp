/*
 * Keeps patient data in a file of equal-sized binary blocks, the newest last. Storing packs a case
 * into a block, filters the old blocks by age and by patient, appends the new one and replaces the
 * file as a whole. Loading picks a block counted from the end and unpacks it through the same
 * field table that packed it. Nothing is cached in memory: each call reads the file again.
 */
#include "workstation/casestore/RecentPatients.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/TextEncoding.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/core/LittleEndian.h"

#include <sys/stat.h>

namespace {

constexpr const char* kCacheFile = "CacheInfo.sys";
// The cache never grows past this; a bigger file is not ours.
constexpr size_t kCacheReadLimit = 64 * 1024 * 1024;

// One text field of a block: the member of CASE_INFO, its first byte, and its size in bytes
// including the closing zero.
struct TextField {
    std::string CASE_INFO::*field;
    size_t offset;
    size_t room;
};

// The fields lie end to end and leave two 16-byte gaps for the times: 38 + 8 = 46 starts the
// birthday and 476 + 32 = 508 the check time. The last field ends at 827 + 101 = 928, the record
// size. Moving an entry makes existing files unreadable and also breaks the offsets written out in
// Rewrite.
const TextField kTextFields[] = {
    {&CASE_INFO::CaseName, 0, 31},
    {&CASE_INFO::CaseSex, 31, 7},
    {&CASE_INFO::CasePace, 38, 8},
    {&CASE_INFO::CaseAge, 62, 8},
    {&CASE_INFO::CaseHeight, 70, 8},
    {&CASE_INFO::CaseWeight, 78, 8},
    {&CASE_INFO::Office, 86, 21},
    {&CASE_INFO::CaseDoorID, 107, 21},
    {&CASE_INFO::CaseBedID, 128, 11},
    {&CASE_INFO::CaseHistoryID, 139, 21},
    {&CASE_INFO::CaseInHospitalID, 160, 21},
    {&CASE_INFO::CaseIDCard, 181, 21},
    {&CASE_INFO::CaseInsureID, 202, 21},
    {&CASE_INFO::CaseTel, 223, 31},
    {&CASE_INFO::CaseAddress, 254, 201},
    {&CASE_INFO::PhysicianName, 455, 21},
    {&CASE_INFO::PhysicianTel, 476, 32},
    {&CASE_INFO::Custom1, 524, 101},
    {&CASE_INFO::Custom2, 625, 101},
    {&CASE_INFO::Custom3, 726, 101},
    {&CASE_INFO::Custom4, 827, 101},
};
constexpr size_t kBirthdayOffset = 46;
constexpr size_t kCheckTimeOffset = 508;

// Writes eight 16-bit values with the day of the week between month and day. GetTime must read
// them in this same order.
void PutTime(uint8_t* block, size_t offset, const SYSTEMTIME& time)
{
    const uint16_t values[8] = {time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
                                time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
    for (int i = 0; i < 8; ++i)
        le::PutU16(block, offset + 2 * i, values[i]);
}

SYSTEMTIME GetTime(const uint8_t* block, size_t offset)
{
    SYSTEMTIME time {};
    time.wYear = le::GetU16(block, offset);
    time.wMonth = le::GetU16(block, offset + 2);
    time.wDayOfWeek = le::GetU16(block, offset + 4);
    time.wDay = le::GetU16(block, offset + 6);
    time.wHour = le::GetU16(block, offset + 8);
    time.wMinute = le::GetU16(block, offset + 10);
    time.wSecond = le::GetU16(block, offset + 12);
    time.wMilliseconds = le::GetU16(block, offset + 14);
    return time;
}

// Stops at the first zero or at the end of the room, so a field filled to its last byte does not
// run into the next one.
std::string GetText(const uint8_t* block, size_t offset, size_t room)
{
    size_t length = 0;
    while (length < room && block[offset + length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(block + offset), length);
}

int64_t SecondsOf(const SYSTEMTIME& time)
{
    return DayNumber(time.wYear, time.wMonth, time.wDay) * 86400 + time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
}

// Reads the cache; a missing file is made empty. Result: false on an error.
bool ReadCache(std::string& data)
{
    const std::string path = CCacheInfo::CachePath();
    // A missing file counts as an empty cache and is created at once, so failing to create it is
    // an error too. ReadRecord does not come through here and creates nothing.
    switch (ReadWholeFile(path, data, nullptr, kCacheReadLimit)) {
    case FileReadResult::Ok:
        return true;
    case FileReadResult::Missing:
        data.clear();
        return WriteFileAtomically(path, "", nullptr, 0600);
    default:
        return false;
    }
}

} // namespace

std::string CCacheInfo::CachePath()
{
    return ProgramPath(kCacheFile);
}

CCacheInfo::Record CCacheInfo::Pack(const CASE_INFO& record)
{
    Record block(kRecordSize, 0);
    for (const TextField& text : kTextFields) {
        // One byte less than the room is used. As the block starts out zeroed, the text keeps its
        // closing zero: a name holds at most 30 bytes of its 31.
        const std::string value = TruncateUtf8(record.*text.field, text.room - 1);
        std::copy(value.begin(), value.end(), block.begin() + text.offset);
    }
    PutTime(block.data(), kBirthdayOffset, record.CaseBirthday);
    PutTime(block.data(), kCheckTimeOffset, record.CheckTime);
    return block;
}

void CCacheInfo::StoreCase(const CASE_INFO* record, int days)
{
    SYSTEMTIME now;
    GetLocalTime(now);
    StoreCase(record, days, now);
}

void CCacheInfo::StoreCase(const CASE_INFO* record, int days, const SYSTEMTIME& now)
{
    if (record) {
        const Record block = Pack(*record);
        Rewrite(&block, days, now);
    } else {
        Rewrite(nullptr, days, now);
    }
}

bool CCacheInfo::Rewrite(const Record* record, int days, const SYSTEMTIME& now)
{
    std::string old;
    // An unreadable cache ends the rewrite before anything is written; going on would replace it
    // with the new record alone.
    if (!ReadCache(old))
        return false;
    const int64_t nowSeconds = SecondsOf(now);
    const int64_t limit = static_cast<int64_t>(days) * 86400;
    std::string kept;
    // Only whole blocks are taken; a shorter rest at the end of the file is not copied and so
    // disappears.
    for (size_t at = 0; at + kRecordSize <= old.size(); at += kRecordSize) {
        const auto* block = reinterpret_cast<const uint8_t*>(old.data() + at);
        const SYSTEMTIME checkTime = GetTime(block, kCheckTimeOffset);
        // A record without a usable time cannot be aged; it goes alone.
        if (!IsValidSystemTime(checkTime))
            continue;
        // With 7 days the limit is 604800 seconds: a record exactly that old goes, one a second
        // younger stays. A check time after `now` gives a negative age and stays for any limit
        // from zero up.
        if (nowSeconds - SecondsOf(checkTime) >= limit)
            continue;
        // A block of another size is neither compared nor appended, since it would shift the start
        // of whatever is stored after it.
        if (record && record->size() == kRecordSize) {
            const uint8_t* fresh = record->data();
            auto same = [&](size_t offset, size_t room) {
                return GetText(block, offset, room) == GetText(fresh, offset, room);
            };
            // The same patient means equal name, history number, door and sex. Both sides are
            // compared in packed form, so a text cut to its room still matches. The old block is
            // left out and the new one goes to the end, which makes this patient the newest.
            if (same(0, 31) && same(139, 21) && same(107, 21) && same(31, 7))
                continue;
        }
        kept.append(old, at, kRecordSize);
    }
    if (record && record->size() == kRecordSize)
        kept.append(reinterpret_cast<const char*>(record->data()), kRecordSize);
    if (!WriteFileAtomically(CachePath(), kept, nullptr, 0600))
        return false;
    // An older cache may have been made readable by others.
    ::chmod(CachePath().c_str(), 0600);
    return true;
}

int CCacheInfo::ReadNames(std::vector<std::string>& names)
{
    names.clear();
    std::string data;
    if (!ReadCache(data))
        return 0;
    for (size_t at = 0; at + kRecordSize <= data.size(); at += kRecordSize)
        names.push_back(GetText(reinterpret_cast<const uint8_t*>(data.data() + at), 0, kRecordSize));
    return static_cast<int>(names.size());
}

bool CCacheInfo::ReadRecord(int k, Record& block)
{
    if (k < 0)
        return false;
    std::string data;
    if (ReadWholeFile(CachePath(), data, nullptr, kCacheReadLimit) != FileReadResult::Ok)
        return false;
    const size_t count = data.size() / kRecordSize;
    if (count == 0)
        return false;
    // With 5 records, k = 0 gives index 4, k = 4 gives index 0, and k = 9 also gives 0.
    const size_t index = static_cast<size_t>(k) >= count ? 0 : count - 1 - static_cast<size_t>(k);
    block.assign(data.begin() + index * kRecordSize, data.begin() + (index + 1) * kRecordSize);
    return true;
}

bool CCacheInfo::LoadCase(int k, CASE_INFO& record)
{
    SYSTEMTIME now;
    GetLocalTime(now);
    return LoadCase(k, record, now);
}

bool CCacheInfo::LoadCase(int k, CASE_INFO& record, const SYSTEMTIME& now)
{
    Record block;
    if (!ReadRecord(k, block))
        return false;
    // The case is first changed here, after the block was read, so a failed load leaves it as it
    // was.
    for (const TextField& text : kTextFields)
        record.*text.field = GetText(block.data(), text.offset, text.room);
    // The stored texts are turned into codes only after the loop has put them into the record.
    record.CaseSex = SexCodeFromText(record.CaseSex);
    record.CasePace = PaceCodeFromText(record.CasePace);
    record.CaseBirthday = GetTime(block.data(), kBirthdayOffset);
    // The stored age only tells whether one was given; without it no age is worked out, even when
    // a birthday is stored.
    if (record.CaseAge.empty()) {
        record.CaseAgeDay.clear();
        return true;
    }
    int years = 0;
    int days = 0;
    if (ComputeAge(record.CaseBirthday, now, years, days)) {
        record.CaseAge = std::to_string(years);
        record.CaseAgeDay = std::to_string(days);
    } else {
        // Without a computable age the stored years stay, but days belonging to no known birthday
        // are cleared.
        record.CaseAgeDay.clear();
    }
    return true;
}
