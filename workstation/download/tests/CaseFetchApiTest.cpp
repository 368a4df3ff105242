// Binding the case-download library at run time by its table of names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "workstation/cartlink/tests/sim/CaseCartSide.h"
#include "workstation/download/CaseFetchApi.h"

TEST(CaseFetchBinding, UnboundWrappersAreHarmless)
{
    // Unbinds whatever an earlier test left, so the wrappers are called with no library behind
    // them.
    FreeCaseFetch();
    std::vector<CaseInformation> buffer(100);
    EXPECT_EQ(FetchReadCaseInformation("x", buffer.data()), -1);
    EXPECT_EQ(FetchCheckPortEx(1, 5), 0);
    FetchStopDownloadCase();
    EXPECT_FALSE(LoadCaseFetch("/nonexistent/libCaseFetch.so"));
    EXPECT_FALSE(FreeCaseFetch());
}

TEST(CaseFetchBinding, LoadsBindsAllNineAndFindsTheCart)
{
    cartsim::CCartSimulator sim;
    ASSERT_TRUE(sim.Ok());
    sim.Start(std::make_unique<cartsim::CCaseCartSide>());
    ::setenv("CASEFETCH_COM9", sim.PortPath().c_str(), 1);
    // Port 9 is pointed at the simulator's terminal by the variable set just before the library
    // loads.
    ASSERT_TRUE(LoadCaseFetch(CASEFETCH_LIBRARY));
    for (int ordinal = 1; ordinal <= 9; ++ordinal)
        EXPECT_TRUE(CaseFetchSlotBound(ordinal)) << ordinal;
    EXPECT_EQ(FindCaseFetchPort(9), 9);
    std::vector<CaseInformation> buffer(100);
    // A bound call on a missing file gives 0, where the unbound wrapper gave -1.
    EXPECT_EQ(FetchReadCaseInformation("/nonexistent.xml", buffer.data()), 0);
    StopCaseFetch();
    sim.Stop();
    EXPECT_TRUE(FreeCaseFetch());
    // Freeing the library must clear its slots too.
    EXPECT_FALSE(CaseFetchSlotBound(1));
}
