// Each printer language's job, read back by a decoder that is not ours (or by
// an independent small decoder where Debian has none), gives the page dot for
// dot.
#include "cart/printer/JbigJobWriters.h"
#include "cart/printer/JbigLineEncoder.h"
#include "cart/printer/PageBitmap.h"
#include "cart/printer/Pcl3GuiWriter.h"
#include "cart/printer/Pcl5Writer.h"
#include "support/EcgLikePage.h"
#include "support/TestPages.h"

#include <gtest/gtest.h>

extern "C" {
#include <jbig.h>
#include <jbig85.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <tiffio.h>

namespace {

std::string JobBytes(const std::function<int(std::FILE*)>& writer, int* result = nullptr)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    const int written = writer(file);
    // open_memstream settles buffer and size at a flush or close, so the close must come before
    // they are read. The buffer then belongs to the caller and goes back through free.
    std::fclose(file);
    std::string bytes(buffer, size);
    std::free(buffer);
    if (result)
        *result = written;
    return bytes;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// PackBits as TIFF and PCL define it, written from the format, not from our
// encoder.
bool UnpackBits(const uint8_t* data, size_t size, std::vector<uint8_t>* row)
{
    row->clear();
    size_t i = 0;
    while (i < size) {
        // A count byte of 0 to 127 announces that many plus one literal bytes; -1 to -127 repeats
        // the next byte 1 - count times, so 0x81 (-127) gives 128 copies and 0xAE (-82) gives 83.
        // -128 is skipped and has no data byte.
        const int count = static_cast<int8_t>(data[i++]);
        if (count >= 0) {
            if (i + count + 1 > size)
                return false;
            row->insert(row->end(), data + i, data + i + count + 1);
            i += count + 1;
        } else if (count != -128) {
            if (i >= size)
                return false;
            row->insert(row->end(), static_cast<size_t>(1 - count), data[i++]);
        }
    }
    return true;
}

// The literal is split after \x1B because E is a hex digit: written together, the escape would run
// on and take the E as part of its number.
const std::string kPcl5Header = std::string("\x1B"
                                            "E\x1B%-12345X") +
                                "@PJL SET PAGEPROTECT=AUTO\r\n@PJL SET RESOLUTION=600\r\n@PJL SET DENSITY=5\r\n"
                                "@PJL SET DUPLEX=OFF\r\n@PJL ENTER LANGUAGE=PCL\r\n"
                                "\x1B"
                                "E\x1B&l7H\x1B&l26A\x1B&l8C\x1B&l0E\x1B*t600R\x1B&u600D\x1B&l0L\x1B&l48D"
                                "\x1B&l8E\x1B&l6D\x1B*p0X\x1B&l0S\x1B&l0O\x1B&l1X\x1B*r1A\x1B*b2M";
const std::string kJobEnd = std::string("\x1B"
                                        "E\x1B%-12345X");

// Rows of a PCL raster job: each "ESC *p<y>Y ESC *b<n>W" (PCL 5) or
// "ESC *b0V ESC *b<n>W" (PCL3GUI) and its data, in order.
std::vector<std::string> RasterRows(const std::string& job, size_t start, bool withRowNumbers)
{
    // Walks the job command by command from start, which lies just past the header. The count in
    // each ESC *b<n>W tells where the next command begins, since row data may itself hold the
    // bytes of a command.
    std::vector<std::string> rows;
    size_t at = start;
    int expectedY = 0;
    while (at < job.size()) {
        if (withRowNumbers) {
            if (job.compare(at, 3, "\x1B*p") != 0)
                break;
            const size_t yEnd = job.find('Y', at);
            EXPECT_EQ(std::stoi(job.substr(at + 3, yEnd - at - 3)), expectedY);
            ++expectedY;
            at = yEnd + 1;
        } else {
            if (job.compare(at, 5, "\x1B*b0V") != 0)
                break;
            at += 5;
        }
        if (job.compare(at, 3, "\x1B*b") != 0)
            break;
        const size_t wEnd = job.find('W', at);
        const size_t count = std::stoul(job.substr(at + 3, wEnd - at - 3));
        rows.push_back(job.substr(wEnd + 1, count));
        at = wEnd + 1 + count;
    }
    // The walk stops at the first thing that isn't a row, and what is left must be the job end
    // exactly; a broken row or stray bytes show up here.
    EXPECT_EQ(job.substr(at), kJobEnd);
    return rows;
}

// Mode-10 decoding as the printer does it: seed row all 0 at raster start,
// cached pixel white at every row start.
class Mode10Decoder {
public:
    // Decodes one packed row against the row before it. m_seed is replaced only once the whole row
    // has decoded, so a false return leaves the previous row in place.
    bool DecodeRow(const std::string& data)
    {
        // Starting from a copy of the seed means that skipped pixels and those after the last
        // command keep the value above them; empty data repeats the whole row.
        std::vector<uint32_t> row = m_seed;
        uint32_t cached = 0xFFFFFF;
        size_t at = 0;
        int c = 0;
        auto byte = [&](int* value) {
            if (at >= data.size())
                return false;
            *value = static_cast<uint8_t>(data[at++]);
            return true;
        };
        // Adds count bytes to total up to and including the first one that isn't 255, so an exact
        // 255 is sent as 255, 0.
        auto extension = [&](int* total) {
            int b = 255;
            while (b == 255) {
                if (!byte(&b))
                    return false;
                *total += b;
            }
            return true;
        };
        // A pixel comes in two forms, told apart by its top bit. Set, two bytes hold signed 5-bit
        // changes from the seed pixel for red, green and blue, blue in steps of 2. Clear, three
        // bytes hold the colour without its lowest bit.
        auto pixel = [&](int index, uint32_t* value) {
            int b0, b1, b2;
            if (!byte(&b0) || !byte(&b1))
                return false;
            const uint32_t seed = m_seed[static_cast<size_t>(index)];
            if (b0 & 0x80) {
                const int v = (b0 << 8) | b1;
                // Five-bit two's complement: 15 stays 15, 16 means -16 and 31 means -1.
                auto signed5 = [](int x) { return x & 16 ? x - 32 : x; };
                const int r = static_cast<int>((seed >> 16) & 0xFF) + signed5((v >> 10) & 31);
                const int g = static_cast<int>((seed >> 8) & 0xFF) + signed5((v >> 5) & 31);
                const int b = static_cast<int>(seed & 0xFF) + 2 * signed5(v & 31);
                *value = static_cast<uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
                return true;
            }
            if (!byte(&b2))
                return false;
            // The lowest bit is filled in from the one above it, so 0x7FFFFF gives 0xFFFFFF and 0
            // stays 0, which keeps pure white and black exact.
            const uint32_t v = static_cast<uint32_t>(b0 << 16 | b1 << 8 | b2);
            *value = (v << 1) | (v & 1);
            return true;
        };
        while (at < data.size()) {
            int command;
            byte(&command);
            // The command byte holds, from the top, 1 bit for run or literal, 2 for the source of
            // the first pixel, 2 for the seed pixels to skip and 3 for the length. 0x79 is 0 11 11
            // 001: a literal, cached pixel first, 3 or more skipped, length 2.
            const bool run = command & 0x80;
            const int source = (command >> 5) & 3;
            int seedCount = (command >> 3) & 3;
            if (seedCount == 3 && !extension(&seedCount))
                return false;
            c += seedCount;
            if (c >= kPcl3RasterPixels)
                return false;
            uint32_t first = 0;
            switch (source) {
            case 0:
                if (!pixel(c, &first))
                    return false;
                // The cached pixel changes here alone: first pixels from the other sources and the
                // later pixels of a literal leave it as it was.
                cached = first;
                break;
            case 1:
                if (c == 0)
                    return false;
                first = row[static_cast<size_t>(c - 1)];
                break;
            case 2:
                if (c + 1 >= kPcl3RasterPixels)
                    return false;
                first = m_seed[static_cast<size_t>(c + 1)];
                break;
            default:
                first = cached;
                break;
            }
            if (run) {
                // Length bits 0 to 6 give runs of 2 to 8; 7 gives 9 plus the count bytes that
                // follow, so a run of 9 is sent as 7 and a 0 byte.
                int n = (command & 7) + 2;
                if ((command & 7) == 7 && !extension(&n))
                    return false;
                if (c + n > kPcl3RasterPixels)
                    return false;
                std::fill(row.begin() + c, row.begin() + c + n, first);
                c += n;
                continue;
            }
            // A literal's length bits give 1 to 8 pixels, and 7 also means that a count byte
            // follows the eighth pixel. Further count bytes sit among the pixels: for 300 pixels,
            // 255 comes after 8 of them and 37 after 263.
            int total = (command & 7) + 1;
            bool more = (command & 7) == 7;
            int nextExtension = 8;
            row[static_cast<size_t>(c)] = first;
            for (int k = 1;; ++k) {
                // The count byte has to be read before the end test: at k = 8 total is still 8,
                // and stopping there would leave the byte to be taken for a command.
                if (more && k == nextExtension) {
                    int b;
                    if (!byte(&b))
                        return false;
                    total += b;
                    more = b == 255;
                    nextExtension += 255;
                }
                if (k >= total)
                    break;
                if (c + k >= kPcl3RasterPixels || !pixel(c + k, &row[static_cast<size_t>(c + k)]))
                    return false;
            }
            c += total;
        }
        m_seed = row;
        return true;
    }
    const std::vector<uint32_t>& Row() const { return m_seed; }

private:
    std::vector<uint32_t> m_seed = std::vector<uint32_t>(kPcl3RasterPixels, 0);
};

// Compares a decoded picture with the page, the page's dot x at picture
// column offset + x * scale (each dot scale wide), every other dot white.
void ExpectPictureIsPage(const Pbm& picture, const uint8_t* page, int rows, int offset, int scale)
{
    ASSERT_EQ(picture.height, rows);
    int wrong = 0;
    for (int y = 0; y < rows && wrong < 5; ++y) {
        for (int x = 0; x < picture.width && wrong < 5; ++x) {
            // Dividing a negative distance would round toward zero: with scale 2, one column left
            // of the offset gives -1 / 2 = 0 and would pass for page dot 0. Columns left of the
            // page therefore get -1.
            const int pageX = x - offset >= 0 ? (x - offset) / scale : -1;
            const bool expected = pageX >= 0 && pageX < kPageDots && PageDot(page, pageX, y);
            if (picture.Dot(x, y) != expected) {
                ADD_FAILURE() << "dot " << x << "," << y << " is " << picture.Dot(x, y);
                ++wrong;
            }
        }
    }
}

// JBIG-KIT's whole-image encoder.
JbigChain EncodeJbig(uint8_t* bitmap, unsigned long width, unsigned long height, int order, int options, long l0,
                     int mx, int my)
{
    JbigChain chain;
    jbg_enc_state state;
    unsigned char* planes[1] = {bitmap};
    jbg_enc_init(&state, width, height, 1, planes, AppendToJbigChain, &chain);
    jbg_enc_options(&state, order, options, l0, mx, my);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    return chain;
}

// JBIG-KIT's row encoder with the header's order and options as given.
JbigChain EncodeJbig85(std::vector<uint8_t> bitmap, unsigned long width, unsigned long height, int order, int options,
                       unsigned long l0, int mx)
{
    JbigChain chain;
    jbg85_enc_state state;
    jbg85_enc_init(&state, width, height, AppendToJbigChain, &chain);
    // This encoder is given just the two option bits it acts on; of 0x15C that leaves 0x48. The
    // header it writes then lacks the order and the other options, which are put in below.
    jbg85_enc_options(&state, options & (JBG_LRLTWO | JBG_TPBON), l0, mx);
    const size_t rowBytes = (width + 7) / 8;
    for (unsigned long y = 0; y < height; ++y) {
        uint8_t* row = bitmap.data() + y * rowBytes;
        jbg85_enc_lineout(&state, row, y > 0 ? row - rowBytes : nullptr, y > 1 ? row - 2 * rowBytes : nullptr);
    }
    if (chain.blocks.size() > 0 && chain.blocks[0].size() == 20) {
        // Bytes 18 and 19 of the 20-byte JBIG header hold order and options. Without this the
        // first block would differ from the encoder under test though the coded data agreed; 0x15C
        // is cut to 0x5C.
        chain.blocks[0][18] = static_cast<uint8_t>(order);
        chain.blocks[0][19] = static_cast<uint8_t>(options & 0xFF);
    }
    return chain;
}

bool Installed(const char* program)
{
    // CMake's find_program leaves a value with NOTFOUND in it when it can't find the program, and
    // that would otherwise be run as a command.
    return program[0] != '\0' && std::strstr(program, "NOTFOUND") == nullptr;
}

// The directory is read in no set order, so the result is definite only when a single file has the
// suffix. The size test keeps the subtraction from wrapping on names shorter than the suffix.
std::string FirstFileWithSuffix(const std::string& folder, const std::string& suffix)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return name;
    }
    return {};
}

