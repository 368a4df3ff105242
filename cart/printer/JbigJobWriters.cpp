/*
 * Turns a page bitmap into a complete print job in one of three printer languages, with binary
 * records between PJL text. A job writer opens the PJL part, hands EncodeJbigRows a callback that
 * lays page rows into wider encoder rows, and gets back a JbigChain. That chain is built through
 * AppendToJbigChain: block 0 is the 20-byte header, the later blocks are data. ChainUsable must
 * accept it before the writer reads sizes from the header and sends the page. The job is closed
 * even when encoding fails, and Finish then reports the failure.
 */
#include "cart/printer/JbigJobWriters.h"

#include "cart/printer/JbigLineEncoder.h"

#include "cart/base/CartLog.h"
#include "cart/printer/PageBitmap.h"

#include <array>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/utsname.h>

namespace {

// The row callbacks read page rows 0 to 7011 without a bound check, so the bitmap must hold at
// least this many rows of kPageRowBytes.
constexpr int kJbigRows = 7012;
// Order 3: interleaved, SMID.
constexpr int kInterleavedOrder = 3;
// Delay AT, two-line template, TPDON, TPBON, DPON.
constexpr int kZjsXqxOptions = 0x15C;
// Two-line template.
constexpr int kHbplOptions = 0x40;
constexpr size_t kBlockSize = 65536;
// PJL's Universal Exit Language sequence, which brings the printer back to PJL from whatever
// language it is in.
const char kUel[] = "\x1B%-12345X";

// Checks the chain as the printers need it. Results: true when usable.
bool ChainUsable(const JbigChain& chain)
{
    // The failed flag counts even when blocks exist, because an allocation can fail after part of
    // the data was stored.
    if (chain.failed || chain.blocks.empty()) {
        std::puts("There is no JBIG!");
        return false;
    }
    if (chain.blocks.size() < 2) {
        std::puts("There is no or wrong JBIG header!");
        return false;
    }
    // The writers read header offsets 4 and 8 and announce fixed record sizes that include these
    // 20 bytes.
    if (chain.blocks[0].size() != 20) {
        std::puts("wrong BIH length");
        return false;
    }
    return true;
}

// Reads a big-endian number; offset + 3 must lie inside bytes. The bytes 00 00 1B 64 give 7012.
// The casts come before the shifts so that a high top byte does not shift into the sign of an int.
uint32_t Be32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint32_t>(bytes[offset]) << 24 | static_cast<uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// Shifting the bytes out makes the order independent of the host. Write errors are not looked at
// here; they stay set on the stream until Finish asks for them.
void PutBe32(std::FILE* file, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    std::fwrite(bytes, 1, 4, file);
}

void PutBe16(std::FILE* file, uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    std::fwrite(bytes, 1, 2, file);
}

// Fills four bytes of a record in memory, lowest first: 7012 becomes 64 1B 00 00. It works
// bytewise, so at needs no alignment.
void PutLe32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each dot of a page row becomes two dots (a bit pair).
const std::array<uint16_t, 256>& DoublingTable()
{
    // Built once, on the first call, and shared by all later rows.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t {};
        for (int v = 0; v < 256; ++v) {
            uint16_t doubled = 0;
            for (int bit = 0; bit < 8; ++bit) {
                // Dot 0 is the leftmost, at 0x80, and maps to the top pair. For v = 0x81, bit 0
                // gives 0xC000 and bit 7 gives 0x0003, so the entry is 0xC003.
                if (v & (0x80 >> bit))
                    doubled |= static_cast<uint16_t>(0xC000u >> (2 * bit));
            }
            t[static_cast<size_t>(v)] = doubled;
        }
        return t;
    }();
    return table;
}

// Row y of the page with each dot doubled, the first page dot at byte
// offset firstByte of row.
void DoubledRow(const uint8_t* page, unsigned long y, size_t firstByte, uint8_t* row)
{
    const auto& table = DoublingTable();
    const uint8_t* source = page + static_cast<size_t>(y) * kPageRowBytes;
    uint8_t* target = row + firstByte;
    for (size_t b = 0; b < kPageRowBytes; ++b) {
        // White bytes are skipped, not written, so the row must arrive zeroed; EncodeJbigRows
        // clears it before each call.
        if (!source[b])
            continue;
        const uint16_t doubled = table[source[b]];
        // The high half goes first to keep the left dots on the left, whatever the host's byte
        // order.
        target[2 * b] = static_cast<uint8_t>(doubled >> 8);
        target[2 * b + 1] = static_cast<uint8_t>(doubled);
    }
}

