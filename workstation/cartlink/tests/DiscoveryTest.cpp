// Cart discovery over pseudo-terminals: each family at each of its rates,
// the model table, the DeviceType setting and the search over several ports.

#include "workstation/cartlink/tests/LinkFixture.h"

using namespace cartsim;

namespace linktest {
namespace {

// One row of the table. The cart is given as a factory because the test framework copies the rows
// and a unique_ptr cannot be copied. When bridgeProduct is null no fake USB bridge is set up, and
// expected is not looked at when found is false.
struct DiscoveryCase {
    const char* name;
    std::function<std::unique_ptr<ICartSide>()> side;
    int deviceType;
    bool found;
    DEVICE_INFO expected; // portName is filled in by the test
    const char* bridgeProduct = nullptr;
    uint16_t bridgeId = 0;
};

std::unique_ptr<ICartSide> PacketCart(int baud, int type, const char* date = "20161231")
{
    PacketCartConfig c;
    c.baud = baud;
    c.type = type;
    c.firmwareDate = date;
    return std::make_unique<CPacketCartSide>(c);
}

// Uses the same model at either rate; offMainMenu makes the cart refuse the start.
std::unique_ptr<ICartSide> SyncCart(int baud, bool offMainMenu = false)
{
    SyncStreamConfig c;
    c.baud = baud;
    c.offMainMenu = offMainMenu;
    return std::make_unique<CSyncStreamCartSide>(c);
}

std::unique_ptr<ICartSide> Legacy()
{
    return std::make_unique<CLegacyRecorderSide>();
}

// The test framework picks this up by its name to print a row in messages; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const DiscoveryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds just the parameter interface, since LinkFixture is already a test fixture; TestWithParam
// would bring in a second Test base.
class DiscoveryTest : public LinkFixture, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(DiscoveryTest, FindsTheCartWithItsModelAndRate)
{
    const DiscoveryCase& c = GetParam();
    host.settings.DeviceType = c.deviceType;
    CCartSimulator& sim = AddCart(c.side());
    // The bridge entry is tied to the port path, which is known only once the cart has been added.
    // It has to be there before Search() runs.
    if (c.bridgeProduct)
        MakeFakeBridge(host.settings.roots.sysRoot, sim.PortPath(), c.bridgeProduct, c.bridgeId);
    auto devices = Search();
    if (!c.found) {
        EXPECT_TRUE(devices.empty());
        return;
    }
    // Fatal, because the lines below index the first device.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].portName, sim.PortPath());
    EXPECT_EQ(devices[0].baudRate, c.expected.baudRate);
    EXPECT_EQ(devices[0].modelCode, c.expected.modelCode);
    EXPECT_EQ(devices[0].modelName, c.expected.modelName);
    EXPECT_EQ(devices[0].firmwareDate, c.expected.firmwareDate);
}

// The rows cover both passes: type 7 at 460800 is found with DeviceType 0 and not with 1, and a
// legacy recorder is found with 0 and not with 2. Types 9 and 11 are expected under code 10, type
// 6 not at all. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Families, DiscoveryTest,
    ::testing::Values(
        DiscoveryCase {
            "Packet12At230400", [] { return PacketCart(230400, 5); }, 0, true, {"", 230400, 5, "TAVROB", "20161231"}},
        DiscoveryCase {"Packet12At460800",
                       [] { return PacketCart(460800, 8, "20160401"); },
                       0,
                       true,
                       {"", 460800, 8, "TAVROB", "20160401"}},
        DiscoveryCase {
            "Packet18At460800", [] { return PacketCart(460800, 7); }, 0, true, {"", 460800, 7, "TAVROC", "20161231"}},
        DiscoveryCase {"Type9IsListedAsCode10",
                       [] { return PacketCart(230400, 9); },
                       0,
                       true,
                       {"", 230400, 10, "TAVROC", "20161231"}},
        DiscoveryCase {"Type11IsListedAsCode10",
                       [] { return PacketCart(460800, 11); },
                       2,
                       true,
                       {"", 460800, 10, "TAVROC", "20161231"}},
        DiscoveryCase {"Type6IsNoCart", [] { return PacketCart(230400, 6); }, 0, false, {}},
        DiscoveryCase {"DeviceType1SkipsThe460800Pass", [] { return PacketCart(460800, 7); }, 1, false, {}},
        DiscoveryCase {"SyncStreamAt115200", [] { return SyncCart(115200); }, 0, true, {"", 115200, 9, "TAVROY", ""}},
        DiscoveryCase {"SyncStreamAt230400", [] { return SyncCart(230400); }, 0, true, {"", 230400, 9, "TAVROY", ""}},
        // Its refusal says a cart is there, busy on another screen.
        DiscoveryCase {
            "SyncStreamOffItsMainMenu", [] { return SyncCart(115200, true); }, 0, true, {"", 115200, 9, "TAVROY", ""}},
        DiscoveryCase {"LegacyByProductString",
                       Legacy,
                       0,
                       true,
                       {"", 960000, 0, "NORVANEM1", ""},
                       "NORVANE M1 ECG Recorder",
                       0xEA60},
        DiscoveryCase {"LegacyByProductNumber",
                       Legacy,
                       0,
                       true,
                       {"", 960000, 0, "NORVANEM1", ""},
                       "CP2102 USB to UART Bridge Controller",
                       0x8A51},
        // The identity check belongs to the first pass, which DeviceType 2 skips.
        DiscoveryCase {"DeviceType2NeverFindsALegacyRecorder", Legacy, 2, false, {}, "NORVANE M1", 0x8A51}),
    [](const ::testing::TestParamInfo<DiscoveryCase>& info) { return std::string(info.param.name); });

// A separate fixture without parameters, for the tests written with TEST_F.
class SearchTest : public LinkFixture {};

TEST_F(SearchTest, TwoCartsOnTwoPortsBothAppear)
{
    CCartSimulator& a = AddCart(PacketCart(230400, 5));
    CCartSimulator& b = AddCart(PacketCart(460800, 7));
    auto devices = Search();
    ASSERT_EQ(devices.size(), 2u);
    std::vector<std::string> ports = {devices[0].portName, devices[1].portName};
    // Both lists are sorted because the order in which the ports are found is not part of what is
    // promised.
    std::sort(ports.begin(), ports.end());
    std::vector<std::string> expected = {a.PortPath(), b.PortPath()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ports, expected);
}

// Whether a port is tried as a sync-stream cart must not depend on which
// probe finished first: it is tried only when no other cart answered at all.
TEST_F(SearchTest, SyncStreamProbeRunsOnlyWhenNoOtherCartAnswered)
{
    AddCart(SyncCart(115200));
    AddCart(PacketCart(460800, 7));
    // The second run starts with the first run's device in the list, so it also shows that a
    // repeated search does not list a cart twice.
    for (int run = 0; run < 2; ++run) {
        auto devices = Search();
        ASSERT_EQ(devices.size(), 1u) << "run " << run;
        EXPECT_EQ(devices[0].modelName, "TAVROC");
    }
}

TEST_F(SearchTest, NoPortsEndsAtOnceWithAnEmptyList)
{
    // A leftover entry from an earlier search: the empty result shows that a new search clears the
    // list even when there is no port to try.
    host.m_devices.Add({"/dev/old", 230400, 5, "TAVROB", "20160101"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Search().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(SearchTest, PortsThatDoNotAnswerAddNothing)
{
    AddCart(PacketCart(230400, 5));
    // A path that cannot be opened must not stop the search from reaching the other ports.
    host.settings.portPaths.push_back((folder / "dev" / "missing").string());
    // A cart that never answers the version query.
    PacketCartConfig mute;
    mute.answerVersion = false;
    AddCart(std::make_unique<CPacketCartSide>(mute));
    auto devices = Search();
    ASSERT_EQ(devices.size(), 1u);
    // sims[0] is the cart added first, the one that answers.
    EXPECT_EQ(devices[0].portName, sims[0]->PortPath());
}

// A device behind the legacy recorder's bridge that goes on sending after
// the stop: the probe reads it away for a while, then lets the search end.
class CEndlessTalker : public ICartSide {
public:
    void OnReceive(const uint8_t* bytes, size_t count, int, CLineOut& out) override
    {
        for (size_t i = 0; i < count; ++i) {
            // The answer goes out when 0x01 directly follows 0xBA. The flag is a member, so the
            // pair is also recognised when 0xBA ends one call and 0x01 begins the next.
            if (m_pendingBA && bytes[i] == 0x01)
                out.Send({0xFA, 0x01});
            m_pendingBA = bytes[i] == 0xBA;
        }
    }
    // Sends on each tick whatever has been received, so a reader waiting for silence on the line
    // would never get it.
    void OnTick(Clock::time_point, CLineOut& out) override { out.Send(Bytes(64, 0x55)); }

private:
    bool m_pendingBA = false;
};

TEST_F(SearchTest, ALegacyBridgeThatNeverFallsQuietStillEndsTheSearch)
{
    CCartSimulator& sim = AddCart(std::make_unique<CEndlessTalker>());
    MakeFakeBridge(host.settings.roots.sysRoot, sim.PortPath(), "NORVANE M1", 0x8A51);
    // The search is started directly to give it a time limit of its own: it has to end within 15
    // seconds though the port never goes quiet.
    host.StartPortSearch();
    ASSERT_TRUE(host.WaitForPortSearch(15000));
    auto devices = host.m_devices.Snapshot();
    // The endless data may not cost the device its place: it answered the query, so it is listed
    // as a legacy recorder.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].modelName, "NORVANEM1");
}

} // namespace
} // namespace linktest