// The test page is made once per suite and shared by its tests, which only read it; a test that
// needs writable rows copies it. folder is new for each test. JbigLanguages inherits the static
// pointer too, so clearing it after the delete leaves nothing stale between the suites.
class PrinterLanguages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_page = new std::vector<uint8_t>(MakeTestPage());
        WritePagePng(std::string(TEST_OUTPUT_DIR) + "/cart-usbprint-testpage.png", s_page->data());
    }
    static void TearDownTestSuite()
    {
        delete s_page;
        s_page = nullptr;
    }
    const uint8_t* Page() const { return s_page->data(); }
    static std::vector<uint8_t>* s_page;
    TempFolder folder;
};

std::vector<uint8_t>* PrinterLanguages::s_page = nullptr;

TEST(PackBits, PacksRowsAsTheFormatSays)
{
    struct Case {
        std::vector<uint8_t> row;
        std::vector<uint8_t> packed;
    };
    // 595 zero bytes take four runs of 128 and one of 83, ten bytes in all. In 1 2 2 3 even a pair
    // becomes a run, with each neighbour as a literal of one.
    const Case cases[] = {
        {std::vector<uint8_t>(595, 0), Bytes({0x81, 0, 0x81, 0, 0x81, 0, 0x81, 0, 0xAE, 0})},
        {Bytes({1, 2, 2, 3}), Bytes({0, 1, 0xFF, 2, 0, 3})},
        {Bytes({1, 2, 3}), Bytes({2, 1, 2, 3})},
        {Bytes({7}), Bytes({0, 7})},
        {{}, {}},
    };
    // data() of an empty vector may be null, and the last check wants a null row refused, so the
    // empty row borrows a real address.
    const uint8_t none = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> packed;
        EXPECT_EQ(PackBitsRow(c.row.empty() ? &none : c.row.data(), c.row.size(), &packed), 1);
        EXPECT_EQ(packed, c.packed);
    }
    std::vector<uint8_t> packed {1, 2};
    EXPECT_EQ(PackBitsRow(nullptr, 4, &packed), 0);
}