// magic must have at least four characters; exactly four are written, without a terminator.
void WriteZjsXqxPjlStart(std::FILE* file, const char* magic)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::fputs(kUel, file);
    std::fputs("@PJL JOB\n", file);
    std::fputs("@PJL SET JAMRECOVERY=OFF\n", file);
    std::fprintf(file, "@PJL SET DENSITY=%d\n", 3);
    std::fprintf(file, "@PJL SET ECONOMODE=%s\n", "OFF");
    std::fputs("@PJL SET RET=MEDIUM\n"
               "@PJL INFO STATUS\n"
               "@PJL USTATUS DEVICE = ON\n"
               "@PJL USTATUS JOB = ON\n"
               "@PJL USTATUS PAGE = ON\n"
               "@PJL USTATUS TIMED = 30\n",
               file);
    std::fprintf(file, "@PJL SET JOBATTR=\"JobAttr4=%s\"", stamp);
    // The attribute line ends in a zero byte instead of a newline. It needs its own call because
    // fputs stops at a zero.
    std::fputc(0, file);
    std::fputs(kUel, file);
    std::fwrite(magic, 1, 4, file);
}

void WriteZjsXqxPjlEnd(std::FILE* file)
{
    std::fputs(kUel, file);
    std::fputs("@PJL EOJ\n", file);
    std::fputs(kUel, file);
}

// Flushing first brings out errors that buffering held back, and ferror still remembers any
// earlier failed write. The file stays open for the caller.
int Finish(std::FILE* file, bool encoded)
{
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    return written && encoded ? 0 : -1;
}

// Writes a 16-byte chunk head. size counts the head itself plus all that follows, so a chunk with
// two items has itemBytes 24 and size 40.
void ZjsChunk(std::FILE* file, uint32_t size, uint32_t type, uint32_t items, uint16_t itemBytes)
{
    PutBe32(file, size);
    PutBe32(file, type);
    PutBe32(file, items);
    PutBe16(file, itemBytes);
    PutBe16(file, 0x5A5A);
}

// An item takes 12 bytes including its own length field: 4 + 2 + 1 + 1 + 4.
void ZjsItem(std::FILE* file, uint16_t id, uint32_t value)
{
    PutBe32(file, 12);
    PutBe16(file, id);
    std::fputc(1, file);
    std::fputc(0, file);
    PutBe32(file, value);
}

// The meaning of count depends on the record: the number of items for types 1, 3 and 5, the number
// of data bytes for type 7.
void XqxRecord(std::FILE* file, uint32_t type, uint32_t count)
{
    PutBe32(file, type);
    PutBe32(file, count);
}

// Takes 12 bytes: the id, the value's length of 4, and the value.
void XqxItem(std::FILE* file, uint32_t id, uint32_t value)
{
    PutBe32(file, id);
    PutBe32(file, 4);
    PutBe32(file, value);
}

} // namespace

// The first call must bring the header alone; later calls may bring data of any length, which is
// cut at block borders. 70000 bytes give blocks of 65536 and 4464, and the next call first fills
// up the second.
void AppendToJbigChain(unsigned char* start, size_t length, void* context)
{
    auto* chain = static_cast<JbigChain*>(context);
    if (chain->failed)
        return;
    try {
        if (chain->blocks.empty()) {
            if (length != 20) {
                std::puts("First chunk must be BIH and 20 bytes long");
                chain->failed = true;
                return;
            }
            chain->blocks.emplace_back(start, start + length);
            return;
        }
        while (length > 0) {
            // With only the header present a new block is opened, so data never lands in block 0.
            if (chain->blocks.size() == 1 || chain->blocks.back().size() == kBlockSize) {
                chain->blocks.emplace_back();
                chain->blocks.back().reserve(kBlockSize);
            }
            std::vector<uint8_t>& block = chain->blocks.back();
            const size_t take = std::min(length, kBlockSize - block.size());
            block.insert(block.end(), start, start + take);
            start += take;
            length -= take;
        }
    } catch (const std::bad_alloc&) {
        std::puts("Can't allocate space for compressed data");
        chain->failed = true;
    }
}

