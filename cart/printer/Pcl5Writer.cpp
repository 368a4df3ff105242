/*
 * Builds a print job as one stream of PJL text, PCL escape commands and packed raster rows.
 * WritePcl5Job sends the header, then for mode 1 packs each row into one reused buffer and sends
 * it with its position and byte count, and closes with the same bytes that opened the job.
 */
#include "cart/printer/Pcl5Writer.h"

#include "cart/printer/PageBitmap.h"

#include <cstring>

namespace {

// A byte array and not a string: sizeof then counts no closing zero, and "\x1BE" would be read as
// one hex escape.
const uint8_t kResetAndUel[] = {0x1B, 'E', 0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'};

void WriteEscapes(std::FILE* file, std::initializer_list<const char*> commands)
{
    for (const char* command : commands)
        std::fprintf(file, "\x1B%s", command);
}

} // namespace

int PackBitsRow(const uint8_t* row, size_t length, std::vector<uint8_t>* packed)
{
    packed->clear();
    if (!row)
        return 0;
    size_t i = 0;
    while (i < length) {
        if (i + 1 == length) {
            packed->push_back(0);
            packed->push_back(row[i]);
            ++i;
        } else if (row[i + 1] == row[i]) {
            size_t run = 2;
            while (i + run < length && run < 128 && row[i + run] == row[i])
                ++run;
            // A run is stored as 1 - run, then the byte: 5 5 5 7 8 packs to FE 05 01 07 08. The
            // limit of 128 gives 0x81, so 0x80 is never written.
            packed->push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
            packed->push_back(row[i]);
            i += run;
        } else {
            // The literal stops before a pair of equal bytes, so that the pair starts a run.
            size_t literal = 1;
            while (literal < 128 && i + literal < length &&
                   !(i + literal + 1 < length && row[i + literal] == row[i + literal + 1]))
                ++literal;
            packed->push_back(static_cast<uint8_t>(literal - 1));
            packed->insert(packed->end(), row + i, row + i + literal);
            i += literal;
        }
    }
    return 1;
}

void WritePcl5Header(std::FILE* file)
{
    std::fwrite(kResetAndUel, 1, sizeof kResetAndUel, file);
    std::fputs("@PJL SET PAGEPROTECT=AUTO\r\n"
               "@PJL SET RESOLUTION=600\r\n"
               "@PJL SET DENSITY=5\r\n"
               "@PJL SET DUPLEX=OFF\r\n"
               "@PJL ENTER LANGUAGE=PCL\r\n",
               file);
    WriteEscapes(file, {"E", "&l7H", "&l26A", "&l8C", "&l0E", "*t600R", "&u600D", "&l0L", "&l48D", "&l8E", "&l6D",
                        "*p0X", "&l0S", "&l0O", "&l1X", "*r1A", "*b2M"});
}

int WritePcl5Job(std::FILE* file, const uint8_t* page, int mode)
{
    if (!file)
        return -1;
    WritePcl5Header(file);
    if (mode == 1 && page) {
        std::vector<uint8_t> packed;
        // Only a starting capacity; the vector may still grow.
        packed.reserve(kPageRowBytes + kPageRowBytes / 128 + 2);
        for (int y = 0; y < kPageRows; ++y) {
            PackBitsRow(page + static_cast<size_t>(y) * kPageRowBytes, kPageRowBytes, &packed);
            // The count must equal the bytes that follow, or the printer takes raster data for
            // commands.
            std::fprintf(file, "\x1B*p%dY\x1B*b%zuW", y, packed.size());
            std::fwrite(packed.data(), 1, packed.size(), file);
        }
    }
    std::fwrite(kResetAndUel, 1, sizeof kResetAndUel, file);
    // Write errors stay set in the stream, so this one check covers all writes above. The file
    // stays open for the caller.
    return std::fflush(file) == 0 && !std::ferror(file) ? 0 : -1;
}
