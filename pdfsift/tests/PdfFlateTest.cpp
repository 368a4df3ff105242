// Stream compression: ZipPdfStream, UnZipPdfStream and the in-memory pair,
// checked against qpdf's zlib-flate both ways.

#include "pdfsift/CPdfOutputFile.h"
#include "pdfsift/PdfFlate.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/tests/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

namespace pdfsift::test {
namespace {

std::string Sample(size_t size, bool compressible)
{
    std::string data(size, '\0');
    std::mt19937 random(7);
    for (size_t i = 0; i < size; ++i) {
        data[i] = compressible ? "0123456789 lm\n"[(i * 7 + i / 13) % 14] : static_cast<char>(random());
    }
    return data;
}

// Sizes around the 8192-byte work buffer: 16384 makes the third read
// return nothing and finish the stream.
const std::vector<std::pair<size_t, bool>> kSamples = {
    {0, true}, {1, true}, {8191, true}, {8192, false}, {16384, true}, {16385, false}, {200000, true}, {100000, false},
};

TEST(PdfFlate, ZipPdfStreamAgreesWithZlibFlate)
{
    CScratchFolder folder;
    for (const auto& [size, compressible] : kSamples) {
        SCOPED_TRACE(size);
        const std::string data = Sample(size, compressible);
        WriteFile(folder / "in", data);
        ASSERT_EQ(ZipPdfStream((folder / "in").string(), (folder / "z").string()), 0);
        const ToolRun run = RunTool({"zlib-flate", "-uncompress"}, (folder / "z").string());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(run.output == data);
        EXPECT_EQ(ReadFile(folder / "z"), [&] {
            std::vector<unsigned char> packed;
            EXPECT_TRUE(DeflateBuffer(AsBytes(data), packed));
            return std::string(packed.begin(), packed.end());
        }());
    }
}

TEST(PdfFlate, UnZipPdfStreamAgreesWithZlibFlate)
{
    CScratchFolder folder;
    for (const auto& [size, compressible] : kSamples) {
        SCOPED_TRACE(size);
        const std::string data = Sample(size, compressible);
        WriteFile(folder / "plain", data);
        const ToolRun run = RunTool({"zlib-flate", "-compress"}, (folder / "plain").string());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        WriteFile(folder / "z", run.output);
        if (size == 0) {
            // zlib-flate writes nothing at all for empty input: no stream.
            EXPECT_EQ(UnZipPdfStream((folder / "z").string(), (folder / "out").string()), -3);
            EXPECT_EQ(ReadFile(folder / "out"), "");
            continue;
        }
        ASSERT_EQ(UnZipPdfStream((folder / "z").string(), (folder / "out").string()), 0);
        EXPECT_TRUE(ReadFile(folder / "out") == data);

        std::vector<unsigned char> inflated;
        ASSERT_EQ(InflateBuffer(reinterpret_cast<const unsigned char*>(run.output.data()),
                                static_cast<int>(run.output.size()), inflated),
                  0);
        EXPECT_TRUE(std::string(inflated.begin(), inflated.end()) == data);
    }
}

// A damaged stream used to be reported as success; now it is -3, with what
// came before the damage still written.
TEST(PdfFlate, ReportsDamagedAndCutStreams)
{
    CScratchFolder folder;
    const std::string data = Sample(50000, true);
    std::vector<unsigned char> packed;
    ASSERT_TRUE(DeflateBuffer(AsBytes(data), packed));
    const std::string whole(packed.begin(), packed.end());

    std::string corrupt = whole;
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut", whole.substr(0, whole.size() / 2)},
        {"corrupt", corrupt},
        {"not zlib", "%PDF this is no zlib stream"},
        {"empty", ""},
    };
    for (const auto& [why, bytes] : cases) {
        SCOPED_TRACE(why);
        WriteFile(folder / "z", bytes);
        EXPECT_EQ(UnZipPdfStream((folder / "z").string(), (folder / "out").string()), -3);
        if (why == "cut") {
            const std::string out = ReadFile(folder / "out");
            EXPECT_GT(out.size(), 0u);
            EXPECT_TRUE(out == data.substr(0, out.size()));
        }
        std::vector<unsigned char> inflated;
        EXPECT_EQ(InflateBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                inflated),
                  -3);
    }
    // Bytes after the end of the stream are ignored.
    WriteFile(folder / "z", whole + "trailing bytes");
    EXPECT_EQ(UnZipPdfStream((folder / "z").string(), (folder / "out").string()), 0);
    EXPECT_TRUE(ReadFile(folder / "out") == data);
}

