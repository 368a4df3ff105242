// The printing rules that decide what lands on paper: label texts, the
// lead-off and overload decoding, value scaling, the row arrangement and
// the print task's refusals and dispatch.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/LeadStateMarks.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/WaveColumns.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Feeds the printing rules fixed inputs and compares the exact texts, flags, dot counts and gains
// they give back, with nothing printed. The rules read their options from the global settings, so
// each test sets the fields it needs and calls the rule afterwards. The fixture puts the defaults
// back on both sides of every test, so that a choice made in one does not reach the next.
class PrintRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
    }
};

TEST_F(PrintRulesTest, LabelTexts)
{
    struct Case {
        int gain, speed, mode, stored, bits, lowpass, ac, emg, dft, length;
        const char* first;
        const char* second;
    };
    // With no stored word, bits picks the filters named and the settings give their values: 3
    // names AC and EMG, 4 names DFT and LPF, and 0 leaves the plain band. The stored word 1032
    // names its own filters even though bits is 0 and ecgac is off, and it leaves the first label
    // empty.
    const Case cases[] = {
        {2, 4, kLabelAuto, 0, 3, 0, 1, 3, 0, 0, "AUTO 10mm/mV", "25mm/s AC50Hz+EMG35Hz"},
        {2, 4, kLabelAuto, 0, 0, 0, 0, 0, 0, 0, "AUTO 10mm/mV", "25mm/s 0.05-150Hz"},
        {6, 0, kLabelAuto, 0, 0, 0, 0, 0, 0, 2, "20/10mm/mV", "5mm/s 0.05-150Hz"},
        {2, 4, kLabelAuto, 1032, 0, 0, 0, 0, 0, 0, "", "25mm/s  REVIEW AC50Hz+DFT 1 Hz+LPF100Hz"},
        {0, 5, kLabelFreeze, 0, 4, 3, 0, 0, 0, 0, "FREEZE 2.5mm/mV", "50mm/s DFT0.05Hz+LPF150Hz"},
    };
    for (const Case& c : cases) {
        g_Settings.lowpassfilter = c.lowpass;
        g_Settings.ecgac = c.ac;
        g_Settings.ecgemg = c.emg;
        g_Settings.ecgdft = c.dft;
        g_Settings.printlength = c.length;
        std::string first;
        std::string second;
        std::string filter;
        PrintLabel(&first, &second, &filter, c.gain, c.speed, c.mode, c.stored, c.bits);
        EXPECT_EQ(first, c.first) << c.second;
        EXPECT_EQ(second, c.second);
    }
}

// While the acquisition runs with the wide band the labels name it where
// they name the band; a filter replaces it as it replaces the narrow one.
TEST_F(PrintRulesTest, WideBandLabel)
{
    struct Case {
        int stored, bits;
        const char* second;
    } cases[] = {
        {0, 0, "25mm/s 0.01-300Hz"},
        {0, 1, "25mm/s AC50Hz"},
        {1032, 0, "25mm/s  REVIEW AC50Hz+DFT 1 Hz+LPF100Hz"},
    };
    g_Settings.ecgac = 1;
    g_Settings.lowpassfilter = 0;
    g_bWideBand = 1;
    for (const Case& c : cases) {
        std::string first, second, filter;
        PrintLabel(&first, &second, &filter, 2, 4, kLabelAuto, c.stored, c.bits);
        EXPECT_EQ(second, c.second);
    }
    // This flag lies outside the settings the fixture restores, so it is cleared by hand; the
    // narrow band must then return.
    g_bWideBand = 0;
    std::string first, second, filter;
    PrintLabel(&first, &second, &filter, 2, 4, kLabelAuto, 0, 0);
    EXPECT_EQ(second, "25mm/s 0.05-150Hz");
}

TEST_F(PrintRulesTest, PadLabelField)
{
    char text[64] = "Age:_____ years";
    // The result is the index just past the underscores: 4 characters of "Age:" and 5 of field
    // make 9. The value overwrites the field from its left and spaces fill the rest, so the text
    // after it does not move. A value of "0" keeps the underscores, and a text without a field
    // returns 0.
    EXPECT_EQ(PadLabelField("62", text, sizeof text), 9);
    EXPECT_STREQ(text, "Age:62    years");
    char empty[64] = "Age:_____";
    EXPECT_EQ(PadLabelField("0", empty, sizeof empty), 9);
    EXPECT_STREQ(empty, "Age:_____");
    char none[64] = "Age:";
    EXPECT_EQ(PadLabelField("62", none, sizeof none), 0);
}

