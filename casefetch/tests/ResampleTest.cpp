// The 400 Hz to 1000 Hz resampler of downloaded cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "casefetch/CaseData.h"

namespace fs = std::filesystem;
using namespace casefetch;

namespace {

std::vector<int16_t> ReadSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration. A file that cannot be opened yields no bytes and so an empty vector.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

void WriteSamples(const std::string& path, const std::vector<int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

// Interleaves the leads frame by frame, each with its own amplitude and phase, so swapped leads
// would give different samples. The phase term (0.5 + 6 t) t makes the frequency rise as 0.5 + 12
// t Hz. With three leads the amplitudes are 900, 840 and 780, so after adding 2048 the values stay
// within 1148 to 2948 and clipping plays no part.
std::vector<int16_t> Chirp(size_t frames, int leads)
{
    std::vector<int16_t> samples(frames * static_cast<size_t>(leads));
    for (size_t f = 0; f < frames; ++f) {
        double t = f / 400.0;
        for (int lead = 0; lead < leads; ++lead)
            samples[f * static_cast<size_t>(leads) + static_cast<size_t>(lead)] =
                static_cast<int16_t>((900 - 60 * lead) * std::sin(2 * M_PI * (0.5 + 6 * t) * t + lead));
    }
    return samples;
}

} // namespace

TEST(Resample, OneSecondGivesExactlyOneThousandFrames)
{
    fs::path folder = fs::temp_directory_path() / "casefetch-resample-1s";
    fs::create_directories(folder);
    std::vector<int16_t> input(400 * 12, 0);
    for (size_t i = 0; i < 12; ++i)
        input[i] = -2048; // first frame: lead goes -2048 -> -2043 in frame 1
    for (size_t i = 12; i < 24; ++i)
        input[i] = -2043;
    // Lead 5 dips to -2100 (offset: -52) and peaks at 3000 (offset: 5048).
    for (size_t f : {5, 6})
        input[f * 12 + 5] = -2100;
    for (size_t f : {8, 9})
        input[f * 12 + 5] = 3000;
    WriteSamples((folder / "in").string(), input);
    ASSERT_TRUE(Resample400To1000((folder / "in").string(), (folder / "out").string(), 12));
    std::vector<int16_t> out = ReadSamples((folder / "out").string());
    ASSERT_EQ(out.size(), 1000u * 12);
    // Up-samples 0, 2, 4 of the first step: 0, 2, 4 above the offset value 0.
    EXPECT_EQ(out[0], 0);
    // Output frame j lies 0.4 j input frames in, so frame 1 gives 0.4 * 5 = 2 and frame 2 gives
    // 0.8 * 5 = 4.
    EXPECT_EQ(out[12], 2);
    EXPECT_EQ(out[24], 4);
    int16_t highest = 0, lowest = 4096;
    // Output frames 10 to 29 cover input positions 4.0 to 11.6. The dip is flat over inputs 5 to 6
    // (outputs 13 to 15) and the peak over inputs 8 to 9 (outputs 20 to 22), so some output frames
    // lie fully on each and must come out clipped to 0 and 4096.
    for (size_t f = 10; f < 30; ++f) {
        highest = std::max(highest, out[f * 12 + 5]);
        lowest = std::min(lowest, out[f * 12 + 5]);
    }
    EXPECT_EQ(highest, 4096);
    EXPECT_EQ(lowest, 0);
    fs::remove_all(folder);
}

TEST(Resample, EmptySourceGivesEmptyDestination)
{
    fs::path folder = fs::temp_directory_path() / "casefetch-resample-empty";
    fs::create_directories(folder);
    WriteSamples((folder / "in").string(), {});
    ASSERT_TRUE(Resample400To1000((folder / "in").string(), (folder / "out").string(), 12));
    // file_size throws for a missing file, so this also shows that an output was made.
    EXPECT_EQ(fs::file_size(folder / "out"), 0u);
    fs::remove_all(folder);
}

// The output must not depend on where the input is cut: one phase across
// chunks. numpy.interp at t = 0.4 j input samples is the reference.
TEST(Resample, UnevenChunksMatchNumpyInterp)
{
    const int leads = 3;
    const size_t frames = 400 * 60 + 7; // a minute of chirp and a ragged end
    std::vector<int16_t> input = Chirp(frames, leads);

    std::vector<int16_t> whole;
    {
        CResampler400To1000 resampler(leads);
        resampler.Feed(input.data(), frames, whole);
        resampler.Finish(whole, whole.size() / leads);
    }
    std::vector<int16_t> chunked;
    {
        CResampler400To1000 resampler(leads);
        // The fixed seed gives the same cuts on every run. A chunk has at least one frame, so the
        // loop always moves on.
        std::mt19937 random(7);
        size_t done = 0;
        while (done < frames) {
            size_t n = std::min<size_t>(frames - done, 1 + random() % 1500);
            resampler.Feed(input.data() + done * leads, n, chunked);
            done += n;
        }
        resampler.Finish(chunked, chunked.size() / leads);
    }
    // The integer division comes before the multiplication: 24007 * 1000 / 400 gives 60017 whole
    // frames, times 3 leads is 180051 samples.
    ASSERT_EQ(whole.size(), frames * 1000 / 400 * leads);
    ASSERT_EQ(chunked, whole);

    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-numpy is not installed";
    fs::path folder = fs::temp_directory_path() / "casefetch-resample-numpy";
    fs::create_directories(folder);
    WriteSamples((folder / "in.raw").string(), input);
    WriteSamples((folder / "out.raw").string(), chunked);
    // The last output frame, 60016, lies at input position 24006.4, past the last input frame
    // 24006. np.interp repeats the last sample there, so the resampler must hold it too, to within
    // one unit.
    std::string script = "import numpy as np\n"
                         "x = np.fromfile('" +
                         (folder / "in.raw").string() +
                         "', dtype='<i2').reshape(-1, 3)\n"
                         "y = np.fromfile('" +
                         (folder / "out.raw").string() +
                         "', dtype='<i2').reshape(-1, 3)\n"
                         "t = 0.4 * np.arange(y.shape[0])\n"
                         "worst = 0\n"
                         "for lead in range(3):\n"
                         "    ref = np.clip(np.interp(t, np.arange(x.shape[0]), x[:, lead] + 2048.0), 0, 4096)\n"
                         "    worst = max(worst, float(np.max(np.abs(ref - y[:, lead]))))\n"
                         "raise SystemExit(0 if worst <= 1.0 else 1)\n";
    // The unnamed stream is closed at the end of this statement, so the script is complete before
    // Python runs it.
    std::ofstream((folder / "check.py").string()) << script;
    EXPECT_EQ(std::system(("/usr/bin/python3 " + (folder / "check.py").string()).c_str()), 0);
    fs::remove_all(folder);
}