int WriteZjsJob(std::FILE* file, const uint8_t* page, int model, int p1, int p2, int p3, int resolutionFactor)
{
    if (!file)
        return -1;
    // Refused before the first byte is written, so the file stays untouched.
    if (model != 2 || p1 != 0 || p2 != 0 || p3 != 0 || resolutionFactor != 2) {
        CART_LOG("unsupported ZjStream parameters %d %d %d %d %d\n", model, p1, p2, p3, resolutionFactor);
        return -1;
    }
    WriteZjsXqxPjlStart(file, "JZJZ");
    ZjsChunk(file, 40, 0, 2, 24);
    ZjsItem(file, 1, 0);
    ZjsItem(file, 2, 1);
    bool encoded = false;
    if (page) {
        constexpr size_t kRowBytes = 1200;
        {
            std::printf("bpl16=%d\n", static_cast<int>(kRowBytes));
            // Rows are 9600 dots wide in stripes of 128 rows. The 0 before the callback is the
            // adaptive pixel's reach and keeps that pixel at its default place.
            JbigChain chain = EncodeJbigRows(kRowBytes * 8, kJbigRows, kInterleavedOrder, kZjsXqxOptions, 128, 0,
                                             [page](unsigned long y, uint8_t* row) { DoubledRow(page, y, 0, row); });
            if (ChainUsable(chain)) {
                const std::vector<uint8_t>& bih = chain.blocks[0];
                const uint32_t yd = Be32At(bih, 8);
                // The three numbers belong together: 13 items of 12 bytes are 156, and the 16-byte
                // head makes 172. Adding an item changes all three.
                ZjsChunk(file, 172, 2, 13, 156);
                const std::pair<uint16_t, uint32_t> items[] = {
                    {17, 9520u / 2}, {18, yd}, {16, 2}, {12, 9520}, {13, yd}, {7, 1}, {8, 600},
                    {9, 600},        {22, 1},  {5, 7},  {4, 1},     {3, 1},   {6, 1}};
                for (const auto& item : items)
                    ZjsItem(file, item.first, item.second);
                // 36 is the 16-byte head plus the 20-byte JBIG header.
                ZjsChunk(file, 36, 4, 0, 0);
                std::fwrite(bih.data(), 1, bih.size(), file);
                for (size_t i = 1; i < chain.blocks.size(); ++i) {
                    const std::vector<uint8_t>& block = chain.blocks[i];
                    const bool lastBlock = i + 1 == chain.blocks.size() || chain.blocks[i + 1].empty();
                    if (!lastBlock) {
                        ZjsChunk(file, static_cast<uint32_t>(16 + block.size()), 5, 0, 0);
                        std::fwrite(block.data(), 1, block.size(), file);
                        continue;
                    }
                    // The last block is rounded up to a multiple of 4 and followed by 16 more zero
                    // bytes. For 4465 bytes that is 16 + 4468 + 16 = 4500, so the loop below
                    // writes 19 zeros.
                    const uint32_t announced = static_cast<uint32_t>(16 + ((block.size() + 3) / 4 * 4) + 16);
                    ZjsChunk(file, announced, 5, 0, 0);
                    std::fwrite(block.data(), 1, block.size(), file);
                    for (size_t pad = 16 + block.size(); pad < announced; ++pad)
                        std::fputc(0, file);
                    break;
                }
                ZjsChunk(file, 16, 6, 0, 0);
                ZjsChunk(file, 16, 3, 0, 0);
                encoded = true;
            }
        }
    }
    // Written with or without a page, so that the job opened above is always closed.
    ZjsChunk(file, 16, 1, 0, 0);
    WriteZjsXqxPjlEnd(file);
    return Finish(file, encoded || !page);
}

