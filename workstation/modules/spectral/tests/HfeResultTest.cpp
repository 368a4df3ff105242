// The HFECG result keeper on small case folders whose beat lists are known.
#include "workstation/modules/spectral/CCalcHFE.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/analysis/LittleEndian.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class HfeCase : public ::testing::Test {
protected:
    void SetUp() override { m_paths = MakeCasePaths(m_folder.Path()); }

    // A beat file of `beats` records and a summary that counts them.
    void SetBeats(int beats)
    {
        testfiles::WriteBytes(m_paths.beats[kWilsonLeads], std::vector<uint8_t>(beats * BeatRecord::kSize, 0));
        std::filesystem::remove(m_paths.summary[kWilsonLeads]);
    }

    std::vector<uint8_t> Result() const { return testfiles::ReadBytes(m_paths.hfe); }

    TempFolder m_folder;
    CasePaths m_paths;
};

TEST_F(HfeCase, EmptyResultOfHundredBeatsHasTheDocumentedLayout)
{
    SetBeats(100);
    CCalcHFE hfe(12, {}, m_paths);
    ASSERT_EQ(hfe.Calculate(), 1);
    const std::vector<uint8_t> file = Result();
    ASSERT_EQ(file.size(), 1392u);
    const int32_t expected[9] = {1392, 28, 8, 36, 156, 192, 1200, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(le::GetI32(file.data(), 4 * i), expected[i]) << "field " << i;
    EXPECT_EQ(hfe.IsResultValid(), 1);
}

} // namespace