TEST(PackBits, LongLiteralsSplitAt128AndLibTiffReadsThemBack)
{
    std::vector<uint8_t> row(595);
    // Neighbouring bytes differ by 7 or 8, so there are no runs but the three equal bytes set at
    // 300. The 300 bytes before them need at least three literals, as one holds 128 at most.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>(i * 7 + (i / 200));
    row[300] = row[301] = row[302];
    std::vector<uint8_t> packed;
    PackBitsRow(row.data(), row.size(), &packed);

    TempFolder folder;
    const std::string path = folder.File("row.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 595 * 8);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The raw write stores our packed bytes as they are, so the encoded read further down runs
    // libtiff's own decoder over them.
    ASSERT_GE(TIFFWriteRawStrip(tiff, 0, packed.data(), static_cast<tmsize_t>(packed.size())), 0);
    TIFFClose(tiff);

    tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::vector<uint8_t> unpacked(595);
    EXPECT_EQ(TIFFReadEncodedStrip(tiff, 0, unpacked.data(), 595), 595);
    TIFFClose(tiff);
    EXPECT_EQ(unpacked, row);
}

TEST_F(PrinterLanguages, Pcl5JobCarriesEveryRowOfThePage)
{
    int result = -1;
    const std::string job = JobBytes([&](std::FILE* f) { return WritePcl5Job(f, Page(), 1); }, &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(job.compare(0, kPcl5Header.size(), kPcl5Header), 0);
    const std::vector<std::string> rows = RasterRows(job, kPcl5Header.size(), true);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kPageRows));
    int wrong = 0;
    for (int y = 0; y < kPageRows && wrong < 5; ++y) {
        std::vector<uint8_t> row;
        ASSERT_TRUE(UnpackBits(reinterpret_cast<const uint8_t*>(rows[y].data()), rows[y].size(), &row)) << y;
        if (row.size() != kPageRowBytes ||
            std::memcmp(row.data(), Page() + static_cast<size_t>(y) * kPageRowBytes, kPageRowBytes) != 0) {
            ADD_FAILURE() << "row " << y;
            ++wrong;
        }
    }
}

