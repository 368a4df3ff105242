/*
 * Feeds scripted input events into the touch code and checks the samples that come out. A
 * ScriptedTouch takes the place of two event devices: a test queues events on it, then reads
 * through a TouchDevice or straight from CTouchRawInput until the script runs out. One test opens
 * files by name instead, to check how the second device is found, and the last drives the filter
 * stages directly. Filters and raw input keep state between events, so the order of the events is
 * part of each case.
 */
#include "cart/gui/TouchDevice.h"
#include "cart/gui/tests/CartTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <vector>

namespace {

// Two scripted event devices; the first reports synchronisation events
// when asked to.
class ScriptedTouch : public ITouchEventSource {
public:
    explicit ScriptedTouch(bool sync) : m_sync(sync) {}

    void Add(int device, int type, int code, int value)
    {
        struct input_event ev {};
        ev.time.tv_sec = 100;
        // Each event is one microsecond later than the last, so time stamps are distinct and
        // follow the script's order.
        ev.time.tv_usec = ++m_clock;
        ev.type = static_cast<__u16>(type);
        ev.code = static_cast<__u16>(code);
        ev.value = value;
        m_events.push_back({device, ev});
    }
    void Sync(int device) { Add(device, EV_SYN, SYN_REPORT, 0); }
    // Only the script's last event comes back short; those before it are read whole.
    void CutShort() { m_short = true; }

    bool EventTypes(int device, unsigned long* bits) override
    {
        if (device != 0)
            return false;
        // One bit for each event type, at the position of the type's number. Leaving out EV_SYN is
        // what makes the reader fall back to the older events.
        bits[0] = (1UL << EV_KEY) | (1UL << EV_ABS) | (m_sync ? 1UL << EV_SYN : 0);
        return true;
    }
    bool WaitReadable(bool* first, bool* second) override
    {
        if (m_events.empty())
            return false; // a script that ran out fails the wait
        *first = m_events.front().device == 0;
        *second = m_events.front().device == 1;
        return true;
    }
    ssize_t ReadEvent(int device, struct input_event* event) override
    {
        if (m_events.empty() || m_events.front().device != device)
            return -1;
        *event = m_events.front().event;
        m_events.pop_front();
        // The queue is empty once the last event is popped; 7 bytes are less than one input_event.
        if (m_short && m_events.empty())
            return 7;
        return sizeof *event;
    }

private:
    struct Scripted {
        int device;
        struct input_event event;
    };
    bool m_sync;
    bool m_short = false;
    long m_clock = 0;
    std::deque<Scripted> m_events;
};

struct Sample {
    int x, y;
    unsigned pressure;
    bool operator==(const Sample&) const = default;
};

// The rounds are an upper limit: an exhausted script fails the wait, ts_read then gives no sample
// and the loop ends. Tests can thus ask for 10 and check how many really came.
std::vector<Sample> ReadAll(cartts::TouchDevice* ts, int rounds)
{
    std::vector<Sample> got;
    for (int i = 0; i < rounds; ++i) {
        struct ts_sample s {};
        int n = cartts::ts_read(ts, &s, 1);
        if (n <= 0)
            break;
        got.push_back({s.x, s.y, s.pressure});
    }
    return got;
}

class Touch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No calibration: the linear stage is the identity.
        setenv("TSLIB_CALIBFILE", m_dir.File("pointercal").c_str(), 1);
        // A second device named in the caller's environment would otherwise take part in the
        // tests.
        unsetenv("TSLIB_MYTSDEVICE");
    }
    void TearDown() override { unsetenv("TSLIB_CALIBFILE"); }

    // The device takes ownership of the source. The script pointer is only borrowed for queueing
    // events and must not be used after ts_close.
    cartts::TouchDevice* Open(ScriptedTouch*& script, bool sync)
    {
        auto source = std::make_unique<ScriptedTouch>(sync);
        script = source.get();
        cartts::TouchDevice* ts = cartts::ts_open_source(std::move(source));
        cartts::ts_config(ts);
        return ts;
    }

    CartTempFolder m_dir;
};

