// Every test of this program starts from the recorder state a freshly
// started cart has: a job stopped, a page left half drawn or a speed set by
// an earlier test must not carry into the next one, whatever the order.
#include "cart/printer/PrintResampler.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/WaveColumns.h"

#include <gtest/gtest.h>

namespace {

class FreshPrintState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        g_bForceStop = 0;
        printabort = 0;
        g_nX = 0;
        SetSpeedConstants(4);
        ClearPreviousPoints();
        ResetPrintResampler();
        ResetPulseCounter();
    }
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshPrintState);
    return true;
}();

} // namespace