TEST_F(PrinterLanguages, Pcl5BlankRowsAreSentAsTenBytes)
{
    const std::vector<uint8_t> blank(kPageBytes, 0);
    const std::string job = JobBytes([&](std::FILE* f) { return WritePcl5Job(f, blank.data(), 1); });
    // The length 10 is given because the data holds zero bytes, at which a plain C string would
    // end. Row numbers count from 0, so finding this row shows that the job has at least 7014.
    const std::string row = "\x1B*p7013Y\x1B*b10W" + std::string("\x81\0\x81\0\x81\0\x81\0\xAE\0", 10);
    EXPECT_NE(job.find(row), std::string::npos);
}

TEST_F(PrinterLanguages, Pcl5WithoutPageModeHoldsHeaderAndEndOnly)
{
    const std::string job = JobBytes([&](std::FILE* f) { return WritePcl5Job(f, Page(), 0); });
    EXPECT_EQ(job, kPcl5Header + kJobEnd);
}

TEST_F(PrinterLanguages, Pcl3GuiJobDecodesToThePageCentredInTheRaster)
{
    int result = -1;
    const std::string job = JobBytes([&](std::FILE* f) { return WritePcl3GuiJob(f, Page(), 1); }, &result);
    EXPECT_EQ(result, 0);
    const std::string header = JobBytes([](std::FILE* f) {
        WritePcl3GuiHeader(f);
        return 0;
    });
    ASSERT_EQ(job.compare(0, header.size(), header), 0);
    EXPECT_NE(header.find("@PJL ENTER LANGUAGE=PCL3GUI\n\x1B&l7H"), std::string::npos);
    const std::vector<std::string> rows = RasterRows(job, header.size(), false);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kPageRows));
    // One decoder serves all rows in order because each is coded against the one above; after a
    // row that fails, the rest would decode wrongly, hence the ASSERT.
    Mode10Decoder decoder;
    int wrong = 0;
    for (int y = 0; y < kPageRows && wrong < 5; ++y) {
        ASSERT_TRUE(decoder.DecodeRow(rows[y])) << "row " << y;
        for (int x = 0; x < kPcl3RasterPixels; ++x) {
            const int pageX = x - kPageLeftPad;
            const bool black = pageX >= 0 && pageX < kPageDots && PageDot(Page(), pageX, y);
            if (decoder.Row()[static_cast<size_t>(x)] != (black ? 0u : 0xFFFFFFu)) {
                ADD_FAILURE() << "pixel " << x << "," << y;
                if (++wrong >= 5)
                    break;
            }
        }
    }
}

