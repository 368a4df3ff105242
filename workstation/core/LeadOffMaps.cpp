/*
 * Turns packed electrode words into one flag per lead and rewrites recorded files from the cart's
 * bit order to the workstation's. ReadLeadOffFile converts the words unless DetectLeadOffLayout
 * finds a matching workstation record, and stores the new record before the new words.
 * MapLeadOffWord and ConvertLeadOffWord share EveryElectrodeOff, so for one lead count a cart word
 * gives the same flags before and after conversion.
 */
#include "workstation/core/LeadOffMaps.h"

#include "platform/AtomicFile.h"
#include "workstation/core/LittleEndian.h"

#include <bit>
#include <cstdio>

namespace {

constexpr const char* kLayoutRecordSuffix = ".layout";
constexpr const char* kWorkstationTag = "workstation";
constexpr const char* kCartTag = "cart";

bool Bit(uint32_t word, int bit)
{
    return ((word >> bit) & 1U) != 0;
}

void SetRange(LeadFlags& flags, int first, int last)
{
    for (int lead = first; lead <= last; ++lead)
        flags[lead] = 1;
}

// "Every electrode off": all chest electrodes of the case and at least two
// of the three limb electrodes (the cart layout's reading of a cable pulled
// out of the cart).
bool EveryElectrodeOff(int chestOff, uint32_t limbBits, int leadCount)
{
    // 12 leads need 6 chest bits and 18 leads need 12; a lead count of 0 asks for -6 and so never
    // matches.
    return chestOff == leadCount - 6 && std::popcount(limbBits & 0x7U) >= 2;
}

// FNV-1a over the file's bytes: enough to tell whether a file still holds
// what the conversion wrote.
uint64_t ContentHash(const std::string& bytes)
{
    // Both constants are part of the stored records: with others, earlier records would stop
    // matching and ReadLeadOffFile would convert finished files a second time.
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string LayoutRecord(const std::string& bytes, LeadOffLayout layout = LeadOffLayout::Workstation)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s %zu %016llx\n",
                  layout == LeadOffLayout::Workstation ? kWorkstationTag : kCartTag, bytes.size(),
                  static_cast<unsigned long long>(ContentHash(bytes)));
    return line;
}

} // namespace

LeadOffLayout LeadOffLayoutForModel(const std::string& deviceModel)
{
    return deviceModel == kCartLayoutModel ? LeadOffLayout::Cart : LeadOffLayout::Workstation;
}

int LeadCountFromSampleFasion(const std::string& sampleFasion)
{
    if (sampleFasion.empty())
        return 0;
    switch (sampleFasion[0]) {
    case '1':
        return 12;
    case '2':
        return 15;
    case '3':
        return 18;
    default:
        return 0;
    }
}

void MapLeadOffWord(uint16_t word, LeadOffLayout layout, int leadCount, LeadFlags& flags)
{
    flags.fill(0);
    if (layout == LeadOffLayout::Cart) {
        int chestOff = 0;
        // Chest flags come first because their count feeds the every-electrode rule, before a limb
        // bit overwrites them.
        for (int lead = 6; lead < kLeadFlagCount; ++lead) {
            flags[lead] = Bit(word, lead - 3) ? 1 : 0;
            chestOff += flags[lead];
        }
        const bool everyOff = EveryElectrodeOff(chestOff, word, leadCount);
        if (Bit(word, 2) || everyOff)
            SetRange(flags, everyOff ? 0 : 1, kLeadFlagCount - 1);
        else if (Bit(word, 0))
            SetRange(flags, 0, kLeadFlagCount - 1);
        else if (Bit(word, 1)) {
            // Lead II lies between RA and LL, so it survives a loose LA: the whole range is set,
            // then index 1 is cleared.
            SetRange(flags, 0, kLeadFlagCount - 1);
            flags[1] = 0;
        }
        return;
    }
    if (Bit(word, 8) || Bit(word, 9)) {
        SetRange(flags, Bit(word, 9) ? 0 : 1, kLeadFlagCount - 1);
    } else if (Bit(word, 0)) {
        SetRange(flags, 0, kLeadFlagCount - 1);
    } else if (Bit(word, 1)) {
        SetRange(flags, 0, kLeadFlagCount - 1);
        flags[1] = 0;
    } else {
        for (int lead = 6; lead <= 11; ++lead)
            flags[lead] = Bit(word, lead - 4) ? 1 : 0;
        // Bits 8 and 9 interrupt the chest bits, so the offset is 2 here instead of 4: lead 12 is
        // bit 10.
        for (int lead = 12; lead <= 17; ++lead)
            flags[lead] = Bit(word, lead - 2) ? 1 : 0;
    }
}