TEST_F(Touch, MultiTouchPanelPressesWhileTrackedAndReleasesAfterMinusOne)
{
    ScriptedTouch* s;
    cartts::TouchDevice* ts = Open(s, true);
    // Regression: a contact with tracking id 0 (the first after start-up)
    // read as released.
    s->Add(0, EV_ABS, ABS_MT_TRACKING_ID, 0);
    s->Add(0, EV_ABS, ABS_MT_POSITION_X, 300);
    s->Add(0, EV_ABS, ABS_MT_POSITION_Y, 200);
    s->Sync(0);
    s->Add(0, EV_ABS, ABS_MT_POSITION_X, 302);
    s->Sync(0);
    s->Add(0, EV_ABS, ABS_MT_TRACKING_ID, -1);
    s->Sync(0);
    // Three synchronisations make three samples. The second group sends only an X, so its Y of 200
    // is carried over from the first; the tracking id of -1 turns the third into a release.
    std::vector<Sample> got = ReadAll(ts, 10);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Sample {300, 200, 1}));
    EXPECT_EQ(got[1].pressure, 1u);
    EXPECT_EQ(got[1].y, 200);
    EXPECT_EQ(got[2].pressure, 0u);
    cartts::ts_close(ts);
}

TEST_F(Touch, OnePanelOverTwoDevicesSharesOneState)
{
    ScriptedTouch* s;
    cartts::TouchDevice* ts = Open(s, true);
    s->Add(0, EV_ABS, ABS_X, 120);
    s->Add(0, EV_ABS, ABS_Y, 80);
    s->Add(1, EV_KEY, BTN_TOUCH, 1); // the touch itself comes from the second device
    s->Sync(1);
    s->Add(1, EV_KEY, BTN_TOUCH, 0); // release, then its synchronisation
    s->Sync(1);
    // Both synchronisations come from the second device, yet the first sample has the position
    // sent by the first device: the two feed one common state.
    std::vector<Sample> got = ReadAll(ts, 10);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Sample {120, 80, 1}));
    // Regression: the synchronisation after a release reported a press.
    EXPECT_EQ(got[1].pressure, 0u);
    cartts::ts_close(ts);
}

TEST_F(Touch, DevicesWithoutSynchronisationUseTheOlderEvents)
{
    ScriptedTouch script(false);
    ScriptedTouch* s = &script;
    // The raw input is read directly here, without the filter stages, so the samples are exactly
    // what the events produce.
    CTouchRawInput raw(&script);
    s->Add(0, EV_ABS, ABS_PRESSURE, 50);
    s->Add(0, EV_ABS, ABS_X, 0); // dropped
    s->Add(0, EV_ABS, ABS_X, 10);
    s->Add(0, EV_ABS, ABS_Y, 20);
    s->Add(0, EV_REL, REL_X, 1); // unknown here
    s->Add(0, EV_KEY, BTN_TOUCH, 0);
    testing::internal::CaptureStderr();
    struct ts_sample samples[4];
    // Six events give four samples: the pressure, X = 10, Y = 20 and the release. The X of 0 and
    // the relative event yield only a line in the log.
    ASSERT_EQ(raw.Read(samples, 4), 4);
    std::string log = testing::internal::GetCapturedStderr();
    std::vector<Sample> got;
    for (const auto& one : samples)
        got.push_back({one.x, one.y, one.pressure});
    EXPECT_FALSE(raw.ReportsSync());
    EXPECT_NE(log.find("tslib: dropped x = 0\n"), std::string::npos);
    EXPECT_NE(log.find("tslib: Unknown event type 2\n"), std::string::npos);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (Sample {0, 0, 50}));
    EXPECT_EQ(got[2], (Sample {10, 20, 50}));
    EXPECT_EQ(got[3], (Sample {0, 0, 0}));
    EXPECT_EQ(samples[0].tv.tv_sec, 100);
}