TEST_F(PrinterLanguages, Pcl3GuiSecondJobStartsFromAFreshSeed)
{
    const std::string first = JobBytes([&](std::FILE* f) { return WritePcl3GuiJob(f, Page(), 1); });
    // Had the first job left its last row as the seed, the second would code its first row against
    // that instead of the start seed, and the bytes could differ.
    const std::string second = JobBytes([&](std::FILE* f) { return WritePcl3GuiJob(f, Page(), 1); });
    EXPECT_EQ(first, second);
}

struct Mode10Case {
    const char* name;
    std::vector<uint32_t> seed; // pixels 0.. given, the rest as fill
    uint32_t seedFill;
    std::vector<uint32_t> row;
    uint32_t rowFill;
    std::vector<uint8_t> packed;
};

TEST(Mode10, EncodesTheEdgeCasesAsSpecified)
{
    const uint32_t W = 0xFFFFFF, B = 0;
    // 0xE7 is a run of the cached pixel, white at the row's start, with nothing skipped. Its
    // length is 9 + 19 x 255 + 106 = 4960, the whole raster row.
    std::vector<uint8_t> whiteRun {0xE7};
    whiteRun.insert(whiteRun.end(), 19, 255);
    whiteRun.push_back(106);
    // In the last case 0x79 and its 0 count byte skip three pixels and take the cached white for
    // pixel 3, and the three 0 bytes after them give black for pixel 4. The rest is white like the
    // seed and needs no bytes.
    const Mode10Case cases[] = {
        {"row equal to seed", {}, W, {}, W, {}},
        {"white row on the black start seed", {}, B, {}, W, whiteRun},
        // Pixel 0 black on a white seed: a new pixel of one-pixel literal.
        {"new black literal", {}, W, {B}, W, Bytes({0x00, 0x00, 0x00, 0x00})},
        // After a seed run of exactly 3: the cached white, then a new black.
        {"seed run of three", {B, B, B, B}, W, {B, B, B, W, B}, W, Bytes({0x79, 0x00, 0x00, 0x00, 0x00})},
    };
    for (const Mode10Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mode10State state;
        std::fill(state.seed.begin(), state.seed.end(), c.seedFill);
        std::copy(c.seed.begin(), c.seed.end(), state.seed.begin());
        std::vector<uint32_t> row(kPcl3RasterPixels, c.rowFill);
        std::copy(c.row.begin(), c.row.end(), row.begin());
        const std::vector<uint32_t> original = row;
        std::vector<uint8_t> packed;
        prt_mode10(row, &state, &packed);
        EXPECT_EQ(packed, c.packed);
        EXPECT_EQ(row, original) << "the last pixel is put back";
        EXPECT_EQ(state.seed, original);
    }
}

TEST(Mode10, RandomRowsDecodeBack)
{
    std::mt19937 random(5);
    // State and decoder both live across the rows: each keeps the last row as its seed, and the
    // two must stay in step.
    Mode10State state;
    Mode10Decoder decoder;
    for (int r = 0; r < 300; ++r) {
        std::vector<uint32_t> row(kPcl3RasterPixels);
        // Density 0 makes about half the pixels black; 1 to 4 make about one in 4, 8, 12 or 16
        // black, for longer and longer runs of white.
        const int density = r % 5;
        for (auto& p : row) {
            if (density == 0)
                p = random() % 2 ? 0 : 0xFFFFFF;
            else
                p = random() % (density * 4) == 0 ? 0 : 0xFFFFFF;
        }
        // Every seventh row repeats the seed row, the case that packs to no bytes at all.
        if (r % 7 == 0)
            row = state.seed;
        const std::vector<uint32_t> original = row;
        std::vector<uint8_t> packed;
        prt_mode10(row, &state, &packed);
        ASSERT_TRUE(decoder.DecodeRow(std::string(packed.begin(), packed.end()))) << r;
        ASSERT_EQ(decoder.Row(), original) << r;
    }
}

TEST_F(PrinterLanguages, JbigChainDecodesWithJbgtopbm)
{
    ASSERT_TRUE(Installed(JBGTOPBM_PATH)) << "jbigkit-bin is missing";
    std::vector<uint8_t> bitmap(Page(), Page() + kPageBytes);
    JbigChain chain = EncodeJbig(bitmap.data(), kPageDots, kPageRows, 0, 0x40, 128, 0, 0);
    ASSERT_FALSE(chain.failed);
    ASSERT_GE(chain.blocks.size(), 2u);
    EXPECT_EQ(chain.blocks[0].size(), 20u);
    std::string stream;
    for (const auto& block : chain.blocks) {
        EXPECT_LE(block.size(), 65536u);
        stream.append(block.begin(), block.end());
    }
    ASSERT_TRUE(WriteWholeFile(folder.File("page.jbg"), stream));
    ASSERT_EQ(RunCommand(std::string(JBGTOPBM_PATH) + " " + folder.File("page.jbg") + " " + folder.File("page.pbm")),
              0);
    Pbm picture;
    ASSERT_TRUE(ReadPbm(folder.File("page.pbm"), &picture));
    EXPECT_EQ(picture.width, kPageDots);
    ExpectPictureIsPage(picture, Page(), kPageRows, 0, 1);
}