// A small stream that inflates hugely stops at the limit.
TEST(PdfFlate, InflationStopsAtItsMemoryLimit)
{
    const std::vector<unsigned char> zeros(4 * 1024 * 1024, 0);
    std::vector<unsigned char> packed;
    ASSERT_TRUE(DeflateBuffer(zeros, packed));
    ASSERT_LT(packed.size(), 10000u);
    std::vector<unsigned char> out;
    EXPECT_EQ(InflateBuffer(packed.data(), static_cast<int>(packed.size()), out, 1024 * 1024), -4);
    EXPECT_LE(out.size(), 1024u * 1024u);
    out.clear();
    EXPECT_EQ(InflateBuffer(packed.data(), static_cast<int>(packed.size()), out), 0);
    EXPECT_EQ(out, zeros);
}

// A 2 MB stream once decompressed to 2 GiB on disk and reported success.
TEST(PdfFlate, UnZipRefusesOutputPastItsCapsAndLeavesNoPart)
{
    CScratchFolder folder;
    const std::string in = (folder / "z").string();
    const std::string out = (folder / "out").string();
    auto packedFile = [&](const std::string& data) {
        std::vector<unsigned char> packed;
        EXPECT_TRUE(DeflateBuffer(AsBytes(data), packed));
        WriteFile(in, std::string(packed.begin(), packed.end()));
    };
    auto filesInFolder = [&] {
        return std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator());
    };

    // Zeros pack about 1000 to 1: allowed up to the first MiB, refused past
    // it, with the old output left as it was and no temporary file.
    packedFile(std::string(kRatioFreeBytes, '\0'));
    EXPECT_EQ(UnZipPdfStream(in, out), 0);
    EXPECT_EQ(ReadFile(out).size(), kRatioFreeBytes);
    WriteFile(out, "old");
    packedFile(std::string(4 * kRatioFreeBytes, '\0'));
    EXPECT_EQ(UnZipPdfStream(in, out), -4);
    EXPECT_EQ(ReadFile(out), "old");
    EXPECT_EQ(filesInFolder(), 2);

    // Data that packs less than 100 to 1 passes the ratio beyond the first
    // MiB.
    const std::string mixed = Sample(3 * kRatioFreeBytes, false) + std::string(kRatioFreeBytes, 'x');
    packedFile(mixed);
    EXPECT_EQ(UnZipPdfStream(in, out), 0);
    EXPECT_TRUE(ReadFile(out) == mixed);

    // The total cap, at a size a test can afford: the limit itself passes,
    // one byte past it is refused.
    const std::string data = Sample(200000, false);
    packedFile(data);
    EXPECT_EQ(UnZipPdfStreamWithin(in, out, data.size()), 0);
    WriteFile(out, "old");
    EXPECT_EQ(UnZipPdfStreamWithin(in, out, data.size() - 1), -4);
    EXPECT_EQ(ReadFile(out), "old");
    std::filesystem::remove(out);
    EXPECT_EQ(UnZipPdfStreamWithin(in, out, data.size() - 1), -4);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PdfFlate, FileErrorsHaveTheirOwnResults)
{
    CScratchFolder folder;
    WriteFile(folder / "in", Sample(40000, false));
    const std::string in = (folder / "in").string();
    const std::string out = (folder / "out").string();

    // Input that cannot be opened: -1, and no output made.
    EXPECT_EQ(ZipPdfStream((folder / "missing").string(), out), -1);
    EXPECT_EQ(UnZipPdfStream((folder / "missing").string(), out), -1);
    EXPECT_EQ(ZipPdfStream(folder.Path().string(), out), -1);
    EXPECT_FALSE(std::filesystem::exists(out));

    // Output that cannot be made: 1; a full disk: 2; the old output stays.
    EXPECT_EQ(ZipPdfStream(in, (folder / "no" / "out").string()), 1);
    WriteFile(out, "old");
    CPdfOutputFile::InjectFailureForTest(ENOSPC, 100);
    EXPECT_EQ(ZipPdfStream(in, out), 2);
    CPdfOutputFile::InjectFailureForTest(EIO, 100);
    EXPECT_EQ(ZipPdfStream(in, out), 1);
    CPdfOutputFile::InjectFailureForTest(0, 0);
    EXPECT_EQ(ReadFile(out), "old");
}

} // namespace
} // namespace pdfsift::test
