/*
 * Pins the on-disk form of the VCG report: a fixed-size record followed by the prompt text. One
 * test encodes a record and checks its bytes field by field, then decodes and re-encodes it.
 * Another checks the scale from counts to millivolts. The last takes one file through save, load
 * and update in sequence, so each step relies on what the step before left on disk.
 */
#include "workstation/modules/vector/VcgParam.h"

#include "workstation/core/LittleEndian.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Assembles the four bytes as little-endian and copies the bits into a float, so the check does
// not depend on the alignment of p.
float F32At(const uint8_t* p, size_t off)
{
    const uint32_t bits = le::GetU32(p, off);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Every field at the offset the readers of vcgrpt.kdx expect.
TEST(VcgParamRecord, FieldsSitAtTheirOffsets)
{
    VCG_PARAM r;
    float* const planes[] = {r.fQrsMax, r.fPMax,       r.fTMax,      r.fQrsMaxAngle, r.fPMaxAngle, r.fTMaxAngle,
                             r.fQrs10,  r.fQrs10Angle, r.fQrs20,     r.fQrs20Angle,  r.fQrs30,     r.fQrs30Angle,
                             r.fQrs40,  r.fQrs40Angle, r.fQrsTAngle, r.fQrsTRatio};
    // The jump from 60 to 164 holds the three rotation tables of 30 bytes each from 72, then two
    // bytes at 162. The last field ends at 272 + 12 = 284.
    const size_t offsets[] = {0, 12, 24, 36, 48, 60, 164, 176, 188, 200, 212, 224, 236, 248, 260, 272};
    // Each slot gets its own value, so swapped fields show up: field 2, plane 1 holds 201.5, which
    // a float stores exactly.
    for (size_t f = 0; f < std::size(planes); ++f)
        for (int p = 0; p < 3; ++p)
            planes[f][p] = static_cast<float>(100 * f + p) + 0.5f;
    std::strcpy(r.szQrsRotation[0], "CW");
    std::strcpy(r.szPRotation[1], "CCW");
    std::strcpy(r.szTRotation[2], "8");

    uint8_t bytes[VCG_PARAM::kSize];
    // The non-zero fill exposes bytes that Encode skips; 162 and 163 must come out as 0.
    std::memset(bytes, 0xEE, sizeof bytes);
    r.Encode(bytes);
    for (size_t f = 0; f < std::size(planes); ++f)
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(F32At(bytes, offsets[f] + 4 * p), static_cast<float>(100 * f + p) + 0.5f) << offsets[f];
    // Each plane's text takes 10 bytes, so plane 1 of the second table starts at 102 + 10.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 72), "CW");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 102 + 10), "CCW");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 132 + 20), "8");
    EXPECT_EQ(bytes[162], 0);
    EXPECT_EQ(bytes[163], 0);

    const VCG_PARAM back = VCG_PARAM::Decode(bytes);
    uint8_t again[VCG_PARAM::kSize];
    back.Encode(again);
    EXPECT_EQ(0, std::memcmp(bytes, again, sizeof bytes));
}

TEST(VcgParamRecord, CountsToMillivolts)
{
    // One count is 0.00225 mV: 444.44 x 0.00225 = 1.
    EXPECT_FLOAT_EQ(CountsToMv(444.44444444444446), 1.0f);
    EXPECT_FLOAT_EQ(CountsToMv(-222.22222222222223), -0.5f);
    EXPECT_FLOAT_EQ(CountsToMv(0), 0.0f);
}

TEST(VcgReportFile, RecordAndPromptRoundTripAndShortFilesAreRefused)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/vcgrpt.kdx";
    VCG_PARAM r;
    r.fQrsMax[1] = 1.25f;
    std::strcpy(r.szQrsRotation[1], "CCW");
    ASSERT_TRUE(SaveVcgReportFile(path, r, "Loop normal"));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 11 characters of the prompt follow the record with no terminator or length.
    EXPECT_EQ(bytes.size(), VCG_PARAM::kSize + 11);
    EXPECT_EQ(bytes.substr(VCG_PARAM::kSize), "Loop normal");

    VCG_PARAM back;
    std::string prompt;
    ASSERT_TRUE(LoadVcgReportFile(path, back, prompt));
    EXPECT_EQ(back.fQrsMax[1], 1.25f);
    EXPECT_STREQ(back.szQrsRotation[1], "CCW");
    EXPECT_EQ(prompt, "Loop normal");

    ASSERT_TRUE(SaveVcgReportFile(path, r));
    EXPECT_TRUE(LoadVcgReportFile(path, back, prompt));
    EXPECT_EQ(prompt, "");

    // A fresh record keeps the prompt behind the old one.
    ASSERT_TRUE(SaveVcgReportFile(path, r, "Loop normal"));
    VCG_PARAM fresh;
    fresh.fTMax[2] = 0.5f;
    ASSERT_TRUE(UpdateVcgReportRecord(path, fresh));
    ASSERT_TRUE(LoadVcgReportFile(path, back, prompt));
    EXPECT_EQ(back.fTMax[2], 0.5f);
    EXPECT_EQ(back.fQrsMax[1], 0.0f);
    EXPECT_EQ(prompt, "Loop normal");

    // 283 bytes is one short of the record. The temporary stream closes at the end of the
    // statement, so the load sees the whole file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(283, '\0');
    prompt = "kept";
    EXPECT_FALSE(LoadVcgReportFile(path, back, prompt));
    EXPECT_EQ(prompt, "kept");
    EXPECT_FALSE(LoadVcgReportFile(folder.Path() + "/none.kdx", back, prompt));

    // A short file or none at all gets the record alone.
    ASSERT_TRUE(UpdateVcgReportRecord(path, fresh));
    EXPECT_EQ(std::filesystem::file_size(path), VCG_PARAM::kSize);
    ASSERT_TRUE(UpdateVcgReportRecord(folder.Path() + "/new.kdx", fresh));
    EXPECT_EQ(std::filesystem::file_size(folder.Path() + "/new.kdx"), VCG_PARAM::kSize);
}

} // namespace