TEST_F(PrinterLanguages, RowEncoderWritesTheFullEncodersStream)
{
    struct Setting {
        int order, options, mx;
    };
    for (const Setting& setting : {Setting {3, 0x15C, 0}, Setting {3, 0x15C, 16}, Setting {0, 0x40, 0}}) {
        std::vector<uint8_t> bitmap(Page(), Page() + kPageBytes);
        const JbigChain whole =
            EncodeJbig(bitmap.data(), kPageDots, kPageRows, setting.order, setting.options, 128, setting.mx, 0);
        const JbigChain rows = EncodeJbigRows(
            kPageDots, kPageRows, setting.order, setting.options, 128, setting.mx,
            [&](unsigned long y, uint8_t* row) { std::memcpy(row, Page() + y * kPageRowBytes, kPageRowBytes); });
        ASSERT_FALSE(rows.failed);
        // The lists of blocks are compared, not the joined bytes, so the output must also be cut
        // at the same places.
        EXPECT_EQ(rows.blocks, whole.blocks) << "options " << setting.options << " mx " << setting.mx;
    }
}

// A 1-bit bitmap of rows of (width + 7) / 8 bytes for the JBIG encoders.
struct Bitmap {
    const char* name;
    unsigned long width;
    unsigned long height;
    std::vector<uint8_t> bits;
    size_t RowBytes() const { return (width + 7) / 8; }
    void Set(unsigned long x, unsigned long y)
    {
        // The highest bit is the leftmost dot. x must be below width and y below height: an x past
        // the row's bytes would land in the next row.
        bits[y * RowBytes() + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
};

Bitmap BlankBitmap(const char* name, unsigned long width, unsigned long height)
{
    return Bitmap {name, width, height, std::vector<uint8_t>((width + 7) / 8 * height, 0)};
}

// The page's dots each scale dots wide from column offset of a wider bitmap.
Bitmap PageInRows(const char* name, const uint8_t* page, unsigned long width, unsigned long rows, int offset, int scale)
{
    Bitmap bitmap = BlankBitmap(name, width, rows);
    for (unsigned long y = 0; y < rows; ++y)
        for (int x = 0; x < kPageDots; ++x)
            if (PageDot(page, x, static_cast<int>(y)))
                for (int s = 0; s < scale; ++s)
                    bitmap.Set(static_cast<unsigned long>(offset + scale * x + s), y);
    return bitmap;
}

// Every byte random, the bits past the width included (both encoders must
// clear those).
Bitmap NoiseBitmap(const char* name, unsigned long width, unsigned long height, int blackPercent, unsigned seed)
{
    Bitmap bitmap = BlankBitmap(name, width, height);
    std::mt19937 random(seed);
    for (uint8_t& byte : bitmap.bits)
        for (int bit = 0; bit < 8; ++bit)
            if (static_cast<int>(random() % 100) < blackPercent)
                byte |= static_cast<uint8_t>(1u << bit);
    return bitmap;
}

Bitmap ThinLines(const char* name, unsigned long width, unsigned long height)
{
    Bitmap bitmap = BlankBitmap(name, width, height);
    for (unsigned long y = 0; y < height; ++y) {
        bitmap.Set(0, y);
        bitmap.Set(width - 1, y);
        bitmap.Set((y * 3) % width, y);
        bitmap.Set(width / 2 + (y / 40) % 7, y);
        if (y % 50 == 7)
            for (unsigned long x = 0; x < width; ++x)
                bitmap.Set(x, y);
    }
    return bitmap;
}

// Stripes of rows that repeat a random pattern along the row with a period
// that changes from stripe to stripe: the dot one period to the left
// predicts best, so the adaptive pixel follows the period. Every other
// stripe holds scattered single dots, coded with the column the stripe
// before chose.
Bitmap ChangingPeriods(const char* name, unsigned long width, unsigned long height)
{
    Bitmap bitmap = BlankBitmap(name, width, height);
    const unsigned periods[] = {7, 12, 30, 16, 9, 5, 100, 3};
    std::mt19937 random(11);
    for (unsigned long y = 0; y < height; ++y) {
        // 128 rows is also the JBIG stripe of the three printer settings, so there the pattern
        // changes where a new stripe begins. Even stripes take the periods in turn: stripe 0 has
        // 7, stripe 2 has 12, and stripe 16 is back at 7.
        const unsigned long stripe = y / 128;
        if (stripe % 2) {
            if (y % 2)
                for (int i = 0; i < 5; ++i)
                    bitmap.Set(random() % width, y);
            continue;
        }
        const unsigned period = periods[(stripe / 2) % (sizeof periods / sizeof periods[0])];
        // The pattern is drawn anew for every row of the stripe, so the row above doesn't help to
        // predict a dot and the one a period to the left does.
        std::vector<bool> pattern(period);
        for (unsigned i = 0; i < period; ++i)
            pattern[i] = random() % 2;
        for (unsigned long x = 0; x < width; ++x)
            if (pattern[x % period])
                bitmap.Set(x, y);
    }
    return bitmap;
}

struct JbigSetting {
    // order and options go into the header; l0 is the number of rows in a stripe and mx the
    // furthest the adaptive pixel may move, 0 keeping it in place.
    int order, options;
    unsigned long l0;
    int mx;
};
const JbigSetting kZjStreamSetting {3, 0x15C, 128, 0};
const JbigSetting kXqxSetting {3, 0x15C, 128, 16};
const JbigSetting kHbplSetting {0, 0x40, 128, 0};

void ExpectJbigKitsStream(const Bitmap& page, const JbigSetting& setting)
{
    SCOPED_TRACE(std::string(page.name) + ", options " + std::to_string(setting.options) + ", l0 " +
                 std::to_string(setting.l0) + ", mx " + std::to_string(setting.mx));
    const JbigChain reference =
        EncodeJbig85(page.bits, page.width, page.height, setting.order, setting.options, setting.l0, setting.mx);
    const JbigChain ours = EncodeJbigRows(page.width, page.height, setting.order, setting.options, setting.l0,
                                          setting.mx, [&](unsigned long y, uint8_t* row) {
                                              std::memcpy(row, page.bits.data() + y * page.RowBytes(), page.RowBytes());
                                          });
    ASSERT_FALSE(ours.failed);
    ASSERT_EQ(ours.blocks.size(), reference.blocks.size());
    for (size_t i = 0; i < ours.blocks.size(); ++i) {
        const auto& a = ours.blocks[i];
        const auto& b = reference.blocks[i];
        const size_t differs = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
        ASSERT_TRUE(a == b) << "block " << i << " of " << b.size() << " bytes differs at " << differs;
    }
}

TEST(JbigEncoder, WritesJbigKitsStreamForTheEcgPageOfEachPrinter)
{
    const std::vector<uint8_t> ecg = MakeEcgLikePage();
    // ZjStream and XQX double every dot across, so XQX's left pad is doubled too; HBPL keeps one
    // dot per dot. The 7012 rows are fewer than the PCL jobs send.
    ExpectJbigKitsStream(PageInRows("ECG page, ZjStream", ecg.data(), 9600, 7012, 0, 2), kZjStreamSetting);
    ExpectJbigKitsStream(PageInRows("ECG page, XQX", ecg.data(), 9984, 7012, 2 * kPageLeftPad, 2), kXqxSetting);
    ExpectJbigKitsStream(PageInRows("ECG page, HBPL", ecg.data(), 4992, 7012, kPageLeftPad, 1), kHbplSetting);
}

TEST(JbigEncoder, WritesJbigKitsStreamForEveryPageAndSetting)
{
    std::vector<Bitmap> pages;
    pages.push_back(BlankBitmap("white", 4992, 1300));
    // 997 isn't a multiple of 8 and leaves 3 unused bits in each row's last byte; 257 rows are two
    // stripes of 128 and a stripe of one.
    pages.push_back(BlankBitmap("white, odd size", 997, 257));
    Bitmap black = BlankBitmap("black", 1003, 300);
    std::fill(black.bits.begin(), black.bits.end(), 0xFF);
    pages.push_back(black);
    pages.push_back(NoiseBitmap("noise", 333, 140, 50, 1));
    pages.push_back(NoiseBitmap("sparse noise", 2001, 300, 1, 2));
    pages.push_back(ThinLines("thin lines", 1001, 270));
    pages.push_back(ChangingPeriods("changing periods", 1500, 2100));
    pages.push_back(NoiseBitmap("one dot", 1, 1, 50, 3));
    pages.push_back(NoiseBitmap("tiny", 9, 5, 50, 4));
    pages.push_back(NoiseBitmap("narrow", 7, 300, 30, 5));
    // 0x40 picks the two-row template and 0x08 typical prediction, so the last two settings cover
    // neither and both, with stripes of 3 and 5 rows and a wide reach for the adaptive pixel.
    const JbigSetting settings[] = {
        kZjStreamSetting,  kXqxSetting,      kHbplSetting, {0, 0x08, 128, 8}, // three-row template
        {0, 0x00, 3, 127}, {0, 0x48, 5, 40},
    };
    for (const Bitmap& page : pages)
        for (const JbigSetting& setting : settings)
            ExpectJbigKitsStream(page, setting);
}

TEST(JbigEncoder, WritesJbigKitsStreamForRandomSizesAndSettings)
{
    std::mt19937 random(21);
    for (int round = 0; round < 150; ++round) {
        const unsigned long width = 1 + random() % 300;
        const unsigned long height = 1 + random() % 300;
        const int blackPercent = static_cast<int>(random() % 100) * static_cast<int>(random() % 100) / 100;
        Bitmap page = NoiseBitmap("random", width, height, blackPercent, static_cast<unsigned>(round));
        // Some rows repeat the one above, as typical prediction looks for.
        for (unsigned long y = 1; y < height; ++y)
            if (random() % 4 == 0)
                std::memcpy(&page.bits[y * page.RowBytes()], &page.bits[(y - 1) * page.RowBytes()], page.RowBytes());
        // Stripes run from 1 to 140 rows, so one can be taller than the whole page, and mx is 0 in
        // about a third of the rounds, which holds the adaptive pixel still.
        const JbigSetting setting {0, (random() % 2 ? 0x40 : 0) | (random() % 2 ? 0x08 : 0), 1 + random() % 140,
                                   random() % 3 == 0 ? 0 : static_cast<int>(random() % 128)};
        ExpectJbigKitsStream(page, setting);
    }
}

TEST(JbigEncoder, AtMovesAreExercised)
{
    // The changing-period page must make JBIG-KIT move the adaptive pixel,
    // or the comparison above proves nothing about the moves.
    const Bitmap page = ChangingPeriods("changing periods", 1500, 2100);
    const JbigChain reference = EncodeJbig85(page.bits, page.width, page.height, 3, 0x15C, 128, 16);
    std::string stream;
    // Block 0 is the header, whose bytes could look like a marker; joining the rest finds a pair
    // that two blocks split.
    for (size_t i = 1; i < reference.blocks.size(); ++i)
        stream.append(reference.blocks[i].begin(), reference.blocks[i].end());
    int moves = 0;
    // 0xFF 0x06 is JBIG's marker for a move of the adaptive pixel. A 0xFF in the coded data itself
    // is followed by a stuffed 0, so it can't be taken for one.
    for (size_t at = stream.find("\xFF\x06"); at != std::string::npos; at = stream.find("\xFF\x06", at + 2))
        ++moves;
    EXPECT_GE(moves, 2);
}

TEST(JbigEncoder, EmptySizeFails)
{
    const auto none = [](unsigned long, uint8_t*) {};
    EXPECT_TRUE(EncodeJbigRows(0, 10, 0, 0x40, 128, 0, none).failed);
    EXPECT_TRUE(EncodeJbigRows(10, 0, 0, 0x40, 128, 0, none).failed);
}

// A printer language with its job writer, the program that reads the job back and where the page's
// dots must lie in the decoded picture.
struct JbigLanguage {
    const char* name;
    const char* decoder;
    std::function<int(std::FILE*, const uint8_t*)> write;
    // The decoded picture: ZjStream's decoder reads the doubled dots as one
    // pixel of two bits.
    int width;
    int offset; // where the page's first dot lands
    int scale;
};

class JbigLanguages : public PrinterLanguages, public ::testing::WithParamInterface<JbigLanguage> {};

TEST_P(JbigLanguages, IndependentDecoderReadsBackThePage)
{
    const JbigLanguage& language = GetParam();
    ASSERT_TRUE(Installed(language.decoder)) << "printer-driver-foo2zjs is missing";
    int result = -1;
    const std::string job = JobBytes([&](std::FILE* f) { return language.write(f, Page()); }, &result);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(WriteWholeFile(folder.File("job.prn"), job));
    // The decoder runs inside the test's own folder so that the picture files it writes land
    // there, where the search by suffix finds no other test's page.
    const std::string command = "cd " + folder.Path() + " && " + language.decoder + " -d plane < job.prn > decode.txt";
    EXPECT_EQ(RunCommand(command), 0) << ReadWholeFile(folder.File("decode.txt"));
    std::string pbmPath = FirstFileWithSuffix(folder.Path(), ".pbm");
    if (pbmPath.empty())
        pbmPath = FirstFileWithSuffix(folder.Path(), ".pgm");
    ASSERT_FALSE(pbmPath.empty()) << ReadWholeFile(folder.File("decode.txt"));
    Pbm picture;
    ASSERT_TRUE(ReadPbm(pbmPath, &picture));
    EXPECT_EQ(picture.width, language.width);
    ExpectPictureIsPage(picture, Page(), 7012, language.offset, language.scale);
    const std::string report = ReadWholeFile(folder.File("decode.txt"));
    // Leaving off the first letter catches both Error and error in the decoder's report.
    EXPECT_EQ(report.find("rror"), std::string::npos) << report;
}

// XQX doubles the dots, so offset and scale are doubled on its 9984 columns. ZjStream's 9600 dots
// come back as 4800 pixels, which makes its scale 1. The names become part of the test names, so
// they must keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Printers, JbigLanguages,
    ::testing::Values(
        JbigLanguage {"ZjStream", ZJSDECODE_PATH,
                      [](std::FILE* f, const uint8_t* page) { return WriteZjsJob(f, page, 2, 0, 0, 0, 2); }, 4800, 0,
                      1},
        JbigLanguage {"XQX", XQXDECODE_PATH, [](std::FILE* f, const uint8_t* page) { return WriteXqxJob(f, page, 0); },
                      9984, 2 * kPageLeftPad, 2},
        JbigLanguage {"HBPL", HBPLDECODE_PATH, [](std::FILE* f, const uint8_t* page) { return WriteHbplJob(f, page); },
                      4992, kPageLeftPad, 1}),
    [](const ::testing::TestParamInfo<JbigLanguage>& info) { return std::string(info.param.name); });

} // namespace
