#include "workstation/core/CaseDataReads.h"

#include "workstation/core/CaseMemberFiles.h"
#include "platform/tests/TempFolder.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Results: the path of `name` in `folder`, written with `bytes`.
std::string Put(const TempFolder& folder, const std::string& name, const std::string& bytes)
{
    TempFolder::WriteFile(folder / name, bytes);
    return folder / name;
}

std::string Put(const TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    return Put(folder, name, std::string(bytes.begin(), bytes.end()));
}

// Little-endian 16-bit frames, channel-interleaved.
std::vector<uint8_t> SampleBytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) {
        const auto u = static_cast<uint16_t>(s);
        bytes.push_back(static_cast<uint8_t>(u));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return bytes;
}

// `frames` frames of `channels` channels, every sample of frame f being
// `flat`, except channel `channel` which takes value(f).
template <class Value>
std::vector<int16_t> Frames(int frames, int channels, int channel, int16_t flat, Value value)
{
    std::vector<int16_t> samples;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c)
            samples.push_back(c == channel ? static_cast<int16_t>(value(f)) : flat);
    }
    return samples;
}

// Beat records whose bytes all hold their record number.
std::vector<uint8_t> BeatRecords(int count)
{
    std::vector<uint8_t> bytes;
    for (int r = 0; r < count; ++r)
        bytes.insert(bytes.end(), kBeatRecordBytes, static_cast<uint8_t>(r));
    return bytes;
}

} // namespace

TEST(ReadSampleBlock, ReadsFromTheWholeFrameBelowTheOffset)
{
    TempFolder folder;
    std::vector<uint8_t> bytes(240);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    const std::string path = Put(folder, "ecg.kdx", bytes);

    std::vector<uint8_t> buffer(48, 0xEE);
    EXPECT_EQ(48u, ReadSampleBlock(path, buffer.data(), 100, 48, 12));
    EXPECT_EQ(96, buffer[0]);
    EXPECT_EQ(143, buffer[47]);

    // Near the end: a short read, the rest of the buffer as it was.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_EQ(24u, ReadSampleBlock(path, buffer.data(), 216, 48, 12));
    EXPECT_EQ(216, buffer[0]);
    EXPECT_EQ(0xEE, buffer[24]);

    EXPECT_EQ(0u, ReadSampleBlock(path, buffer.data(), 240, 48, 12));
    EXPECT_EQ(0u, ReadSampleBlock(path, buffer.data(), 0xFFFFFFF0u, 48, 12));
    EXPECT_EQ(0u, ReadSampleBlock(path, buffer.data(), 0, 48, 0));
    EXPECT_EQ(0u, ReadSampleBlock(folder / "missing.kdx", buffer.data(), 0, 48, 12));
    EXPECT_EQ(0u, ReadSampleBlock(folder.Path(), buffer.data(), 0, 48, 12));
}

TEST(ReadBeatRecords, ReadsWholeRecordsThatExist)
{
    TempFolder folder;
    const std::string path = Put(folder, "qrs.kdx", BeatRecords(5));
    std::vector<uint8_t> buffer(10 * kBeatRecordBytes, 0xEE);

    EXPECT_EQ(2u, ReadBeatRecords(path, buffer.data(), 3, 10));
    EXPECT_EQ(3, buffer[0]);
    EXPECT_EQ(4, buffer[2 * kBeatRecordBytes - 1]);
    EXPECT_EQ(0xEE, buffer[2 * kBeatRecordBytes]);

    EXPECT_EQ(0u, ReadBeatRecords(path, buffer.data(), 7, 10));
    EXPECT_EQ(0u, ReadBeatRecords(path, buffer.data(), 5, 1));
    EXPECT_EQ(5u, ReadBeatRecords(path, buffer.data(), 0, 5));
    EXPECT_EQ(0u, ReadBeatRecords(path, buffer.data(), 0, 0));
    EXPECT_EQ(0u, ReadBeatRecords(path, buffer.data(), 0xFFFFFFFFu, 0xFFFFFFFFu));

    // A record cut short at the end of the file is not counted.
    std::vector<uint8_t> cut = BeatRecords(3);
    cut.resize(cut.size() - 10);
    const std::string cutPath = Put(folder, "cut.kdx", cut);
    EXPECT_EQ(2u, ReadBeatRecords(cutPath, buffer.data(), 0, 3));

    EXPECT_EQ(0u, ReadBeatRecords(folder / "missing.kdx", buffer.data(), 0, 3));
    EXPECT_EQ(0u, ReadBeatRecords(Put(folder, "empty.kdx", ""), buffer.data(), 0, 3));
}