int WriteXqxJob(std::FILE* file, const uint8_t* page, int mode)
{
    if (!file)
        return -1;
    WriteZjsXqxPjlStart(file, ",XQX");
    XqxRecord(file, 1, 7);
    // The list must hold the seven items announced above. The first item's value is the byte
    // length of the whole list, itself and the closing item included: 7 * 12 = 84.
    const std::pair<uint32_t, uint32_t> documentItems[] = {{0x80000000, 84},        {0x10000005, 1}, {0x10000001, 0},
                                                           {0x10000002, 0},         {0x10000000, 0}, {0x10000003, 1},
                                                           {0x80000001, 0xDEADBEEF}};
    for (const auto& item : documentItems)
        XqxItem(file, item.first, item.second);
    std::printf("start_dos    ");
    // Mode 2 and a null page both count as success without a page.
    bool encoded = mode == 2 || !page;
    if (mode != 2 && page) {
        constexpr size_t kRowBytes = 1248;
        std::puts("aaaaaaaaaaaaaaaaaaaaaaa");
        // The left pad is doubled along with the dots before it is turned into bytes. The 16 lets
        // the encoder move its adaptive pixel up to 16 columns to the left.
        const JbigChain chain =
            EncodeJbigRows(kRowBytes * 8, kJbigRows, kInterleavedOrder, kZjsXqxOptions, 128, 16,
                           [page](unsigned long y, uint8_t* row) { DoubledRow(page, y, kPageLeftPad * 2 / 8, row); });
        std::puts("xxxxxxxxxxxxxxxx");
        if (ChainUsable(chain)) {
            const std::vector<uint8_t>& bih = chain.blocks[0];
            const uint32_t xd = Be32At(bih, 4);
            const uint32_t yd = Be32At(bih, 8);
            XqxRecord(file, 3, 15);
            // Fifteen items, as announced, and 15 * 12 = 180 in the first.
            const std::pair<uint32_t, uint32_t> pageItems[] = {
                {0x80000000, 180},  {0x20000005, 1},   {0x20000006, 7},  {0x20000000, 1},  {0x20000007, 1},
                {0x20000008, 600},  {0x20000009, 600}, {0x2000000D, xd}, {0x2000000E, yd}, {0x2000000A, 2},
                {0x2000000F, 4960}, {0x20000010, yd},  {0x20000011, 0},  {0x20000001, 9},  {0x80000001, 0xDEADBEEF}};
            for (const auto& item : pageItems)
                XqxItem(file, item.first, item.second);
            for (size_t i = 1; i < chain.blocks.size(); ++i) {
                const std::vector<uint8_t>& block = chain.blocks[i];
                XqxRecord(file, 5, 4);
                // The JBIG header travels with the first data block only. Its item takes 8 + 20
                // bytes, so the list is 3 * 12 + 28 = 64 bytes long; the other blocks have 4 * 12
                // = 48.
                if (i == 1) {
                    XqxItem(file, 0x80000000, 64);
                    XqxItem(file, 0x40000000, 0);
                    // Written by hand because XqxItem can carry only a four-byte value.
                    PutBe32(file, 0x40000002);
                    PutBe32(file, 20);
                    std::fwrite(bih.data(), 1, bih.size(), file);
                } else {
                    XqxItem(file, 0x80000000, 48);
                    XqxItem(file, 0x40000000, 0);
                    XqxItem(file, 0x40000003, 1);
                }
                XqxItem(file, 0x80000001, 0xDEADBEEF);
                // The count is the exact data length; unlike the last ZjStream block, nothing is
                // padded.
                XqxRecord(file, 7, static_cast<uint32_t>(block.size()));
                std::fwrite(block.data(), 1, block.size(), file);
                XqxRecord(file, 6, 0);
            }
            XqxRecord(file, 4, 0);
            encoded = true;
        }
    }
    XqxRecord(file, 2, 0);
    WriteZjsXqxPjlEnd(file);
    return Finish(file, encoded);
}

