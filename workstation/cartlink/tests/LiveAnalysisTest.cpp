// The acquisition thread feeding the real analysis engine: a demo recording
// played through a part must leave an analysis copy and detected beats.

#include "workstation/cartlink/tests/LinkFixture.h"

#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/cartlink/CollectSession.h"
#include "workstation/cartlink/LiveWaveAnalysis.h"
#include "workstation/cartlink/demo/DemoSignal.h"

#include <fstream>

namespace linktest {
namespace {

class QuietSink : public ISampleSink {
public:
    void PostSampleNotify(int, uint16_t, int32_t) override {}
    void PostSampleFull(int32_t) override {}
    void PostSampleFailure(const std::string& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(key);
    }
    void OnWarmingUp() override {}
    void OnFirstOutput() override { ++firstOutputs; }
    void DrawBlock(const int16_t*, int, int64_t, int, const int*) override {}

    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> firstOutputs {0};
};

class LiveAnalysisTest : public LinkFixture {};

TEST_F(LiveAnalysisTest, ADemoPartIsAnalysedLive)
{
    const std::vector<int16_t> demo = MakeDemoRecording(12);
    std::ofstream(folder / "Demo12.ecg", std::ios::binary)
        .write(reinterpret_cast<const char*>(demo.data()), static_cast<std::streamsize>(demo.size() * 2));
    host.m_demo = 1;

    const CasePaths members = MakeCasePaths((folder / "Archive" / "0000001").string());
    fs::create_directories(folder / "Archive" / "0000001");
    QuietSink sink;
    CUsbCom link(host);
    CCollectSession session(host, link, sink, MakeLiveWaveAnalyzeFactory(members, AnalysisSettings {}));
    session.m_nLeads = 12;
    session.m_nPart = 0;
    session.SetPaths(RawPartPathsOf(members, 0));
    ASSERT_TRUE(session.CreateSampleFiles());
    ASSERT_EQ(session.StartSampling(), 1);
    // The chain needs 3000 frames before its first output, and a few beats more.
    ASSERT_TRUE(WaitFor([&] { return session.SampleFileLength() >= 5500 * 24; }, std::chrono::milliseconds(30000)));
    session.StopSampling();

    EXPECT_TRUE(sink.failures.empty());
    EXPECT_GE(sink.firstOutputs, 1);
    const std::string copy = members.filtered[kWilsonLeads];
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_GT(fs::file_size(copy), 0u);
    const std::string index = members.beatIndex[kWilsonLeads];
    ASSERT_TRUE(fs::exists(index));
    // 75 beats per minute over the analysed stretch: at least two beats.
    EXPECT_GE(fs::file_size(index) / BeatIndexEntry::kSize, 2u);
}

} // namespace
} // namespace linktest
