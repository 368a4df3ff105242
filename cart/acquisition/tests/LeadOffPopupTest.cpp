// When the acquisition screen opens the lead-off pop-up, and which of its
// electrodes a lead status word lights.
#include "cart/acquisition/AcquisitionStart.h"

#include <gtest/gtest.h>

namespace {

TEST(LeadOffPopupTest, StatusBitsLightTheirOwnElectrodes)
{
    // Pop-up order: bit 9 LA, 8 LL, 7 RA, 6 RL, 5..0 V1..V6.
    const struct {
        uint16_t status;
        uint16_t electrodes;
        const char* what;
    } cases[] = {
        {0x0000, 0x000, "all on"}, {0x0001, 0x020, "V1"},      {0x0020, 0x001, "V6"},
        {0x0040, 0x080, "RA"},     {0x0080, 0x200, "LA"},      {0x0100, 0x100, "LL"},
        {0x0200, 0x040, "RL"},     {0x03FF, 0x3FF, "all off"}, {0xFC00, 0x000, "bits beyond the ten electrodes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElectrodeWordOf(c.status), c.electrodes) << c.what;
}

TEST(LeadOffPopupTest, OpensAfterTheSetTimeOutsideDemo)
{
    const struct {
        int seconds, setting;
        bool demo, due;
    } cases[] = {
        {9, 1, false, false},   {10, 1, false, true},   {19, 2, false, false},
        {30, 3, false, true},   {600, 0, false, false}, // the pop-up is switched off
        {600, 4, false, false},                         // not a setting
        {600, 1, true, false},                          // the demo has no electrodes
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadOffPopupDue(c.seconds, c.setting, c.demo), c.due) << c.seconds << "s setting " << c.setting;
}

} // namespace
