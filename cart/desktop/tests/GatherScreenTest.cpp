// The acquisition screen drawn from live waves: the simulated board's
// synthetic ECG through the sampling pipeline into the screen's view, with
// a paced patient and a chest electrode off, in English and Chinese.
#include "cart/base/tests/CartFolder.h"

#include "cart/acquisition/GatherView.h"
#include "cart/acquisition/SampleThread.h"
#include "cart/base/LanguageTexts.h"
#include "cart/desktop/EcgBoardSimulator.h"
#include "cart/gui/PngFile.h"
#include "cart/gui/tests/GuiFixture.h"

#include <filesystem>
#include <vector>

namespace {

class GatherScreenTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        std::filesystem::copy(SOURCE_ROOT_DIR "/resources/cart/language", folder.Program("language"));
    }

    // Runs seconds of the synthetic board through the pipeline and returns
    // the view the screen would draw.
    GatherView LiveView(double seconds)
    {
        SyntheticEcg ecg;
        ecg.paced = true;
        auto sampler = std::make_unique<CSampleThread>();
        AcquisitionOptions options;
        options.boardKind = 0;
        options.reviewFolder = folder.File("run") + "/";
        std::filesystem::create_directories(folder.File("run"));
        sampler->Reset(options);
        g_nFilterSwitch = 7;
        GatherView view;
        view.paced = true;
        view.Restart();
        const uint16_t v3Off = 0x04;
        for (int64_t n = 0; n < int64_t(seconds * 400); ++n) {
            int leads[8];
            bool pace = false;
            ecg.Frame(n, leads, pace);
            sampler->ProcessRaw(LegacyRecordOf(leads, pace), n > 1600 ? v3Off : 0, 0);
            DisplayEntry entry;
            while (sampler->Display().Pop(entry))
                view.AddEntry(entry);
        }
        view.nHeartRate = sampler->HeartRate();
        view.leadState = v3Off;
        return view;
    }

    void Snapshot(const GatherView& view, const std::string& name)
    {
        HDC mem = CreateMemDC(kGatherWidth, kGatherHeight);
        ASSERT_NE(mem, HDC_INVALID);
        DrawGatherView(mem, view);
        std::vector<uint32_t> pixels(size_t(kGatherWidth) * kGatherHeight);
        int traced = 0;
        for (int y = 0; y < kGatherHeight; ++y) {
            for (int x = 0; x < kGatherWidth; ++x) {
                pixels[size_t(y) * kGatherWidth + size_t(x)] = GetPixel(mem, x, y);
                traced += y > 65 && y < 479 && GetPixel(mem, x, y) == PIXEL_green;
            }
        }
        EXPECT_GT(traced, 5000) << "live waves on the screen";
        std::filesystem::create_directories(TEST_ARTIFACTS_DIR);
        EXPECT_TRUE(WritePng(std::string(TEST_ARTIFACTS_DIR) + "/" + name, kGatherWidth, kGatherHeight, pixels.data(),
                             kGatherWidth));
        DeleteMemDC(mem);
    }

    CartFolder folder;
};

TEST_F(GatherScreenTest, LiveWavesInEnglishAndChinese)
{
    const GatherView view = LiveView(10.0);
    EXPECT_GT(view.nHeartRate, 60);
    EXPECT_LT(view.nHeartRate, 85);
    int paceMarks = 0;
    for (uint8_t mark : view.paceMarks)
        paceMarks += mark;
    EXPECT_GT(paceMarks, 0);
    // The V3 electrode is off: its trace is flat at the end.
    ASSERT_EQ(LoadLanguage("English"), 1);
    Snapshot(view, "cart-acquisition-english.png");
    ASSERT_EQ(LoadLanguage("Chinese"), 1);
    GatherView waiting = view;
    waiting.nWait = 2;
    Snapshot(waiting, "cart-acquisition-chinese.png");
}

} // namespace