TEST(PickColumnSample, ChoosesTheValueDrawnForARun)
{
    struct Case {
        std::vector<int16_t> run;
        int channels;
        bool paced;
        int16_t expected;
    };
    const Case cases[] = {
        {{10, 50, 20}, 1, false, 50},         // only the maximum leaves first..last
        {{10, -40, 20}, 1, false, -40},       // only the minimum
        {{10, 50, -40, 20}, 1, false, 10},    // both: the mean (40 / 4)
        {{10, 15, 20}, 1, false, 20},         // within: the last value
        {{10, 50, -41, 20}, 1, false, 9},     // mean 39 / 4 truncated
        {{-10, -50, 41, -20}, 1, false, -9},  // toward zero for negatives
        {{1500, 2100, 1800}, 12, true, 1500}, // paced: farther from 2048
        {{2000, 2100, 1996}, 12, true, 2100}, // equally far: the maximum
        {{-300, 200, 0}, 3, true, -300},      // three channels: baseline 0
        {{7}, 1, false, 7},
    };
    for (const Case& c : cases) {
        // Put the run in channel 1 of an interleaved buffer after two frames.
        const int channels = std::max(c.channels, 2);
        const int first = 2;
        const int n = static_cast<int>(c.run.size());
        std::vector<int16_t> samples(static_cast<size_t>((first + n) * channels), 9999);
        std::vector<uint8_t> marks(static_cast<size_t>(first + n), 0);
        for (int i = 0; i < n; ++i)
            samples[static_cast<size_t>((first + i) * channels + 1)] = c.run[static_cast<size_t>(i)];
        if (c.paced)
            marks[static_cast<size_t>(first + n - 1)] = 1;
        EXPECT_EQ(c.expected, PickColumnSample(samples.data(), marks.data(), first, n, channels, 1))
            << "run starting " << c.run[0] << " on " << channels << " channels";
    }
}

TEST(PickColumnSample, MarksOtherThanOneAndOutOfRangeArguments)
{
    const std::vector<int16_t> samples = {10, 50, 20};
    const std::vector<uint8_t> marks = {2, 0, 0};
    EXPECT_EQ(50, PickColumnSample(samples.data(), marks.data(), 0, 3, 1, 0));
    EXPECT_EQ(50, PickColumnSample(samples.data(), nullptr, 0, 3, 1, 0));
    EXPECT_EQ(0, PickColumnSample(samples.data(), nullptr, 0, 0, 1, 0));
    EXPECT_EQ(0, PickColumnSample(samples.data(), nullptr, 0, 3, 1, 1));
    EXPECT_EQ(0, PickColumnSample(samples.data(), nullptr, -1, 3, 1, 0));
    EXPECT_EQ(0, PickColumnSample(nullptr, nullptr, 0, 3, 1, 0));
}