void MapLeadOffBits(uint16_t word, LeadFlags& flags)
{
    flags.fill(0);
    flags[0] = Bit(word, 0) ? 1 : 0;
    flags[1] = Bit(word, 1) ? 1 : 0;
    if (flags[0] && flags[1])
        SetRange(flags, 2, 5);
    // Overload words have no such gap: leads 6 to 17 take bits 2 to 13, so lead 12 is bit 8.
    for (int lead = 6; lead < kLeadFlagCount; ++lead)
        flags[lead] = Bit(word, lead - 4) ? 1 : 0;
}

uint16_t ConvertLeadOffWord(uint16_t cartWord, int leadCount)
{
    if (cartWord == 0)
        return 0;
    const uint32_t w = cartWord;
    // With 12 leads, 0x01FB becomes 0x0003 | 0x00FC | 0x0200 = 0x02FF: two limb bits and six chest
    // bits also set bit 9.
    uint32_t out = (w & 0x3U) | (Bit(w, 2) ? 0x100U : 0U);
    out |= ((w >> 3) & 0x3FU) << 2;  // old 3..8 -> new 2..7
    out |= ((w >> 9) & 0x3FU) << 10; // old 9..14 -> new 10..15
    const int chestOff = std::popcount(w & 0x7FF8U);
    if (EveryElectrodeOff(chestOff, w, leadCount))
        out |= 0x200U;
    return static_cast<uint16_t>(out);
}

LeadOffLayout DetectLeadOffLayout(const std::string& path, const std::string& bytes, LeadOffLayout fallback)
{
    std::string record;
    if (ReadWholeFile(path + kLayoutRecordSuffix, record) != FileReadResult::Ok)
        return fallback;
    if (record == LayoutRecord(bytes, LeadOffLayout::Workstation))
        return LeadOffLayout::Workstation;
    if (record == LayoutRecord(bytes, LeadOffLayout::Cart))
        return LeadOffLayout::Cart;
    return fallback;
}

bool RecordLeadOffLayout(const std::string& path, LeadOffLayout layout)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileReadResult::Ok)
        return false;
    return WriteFileAtomically(path + kLayoutRecordSuffix, LayoutRecord(bytes, layout));
}

int ReadLeadOffFile(const std::string& path, const std::string& sampleFasion)
{
    const int leadCount = LeadCountFromSampleFasion(sampleFasion);
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileReadResult::Ok)
        return 0;
    // Without a matching record the file is taken for cart layout, so the record is what keeps
    // converted words from being converted again.
    if (DetectLeadOffLayout(path, bytes, LeadOffLayout::Cart) == LeadOffLayout::Workstation)
        return 1;
    std::string converted = bytes;
    auto* data = reinterpret_cast<uint8_t*>(converted.data());
    // Of 5 bytes, the words at offsets 0 and 2 are converted and byte 4 stays.
    for (size_t off = 0; off + 2 <= converted.size(); off += 2)
        le::PutU16(data, off, ConvertLeadOffWord(le::GetU16(data, off), leadCount));
    // Record first, words second (rule 3 of the header).
    if (!WriteFileAtomically(path + kLayoutRecordSuffix, LayoutRecord(converted)))
        return 0;
    // Words equal in both layouts, such as 0x0001, need no rewrite; the record alone then marks
    // the file.
    if (converted != bytes && !WriteFileAtomically(path, converted))
        return 0;
    return 1;
}