TEST_F(PrintRulesTest, LeadOffAndOverloadDecoding)
{
    struct Case {
        uint16_t word;
        const char* off; // one character a channel I .. V6
    };
    // The low six bits run backwards over the chest leads: 0x0020 is V1, 0x0008 is V3 and 0x0001
    // is V6. 0x0200 alone flags every channel but II, and 0x0100 every channel but I.
    const Case cases[] = {{0x0001, "000000000001"}, {0x0020, "000000100000"}, {0x0008, "000000001000"},
                          {0x0200, "101111111111"}, {0x0240, "111111111111"}, {0x0100, "011111111111"},
                          {0x0180, "111111111111"}, {0x0400, "111111111111"}};
    for (const Case& c : cases) {
        uint8_t flags[12];
        // Starts as the complement, which can never equal the word, because a repeated word is not
        // decoded again.
        uint16_t last = static_cast<uint16_t>(~c.word);
        DecodeLeadOff(c.word, flags, &last);
        std::string got;
        for (uint8_t f : flags)
            got += f ? '1' : '0';
        EXPECT_EQ(got, c.off) << std::hex << c.word;
        EXPECT_EQ(last, c.word);
    }
    uint8_t flags[12];
    std::memset(flags, 7, sizeof flags);
    uint16_t last = 0x20;
    DecodeLeadOff(0x20, flags, &last);
    EXPECT_EQ(flags[0], 7) << "the same word twice leaves the flags alone";

    uint8_t over[12];
    DecodeOverload(0x0280, over);
    EXPECT_EQ(over[0], 1);
    EXPECT_EQ(over[1], 1);
    EXPECT_EQ(over[2], 0);
}

TEST_F(PrintRulesTest, ValuesScaleByGainAndCabreraInvertsAvr)
{
    // 400 units are 1 mV and a millimetre is 8 dots, so at 10 mm/mV one unit is 80 / 400 = 0.2
    // dots.
    EXPECT_EQ(ValueDots(400, 0, 2), 80); // 1 mV at 10 mm/mV
    EXPECT_EQ(ValueDots(400, 6, 5), 40); // V1 at 10/5 mm/mV
    EXPECT_EQ(ValueDots(400, 0, 5), 80); // a limb lead at 10/5
    EXPECT_EQ(ValueDots(-2, 0, 2), -1);  // -0.4 dots rounds away from zero
    EXPECT_EQ(ValueDots(1, 0, 2), 0);    // 0.2 dots stays 0
    int16_t frame[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    g_Settings.leadmode = 1;
    // In this lead mode the page order differs from the frame order: position 0 takes frame[4],
    // and position 2 takes frame[3] with its sign turned, so the printed name must carry the minus
    // too.
    EXPECT_EQ(PagePositionValue(frame, 0), 50);  // aVL
    EXPECT_EQ(PagePositionValue(frame, 2), -40); // -aVR
    EXPECT_STREQ(PrintLeadName(2, false), "-aVR");
    g_Settings.leadmode = 0;
    EXPECT_STREQ(PrintLeadName(6, true), "V3R");
}

TEST_F(PrintRulesTest, ArrangementLowersTheGainUntilTheRowsFit)
{
    int16_t amplitudes[24];
    for (int p = 0; p < 12; ++p) {
        // Each position holds its highest and then its lowest value: 1000 and -600 span 1600
        // units, or 4 mV.
        amplitudes[2 * p] = 1000; // 2.5 mV
        amplitudes[2 * p + 1] = -600;
    }
    int16_t baselines[12] = {};
    int gain = 3; // 20 mm/mV: 6 rows of 640 dots do not fit
    // The gain is passed in as the wish and read back as the result. At 5 mm/mV a row still needs
    // 4 x 5 x 8 = 160 dots, 960 for six, which is over 832; 2.5 mm/mV needs 480.
    ArrangeRows(amplitudes, 6, 0, 2, 832, &gain, baselines, nullptr);
    EXPECT_EQ(gain, 0);
    gain = 6; // 20/10 asked, 5 mm/mV fits: the split form 10/5 is written back
    for (int p = 0; p < 12; ++p) {
        amplitudes[2 * p] = 700;
        amplitudes[2 * p + 1] = -300;
    }
    ArrangeRows(amplitudes, 6, 0, 2, 832, &gain, baselines, nullptr);
    EXPECT_EQ(gain, 5);
    for (int k = 1; k < 6; ++k)
        EXPECT_GT(baselines[k], baselines[k - 1]);
}

TEST_F(PrintRulesTest, PrintBeginRefusesWithoutARecorder)
{
    CartFolder folder;
    ClosePrinter();
    printerfree = 1;
    PrintTask task;
    task.kind = kPrintAuto;
    EXPECT_EQ(PrintBegin(&task), 0);
    // Only the setting is checked after this second call, not what the call returns.
    g_Settings.printdevice = 1;
    PrintBegin(&task);
    EXPECT_EQ(g_Settings.saveprint, 0) << "the user's Print-Save setting is not the USB job's to change";
}

} // namespace