TEST(FindSharpestSample, SnapsToTheSharpestBendOfTheChannel)
{
    TempFolder folder;
    const int channels = 12;
    const uint32_t frameBytes = 2 * channels;
    // Channel 4 is flat at 2048 with a spike at frame 130; channel 0 has a
    // larger spike at frame 110 that must not count.
    auto samples = Frames(300, channels, 4, 2048, [](int f) { return f == 130 ? 2400 : 2048; });
    samples[110 * channels] = 4000;
    const std::string path = Put(folder, "tmpecg.kdx", SampleBytes(samples));

    EXPECT_EQ(130 * frameBytes, FindSharpestSample(path, 100 * frameBytes, 4, 20, channels));
    // With the spike past the 2n candidates, the candidate 25 frames before
    // it bends most (it is the spike's neighbour in the second difference).
    EXPECT_EQ(105 * frameBytes, FindSharpestSample(path, 100 * frameBytes, 4, 10, channels));
    // A flat channel gives the offset itself.
    EXPECT_EQ(100 * frameBytes, FindSharpestSample(path, 100 * frameBytes, 7, 20, channels));
}

TEST(FindSharpestSample, ShortAndMissingFilesGiveOffsetsAmongTheCandidates)
{
    TempFolder folder;
    const int channels = 3;
    const uint32_t frameBytes = 2 * channels;
    // A bend at frame 5, within the first 25 frames of the file: the window
    // before the file's start repeats frame 0.
    const auto early = Frames(60, channels, 1, 0, [](int f) { return f < 5 ? 0 : (f - 5) * 10; });
    const std::string earlyPath = Put(folder, "early.kdx", SampleBytes(early));
    EXPECT_EQ(5 * frameBytes, FindSharpestSample(earlyPath, 0, 1, 10, channels));

    // A spike near the end of a short file: frames past the end repeat the
    // last one, so they add no bend of their own.
    const auto late = Frames(40, channels, 2, 0, [](int f) { return f == 37 ? 500 : 0; });
    const std::string latePath = Put(folder, "late.kdx", SampleBytes(late));
    EXPECT_EQ(37 * frameBytes, FindSharpestSample(latePath, 30 * frameBytes, 2, 50, channels));
    // A huge count costs no more than the file holds.
    EXPECT_EQ(37 * frameBytes, FindSharpestSample(latePath, 30 * frameBytes, 2, 0x7FFFFFFF, channels));

    // A file cut inside a frame: the partial frame is not used.
    std::vector<uint8_t> cut = SampleBytes(late);
    cut.resize(cut.size() - 1);
    EXPECT_EQ(37 * frameBytes, FindSharpestSample(Put(folder, "cut.kdx", cut), 30 * frameBytes, 2, 50, channels));

    EXPECT_EQ(600u, FindSharpestSample(latePath, 600, 2, 5, channels)); // past the end
    EXPECT_EQ(60u, FindSharpestSample(folder / "missing.kdx", 60, 0, 5, channels));
    EXPECT_EQ(60u, FindSharpestSample(Put(folder, "empty.kdx", ""), 60, 0, 5, channels));
    EXPECT_EQ(60u, FindSharpestSample(latePath, 60, 3, 5, channels)); // no such channel
    EXPECT_EQ(60u, FindSharpestSample(latePath, 60, 0, 0, channels));
}

TEST(AnalysisFiles, NeedAllThreeFilesOfTheLeadSystem)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    EXPECT_EQ(0, HasWilsonAnalysisFiles(paths));
    EXPECT_EQ(0, HasFrankAnalysisFiles(paths));
    Put(folder, "tmpecg.kdx", "x");
    Put(folder, "qrs.kdx", "");
    EXPECT_EQ(0, HasWilsonAnalysisFiles(paths));
    Put(folder, "DiagnoseW.kdx", "x");
    EXPECT_EQ(1, HasWilsonAnalysisFiles(paths));
    EXPECT_EQ(0, HasFrankAnalysisFiles(paths));
    Put(folder, "tmpvcg.kdx", "x");
    Put(folder, "vrs.kdx", "x");
    Put(folder, "diagnosef.kdx", "x"); // wrong letter case: not the member
    EXPECT_EQ(0, HasFrankAnalysisFiles(paths));
    Put(folder, "DiagnoseF.kdx", "x");
    EXPECT_EQ(1, HasFrankAnalysisFiles(paths));
}
