// The QT module's conclusion file QT.diag, and the page of what the window
// holds (the five beats chosen in the window, not those of qt.kdx).
#include "workstation/modules/repolarisation/QtCaseData.h"
#include "workstation/modules/repolarisation/QtConclusion.h"
#include "workstation/modules/repolarisation/QtPage.h"
#include "workstation/modules/repolarisation/tests/CaseFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace repol_test;

TEST(QtConclusion, WrittenWholeAndReadAsTyped)
{
    CaseFolder c;
    EXPECT_EQ(ReadQtConclusion(c.paths), "");
    ASSERT_TRUE(WriteQtConclusion(c.paths, "QTc prolonged\r\nQT dispersion 60 ms"));
    EXPECT_EQ(ReadQtConclusion(c.paths), "QTc prolonged\r\nQT dispersion 60 ms");
    // No terminator on disk; an empty text leaves an empty file.
    EXPECT_EQ(std::filesystem::file_size(c.paths.qtDiag), 13u + 2u + 19u);
    ASSERT_TRUE(WriteQtConclusion(c.paths, ""));
    EXPECT_EQ(std::filesystem::file_size(c.paths.qtDiag), 0u);
    // A foreign file with a NUL reads up to it, as the report does.
    testfiles::WriteBytes(c.Path("QT.diag"), {'Q', 'T', 0, 'x'});
    EXPECT_EQ(ReadQtConclusion(c.paths), "QT");
    // A folder that is not there: refused, nothing thrown.
    EXPECT_FALSE(WriteQtConclusion(MakeCasePaths(c.folder.Path() + "/missing"), "text"));
    // Paths of no case folder: refused.
    EXPECT_FALSE(WriteQtConclusion(CasePaths {}, "text"));
}

TEST(QtPage, ThePageOfTheWindowIsItsOwnChoiceOfBeats)
{
    CaseFolder c;
    // Beats 1000 ms apart from 2000 ms; lead k's QT is 340 + 3k ms, lead
    // III's 440 ms on beats 6 to 10.
    std::vector<BeatRecord> records(12);
    for (int b = 0; b < 12; ++b)
        for (int k = 0; k < 12; ++k) {
            BeatLeadItem& item = records[static_cast<size_t>(b)].m_items[k];
            records[static_cast<size_t>(b)].m_nRR = 1000;
            item.m_nRPos = 2000 + 1000 * b;
            item.m_sQrsOn = -40;
            item.m_sQrsOff = 50;
            item.m_sTMid = 200;
            item.m_sTOff = static_cast<int16_t>(k == 3 && b >= 6 && b <= 10 ? 400 : 300 + 3 * k);
        }
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    CQtCaseData data(12, c.paths);
    ASSERT_TRUE(data.Open());
    data.SetFirstBeat(6);
    const QtPageData page = MakeQtPage(data, c.paths);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.firstBeat, 6);
    // The strip starts 500 ms before beat 6 (8000 ms), 24 bytes a frame.
    EXPECT_EQ(page.stripStartByte, (8000u - 500u) * 24u);
    const std::array<double, 10> values = QtResultValues(page.result, page.measuredBeats);
    EXPECT_DOUBLE_EQ(values[0], 440); // largest QT: lead III
    EXPECT_DOUBLE_EQ(values[1], 340); // smallest: lead I
    EXPECT_DOUBLE_EQ(values[3], 100); // QTd
    EXPECT_DOUBLE_EQ(values[8], 100); // JTd
    // Nothing was saved: the stored page still measures beats 0 to 4.
    EXPECT_EQ(LoadQtPage(c.paths, 12).firstBeat, 0);
}
