// The live painter against reference pictures: a fixture ring drawn for a
// while in every display format and lead count, and the Frank view. Without
// label texts (fonts differ between machines). A missing reference is
// written when CORVELLA_UPDATE_REFERENCES is set, for review.
#include "workstation/acquisition/CDrawWave.h"

#include <wx/image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The painter's area in pixels. Changing either number changes the size of each picture, so none
// of the stored references would match any more.
constexpr int kWidth = 480;
constexpr int kHeight = 360;

// Each lead a different smooth wave with a sharp spike once a second.
std::vector<int16_t> FixtureRing(int channels, bool frank)
{
    // Frames lie one after another with their channels side by side, so channel 2 of frame 10 in a
    // 12-channel ring sits at index 10 * 12 + 2 = 122.
    std::vector<int16_t> ring(static_cast<size_t>(CDrawWave::kRingFrames * channels));
    for (int f = 0; f < CDrawWave::kRingFrames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // The c % 4 gives four different frequencies, and the + c shifts the phase, so
            // channels 0 and 4 share a frequency but still differ. A painter that swapped two
            // leads would therefore change the picture.
            double v = 150.0 * std::sin(2 * M_PI * (f / 1000.0) * (1 + c % 4) + c);
            // A triangle over frames 200 to 209 of each 1000: it adds 0 at 200, the full 900 at
            // 205 and 180 at 209.
            if (f % 1000 >= 200 && f % 1000 < 210)
                v += 900.0 * (1 - std::abs(f % 1000 - 205) / 5.0);
            ring[static_cast<size_t>(f * channels + c)] = static_cast<int16_t>((frank ? 0 : 2048) + v);
        }
    }
    return ring;
}

wxImage Draw(int channels, int format)
{
    CDrawWave draw;
    PainterSettings settings;
    draw.Create(0, 0, kWidth, kHeight, settings);
    if (channels == 3)
        draw.DrawFrankBackground();
    else
        draw.DrawWilsonBackground(format, channels);
    const auto ring = FixtureRing(channels, channels == 3);
    std::vector<int> marks(CDrawWave::kRingFrames, 0);
    for (int f = 600; f < 620; ++f)
        marks[static_cast<size_t>(f)] = 1;
    // 300 steps of ten frames each. The last but one argument turns true from n = 1510 on, and the
    // last one is true at 500, 1500 and 2500 only, so a single picture covers both values of each.
    for (int64_t n = 10; n <= 3000; n += 10)
        draw.DrawStep(ring.data(), channels, n, marks.data(), format, n > 1500, n % 1000 == 500);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    uint64_t version = 0;
    draw.CopyScreen(pixels, w, h, version);
    wxImage image(w, h, false);
    unsigned char* rgb = image.GetData();
    // Unpacks red, green and blue from bits 16 to 23, 8 to 15 and 0 to 7; 0x00FF8000 becomes 255,
    // 128, 0. The image holds w * h * 3 bytes, so the painter must deliver no more than w * h
    // pixels.
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(pixels[i]);
    }
    return image;
}

TEST(PainterReference, EveryFormatAndLeadCountMatchesItsPicture)
{
    const fs::path data = fs::path(TEST_DATA_DIR);
    const bool update = std::getenv("CORVELLA_UPDATE_REFERENCES") != nullptr;
    struct Case {
        int channels;
        int formats;
    } cases[] = {{12, 13}, {15, 10}, {18, 13}, {3, 1}};
    int compared = 0;
    for (const Case& c : cases) {
        for (int format = 0; format < c.formats; ++format) {
            const std::string name = "painter-" + std::to_string(c.channels) + "-" + std::to_string(format) + ".png";
            const wxImage image = Draw(c.channels, format);
            const fs::path reference = data / name;
            if (!fs::exists(reference)) {
                // An existing reference is never overwritten here. A missing one fails the test
                // even when it has just been written, so only a later run can pass, by comparing
                // against it.
                if (update)
                    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(reference.string()), wxBITMAP_TYPE_PNG)) << reference;
                ADD_FAILURE() << "no reference picture " << name;
                continue;
            }
            wxImage expected(wxString::FromUTF8(reference.string()), wxBITMAP_TYPE_PNG);
            ASSERT_TRUE(expected.IsOk()) << name;
            ASSERT_EQ(expected.GetWidth(), image.GetWidth()) << name;
            ASSERT_EQ(expected.GetHeight(), image.GetHeight()) << name;
            const size_t bytes = static_cast<size_t>(kWidth * kHeight * 3);
            EXPECT_TRUE(std::equal(image.GetData(), image.GetData() + bytes, expected.GetData())) << name;
            ++compared;
        }
    }
    // 13 + 10 + 13 + 1 formats. The count has to be raised with the table above, or a new case
    // makes the test fail.
    EXPECT_EQ(compared, 37);
}

} // namespace
