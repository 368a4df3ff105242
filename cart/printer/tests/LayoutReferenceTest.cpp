// Every thermal layout of one synthetic case, rendered into the recorder's
// paper exactly as the head would receive it, against reference strips.
// The strips are also left in build/test-artifacts/cart-print-*.png to be
// looked at. CORVELLA_UPDATE_PRINT_REFERENCES=1 rewrites the references.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

struct LayoutCase {
    const char* name;
    PaperLayout layout;
    int speed;
};

class LayoutReferenceTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_Settings.printsyncmode = 1;
        std::filesystem::create_directories(folder.File("archive"));
        base = folder.File("archive/20260101120000");
        synthetic::WriteCase(base, 16, 5000);
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
    }

    CartFolder folder;
    std::string base;
};

TEST_P(LayoutReferenceTest, PaperMatchesTheReference)
{
    const LayoutCase& c = GetParam();
    PaperOptions options;
    options.layout = c.layout;
    options.speed = c.speed;
    options.gain = 2;
    options.subDots = 2500;
    std::vector<uint8_t> paper;
    ASSERT_EQ(RenderCasePaper(base, options, &paper), 0);
    ASSERT_FALSE(paper.empty());
    ASSERT_EQ(paper.size() % 104, 0u);

    const std::string name = std::string("cart-print-") + c.name + ".png";
    std::filesystem::create_directories(ARTIFACT_DIR);
    EXPECT_TRUE(WritePaperPng(std::string(ARTIFACT_DIR) + "/" + name, paper));

    const std::string reference = std::string(REFERENCE_DIR) + "/" + name;
    if (std::getenv("CORVELLA_UPDATE_PRINT_REFERENCES")) {
        ASSERT_TRUE(WritePaperPng(reference, paper));
        return;
    }
    std::vector<uint8_t> expected;
    ASSERT_TRUE(ReadPaperPng(reference, &expected)) << reference;
    ASSERT_EQ(paper.size(), expected.size()) << "lines of " << c.name;
    size_t firstDifference = paper.size();
    for (size_t i = 0; i < paper.size() && firstDifference == paper.size(); ++i)
        if (paper[i] != expected[i])
            firstDifference = i;
    EXPECT_EQ(firstDifference, paper.size()) << c.name << " differs first at line " << firstDifference / 104;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutReferenceTest,
                         ::testing::Values(LayoutCase {"auto-25", PaperLayout::Auto, 4},
                                           LayoutCase {"auto-50", PaperLayout::Auto, 5},
                                           LayoutCase {"auto-rhythm-25", PaperLayout::AutoRhythm, 4},
                                           LayoutCase {"rhythm-25", PaperLayout::Rhythm, 4},
                                           LayoutCase {"rhythm-50", PaperLayout::Rhythm, 5},
                                           LayoutCase {"average-25", PaperLayout::Average, 4},
                                           LayoutCase {"stmap-25", PaperLayout::StMap, 4}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

} // namespace