int WriteHbplJob(std::FILE* file, const uint8_t* page)
{
    if (!file)
        return -1;
    utsname node {};
    // Without a host name the job still goes out, with an empty HOST field.
    if (uname(&node) != 0)
        node.nodename[0] = '\0';
    std::fputs(kUel, file);
    std::fputs("@PJL JOB NAME=PRINTER\r\n", file);
    std::fprintf(file, "@PJL JOBATTR=\"HOST:%s\"\r\n", node.nodename);
    std::fprintf(file, "@PJL SET JOBATTR=\"USER:%s\"\r\n", "");
    std::fprintf(file, "@PJL SET JOBATTR=\"DOCU:%s\"\r\n", "");
    std::fprintf(file, "@PJL SET JOBATTR=\"OWNR:%s\"\r\n", "");
    std::fputs("@PJL SET DUPLEX=OFF\r\n@PJL SET IWAMANUALDUP=OFF\r\n@PJL SET MEDIASOURCE=0\r\n", file);
    std::fprintf(file, "@PJL SET RENDERMODE=%s\r\n", "GRAYSCALE");
    std::fputs("@PJL SET RESOLUTION=600\r\n", file);
    std::fprintf(file, "@PJL SET BITSPERPIXEL=%d\r\n", 1);
    std::fprintf(file, "@PJL SET COPIES=%d\r\n", 1);
    std::fputs("@PJL ENTER LANGUAGE=HBPL\r\n", file);
    // The bytes not listed are zero, and the record is sent at its full 64 bytes.
    uint8_t job[64] = {0x1B, 0x4A, 0x50, 0x3C, 0x01, 0x00, 0x00, 0x01};
    std::fwrite(job, 1, sizeof job, file);
    bool encoded = !page;
    if (page) {
        constexpr size_t kRowBytes = 624;
        {
            // The page's first dot lands kPageLeftPad dots into the row.
            constexpr size_t kByteShift = kPageLeftPad / 8;
            constexpr int kBitShift = kPageLeftPad % 8;
            const JbigChain chain = EncodeJbigRows(
                kRowBytes * 8, kJbigRows, 0, kHbplOptions, 128, 0, [page](unsigned long y, uint8_t* row) {
                    const uint8_t* source = page + y * kPageRowBytes;
                    uint8_t* target = row + kByteShift;
                    for (size_t b = 0; b < kPageRowBytes; ++b) {
                        // A source byte spreads over two target bytes, so both are merged with OR
                        // to keep the neighbour's dots. With a shift of 4, 0xFF would give 0x0F
                        // and 0xF0; with a shift of 0 the second line adds nothing. The row needs
                        // room for kByteShift + kPageRowBytes + 1 bytes.
                        target[b] |= static_cast<uint8_t>(source[b] >> kBitShift);
                        target[b + 1] |= static_cast<uint8_t>(source[b] << (8 - kBitShift));
                    }
                });
            if (ChainUsable(chain)) {
                const uint8_t documentRecord[8] = {0x1B, 0x44, 0x4D, 0x04, 0, 0, 0, 0};
                std::fwrite(documentRecord, 1, sizeof documentRecord, file);
                const uint32_t xd = Be32At(chain.blocks[0], 4);
                const uint32_t yd = Be32At(chain.blocks[0], 8);
                // Includes the header block, since the loop further down sends block 0 along with
                // the data.
                uint32_t total = 0;
                for (const auto& block : chain.blocks)
                    total += static_cast<uint32_t>(block.size());
                uint8_t record[64] = {0x1B, 0x50, 0x53, 0x3C};
                PutLe32(record + 4, xd);
                PutLe32(record + 8, yd);
                // The size of the uncompressed bitmap in bytes: 4992 * 7012 / 8 = 4375488. The
                // product before the division still fits 32 bits.
                PutLe32(record + 12, xd * yd / 8);
                PutLe32(record + 16, total);
                record[20] = 1;
                record[21] = 1;
                // Low byte first, these two make 0x0258, which is 600.
                record[24] = 0x58;
                record[25] = 0x02;
                // The same total as at offset 16; the two must stay equal.
                PutLe32(record + 38, total);
                std::fwrite(record, 1, sizeof record, file);
                for (const auto& block : chain.blocks)
                    std::fwrite(block.data(), 1, block.size(), file);
                uint8_t pageEnd[64] = {0x1B, 0x50, 0x45, 0x3C};
                std::fwrite(pageEnd, 1, sizeof pageEnd, file);
                encoded = true;
            }
        }
    }
    std::fputs(kUel, file);
    std::fputs("@PJL EOJ\r\n", file);
    return Finish(file, encoded);
}
