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

TEST(LeadOffPopupTest, TheWaitCountsTicksWhileElectrodesStayOff)
{
    using Action = LeadOffWait::Action;
    const uint16_t v1 = 0x020;
    LeadOffWait wait;
    for (int i = 0; i < 9; ++i)
        wait.Tick(false);
    EXPECT_EQ(wait.OnLeadState(v1, 0, false, false, 1, false), Action::None) << "9 s of 10";
    wait.Tick(false);
    EXPECT_EQ(wait.OnLeadState(v1, 0, false, false, 1, false), Action::Open);
    EXPECT_EQ(wait.seconds, 0) << "the wait starts again after opening";

    // An open pop-up stops the count and is kept up to date, also when all
    // electrodes are on again (which closes it).
    wait.Tick(true);
    EXPECT_EQ(wait.seconds, 0);
    EXPECT_EQ(wait.OnLeadState(v1, 0x100, true, false, 1, false), Action::Update);
    EXPECT_EQ(wait.OnLeadState(0, 0, true, false, 1, false), Action::Update);
}

TEST(LeadOffPopupTest, AllElectrodesOnStartTheWaitAgain)
{
    using Action = LeadOffWait::Action;
    LeadOffWait wait;
    for (int i = 0; i < 25; ++i)
        wait.Tick(false);
    EXPECT_EQ(wait.OnLeadState(0, 0, false, false, 2, false), Action::None);
    wait.Tick(false);
    EXPECT_EQ(wait.OnLeadState(0x001, 0, false, false, 2, false), Action::None) << "1 s since they came off";
    // An overload alone counts like an electrode off.
    for (int i = 0; i < 19; ++i)
        wait.Tick(false);
    EXPECT_EQ(wait.OnLeadState(0, 0x001, false, false, 2, false), Action::Open);
}

TEST(LeadOffPopupTest, NoPopupOverTheReviewOrInDemo)
{
    using Action = LeadOffWait::Action;
    for (const bool review : {true, false}) {
        LeadOffWait wait;
        for (int i = 0; i < 40; ++i)
            wait.Tick(false);
        EXPECT_EQ(wait.OnLeadState(0x3FF, 0, false, review, 1, !review), Action::None) << review;
    }
}

} // namespace
