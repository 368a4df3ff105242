// The sync service over TCP on the loopback address: its differences from
// the USB link, a peer that goes away in the middle of a live batch, and the
// connection's own checks.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "cart/acquisition/LiveSampleRing.h"
#include "cart/sync/WifiSync.h"
#include "cart/sync/tests/PtyCart.h"
#include "cartproto/SyncCommands.h"

namespace sc = cartproto::sync;
using Bytes = std::vector<uint8_t>;

namespace {

// Feeds frames at about the acquisition's pace, so the ring never overflows.
void FillRing(int frames)
{
    for (int i = 0; i < frames; ++i) {
        LiveFrame frame;
        frame.samples[1] = static_cast<int16_t>(i % 2000 - 1000);
        g_LiveSampleRing.Write(frame, 0, 0, 0);
        if (i % 100 == 99)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class WifiSyncTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cart.StartWifi()); }
    synctest::PtyCart cart;
};

TEST_F(WifiSyncTest, NetworkLinkServesItsOwnSet)
{
    cart.Send({0x86});
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse}); // not opened yet
    ASSERT_TRUE(cart.Open());
    // Restart and the other USB-only commands are dropped without answer.
    cart.Send({0xD3});
    EXPECT_TRUE(cart.Drain(300).empty());
    // The rate is the one the frames come at.
    cart.Send({0x93});
    EXPECT_EQ(cart.Receive(3), (Bytes {0x93, 0x03, 0x10}));
    cart.AddCase("20240102030405", "Alpha", std::vector<int16_t>(1200, 5));
    cart.Send({0x8A, 0, 0}); // this link has listed nothing yet
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    cart.Send({0x86});
    EXPECT_EQ(cart.Receive(3), (Bytes {0x86, 0, 1}));
    cart.Send({0x8A, 0, 0});
    EXPECT_EQ(cart.Receive(1), Bytes {0x8A});
}

TEST_F(WifiSyncTest, LiveFramesComeInWholeBatches)
{
    ASSERT_TRUE(cart.Open());
    cart.Send({0x90});
    ASSERT_EQ(cart.Receive(1), Bytes {0x90});
    FillRing(1024);
    // Status packets (frames 0, 400 and 800) go out at once, ahead of the
    // batch that holds their frame.
    Bytes burst = cart.Receive(3 * 3 + 2 * 7680, 5000);
    ASSERT_EQ(burst.size(), 3u * 3 + 2 * 7680);
    EXPECT_EQ(burst[0], 0xA0);
    EXPECT_EQ(burst[3], 0xA0);
    EXPECT_EQ(burst[6 + 7680], 0xA0);
    Bytes frames(burst.begin() + 6, burst.begin() + 6 + 7680);
    frames.insert(frames.end(), burst.begin() + 9 + 7680, burst.end());
    for (size_t f = 0; f < 1024; ++f) {
        int16_t samples[8];
        bool paced = false;
        ASSERT_TRUE(sc::ParseLiveFrame(&frames[f * 15], samples, paced)) << f;
        EXPECT_EQ(samples[0], static_cast<int16_t>(f % 2000 - 1000));
    }
    cart.Send({0x91});
    EXPECT_EQ(cart.Receive(1), Bytes {0x91});
}

TEST_F(WifiSyncTest, PeerGoneMidBatchEndsTheAcquisitionAndTheCartReconnects)
{
    ASSERT_TRUE(cart.Open());
    cart.Send({0x90});
    ASSERT_EQ(cart.Receive(1), Bytes {0x90});
    EXPECT_EQ(cartsync::g_DavaState.nActivity.load(), 1);
    // The peer leaves with a batch half gathered; its send then fails.
    FillRing(400);
    cart.Peer().Close();
    FillRing(700);
    ASSERT_TRUE(cart.AcceptPeer(8000));
    EXPECT_EQ(cartsync::g_DavaState.nActivity.load(), 0);
    EXPECT_EQ(cart.Wifi().Connections(), 2);
    ASSERT_TRUE(cart.Open());
}

TEST(WifiConnectTest, HostAndPortAreChecked)
{
    EXPECT_EQ(cartsync::ConnectWorkstation("", "6000", 200), -1);
    EXPECT_EQ(cartsync::ConnectWorkstation("127.0.0.1", "60000000", 200), -1);
    EXPECT_EQ(cartsync::ConnectWorkstation("127.0.0.1", "6000; reboot", 200), -1);
    EXPECT_EQ(cartsync::ConnectWorkstation("127.0.0.1", "0", 200), -1);
}

} // namespace