TEST_F(Touch, ShortReadIsAnError)
{
    ScriptedTouch* s;
    cartts::TouchDevice* ts = Open(s, true);
    s->Add(0, EV_ABS, ABS_X, 5);
    // With a single event queued, that event is also the last one, so the very first read is
    // short.
    s->CutShort();
    struct ts_sample sample {};
    EXPECT_EQ(cartts::ts_read(ts, &sample, 1), -1);
    cartts::ts_close(ts);
}

TEST_F(Touch, SecondDeviceFromTheEnvironment)
{
    // An empty ordinary file is enough, as this test opens and closes devices but reads no events.
    std::string first = m_dir.Write("event1", "");
    cartts::TouchDevice* ts = cartts::ts_open(first.c_str(), 1);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(cartts::ts_fd2(ts), 0) << "no second device named";
    EXPECT_GT(cartts::ts_fd(ts), 0);
    cartts::ts_close(ts);

    setenv("TSLIB_MYTSDEVICE", m_dir.File("missing").c_str(), 1);
    // A second device that is named but cannot be opened fails the whole call; it does not fall
    // back to the first device alone.
    EXPECT_EQ(cartts::ts_open(first.c_str(), 1), nullptr) << "the cart then runs without touch";
    setenv("TSLIB_MYTSDEVICE", m_dir.Write("event2", "").c_str(), 1);
    ts = cartts::ts_open(first.c_str(), 1);
    ASSERT_NE(ts, nullptr);
    EXPECT_GT(cartts::ts_fd2(ts), 0);
    cartts::ts_close(ts);
    unsetenv("TSLIB_MYTSDEVICE");
}

TEST(TouchFilters, ChainStages)
{
    auto sample = [](int x, int y, unsigned p) {
        struct ts_sample s {};
        s.x = x;
        s.y = y;
        s.pressure = p;
        return s;
    };
    // Pressure threshold: nothing below pmin, one release after a press.
    CPressureThreshold pthres(1);
    // The leading 0 has no press before it and is dropped. The 5 passes, the next 0 is its
    // release, and the last 0 is dropped as a repeat.
    TouchSamples out = pthres.Process({sample(1, 1, 0), sample(2, 2, 5), sample(3, 3, 0), sample(4, 4, 0)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].pressure, 0u);

    // Variance: a single spike vanishes, a confirmed jump passes.
    CVarianceFilter variance(30);
    // The jump to 500 is held back until the next sample decides. 101 is close to the old 100, so
    // 500 is discarded.
    out = variance.Process({sample(100, 100, 1), sample(500, 500, 1), sample(101, 100, 1)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].x, 101);
    // This call builds on the state of the last one: 400 is far from 101 and is held back, then
    // 405 lies near it and confirms the jump, so both come out.
    out = variance.Process({sample(400, 400, 1), sample(405, 400, 1)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 400);

    // Dejitter: small moves are smoothed, a long jump is not.
    CDejitterFilter dejitter(100);
    // The step of 4 comes out somewhere between 100 and 104, while the step to 600 is taken over
    // at once, unsmoothed.
    out = dejitter.Process({sample(100, 100, 1), sample(104, 100, 1), sample(600, 100, 1)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_GT(out[1].x, 100);
    EXPECT_LT(out[1].x, 104);
    EXPECT_EQ(out[2].x, 600);

    // Linear calibration from its file; a zero divisor is refused.
    CartTempFolder dir;
    CLinearCalibration linear;
    EXPECT_FALSE(linear.Load(dir.Write("bad", "1 0 0 0 1 0 0\n")));
    EXPECT_FALSE(linear.Load(dir.Write("short", "1 2 3\n")));
    // The seventh number divides both sums: x = (-65536 * 24 + 67108864) / 65536 = 1000 and y =
    // (-65536 * 100 + 39321600) / 65536 = 500.
    ASSERT_TRUE(linear.Load(dir.Write("pointercal", "-65536 0 67108864 0 -65536 39321600 65536 1024 600\n")));
    out = linear.Process({sample(24, 100, 1)});
    EXPECT_EQ(out[0].x, 1000);
    EXPECT_EQ(out[0].y, 500);
}

} // namespace
