// Cart firmware upgrade: the package checks, the cart search and the sender
// against the simulated cart and against lrzsz's independent receiver (the
// YMODEM-1K blocks themselves are tested with cartproto).

#include "workstation/cartlink/tests/LinkFixture.h"

#include <condition_variable>
#include <cstring>
#include <random>

#include "workstation/cartlink/UpgradeLink.h"
#include "workstation/cartlink/UpgradePackage.h"
#include "workstation/cartlink/tests/sim/ExternalProgramSide.h"

using namespace cartsim;

namespace linktest {
namespace {

TEST(UpgradePackage, VersionAndSizeTexts)
{
    // The version is the three digits before the extension, bare or in brackets, and the folder
    // plays no part. A version of 000, a name too short for three digits or one without an
    // extension gives an empty text.
    EXPECT_EQ(PackageVersion("/any/folder/ABC_123.TVX"), "123");
    EXPECT_EQ(PackageVersion("ABC(205).TVX"), "205");
    EXPECT_EQ(PackageVersion("ABC_000.TVX"), "");
    EXPECT_EQ(PackageVersion("AB.TVX"), "");
    EXPECT_EQ(PackageVersion("NOEXT"), "");
    EXPECT_EQ(FormatPackageSize(1023), "1023 B");
    EXPECT_EQ(FormatPackageSize(1024), "1.00 KB");
    // The unit is chosen before rounding: one byte short of 1048576 is still shown in KB, and
    // 1023.999 rounds to 1024.00.
    EXPECT_EQ(FormatPackageSize(1048575), "1024.00 KB");
    EXPECT_EQ(FormatPackageSize(1048576 * 3 / 2), "1.50 MB");
}

// Collects what the sender reports, from any thread.
class Reporter : public IUpgradeReporter {
public:
    void OnProgress(int percent) override
    {
        Add([&] { progress.push_back(percent); });
    }
    void OnMessage(const std::string& key) override
    {
        Add([&] { messages.push_back(key); });
    }
    void OnTransferEnded(bool cartAnswered) override
    {
        Add([&] { ended.push_back(cartAnswered); });
    }
    void OnTransferFailed() override
    {
        Add([&] { ++failures; });
    }
    void OnUpgradeEnd() override
    {
        Add([&] { ++endRequests; });
    }

    bool WaitForMessage(std::chrono::milliseconds limit = kWaitLimit)
    {
        // The predicate is tested before the first sleep, so a message that came before this call
        // is not missed. When the limit passes with no message the result is false.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [this] { return !messages.empty(); });
    }
    std::vector<std::string> Messages()
    {
        // Returns a copy made under the lock, so the caller can compare it while the sender's
        // thread goes on reporting.
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> progress;
    std::vector<std::string> messages;
    std::vector<bool> ended;
    int failures = 0;
    int endRequests = 0;

private:
    // Every callback stores its report through here, so the lock and the wake-up are the same for
    // all of them.
    template <class F>
    void Add(F f)
    {
        {
            // The inner scope releases the mutex before the notification, so a woken waiter can
            // take it at once.
            std::lock_guard<std::mutex> lock(mutex);
            f();
        }
        changed.notify_all();
    }
};

// Fixture for the sender tests. UpgradeCart puts a simulated cart on a port, Package writes a file
// to send, FindCart must succeed before StartUpdate, and the outcome is then read from the
// reporter and, through Received, from the cart.
class UpgradeTest : public LinkFixture {
protected:
    // The search gives the cart's first byte about 108 ms, as a real line
    // does; on a loaded machine the simulated cart's thread can miss that
    // once, and a person would search again.
    static int FindCart(CUpgradeLink& link)
    {
        // Any result but 1 is tried again, up to five searches, and the last result is returned,
        // so a lasting failure still reaches the caller's assertion.
        int found = 0;
        for (int attempt = 0; attempt < 5 && found != 1; ++attempt)
            found = link.FindUpgradePort();
        return found;
    }
    std::string Package(const std::string& name, size_t size)
    {
        std::vector<char> bytes(size);
        // Seeding with the size gives the same bytes for the same size on each run, so a failure
        // can be repeated. Size 0 makes an empty file.
        std::mt19937 random(static_cast<unsigned>(size));
        for (char& b : bytes)
            b = static_cast<char>(random());
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    Bytes FileBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    CCartSimulator& UpgradeCart(int baud = 230400, const YmodemOptions& options = YmodemOptions(), bool refuse = false)
    {
        PacketCartConfig config;
        config.baud = baud;
        // The search test reads this version back from the link as "2.1".
        config.version = 12;
        config.refuseUpgrade = refuse;
        auto side = std::make_unique<CPacketCartSide>(config);
        // The receiver must be installed before the side is moved into AddCart, since the local
        // pointer is empty afterwards.
        side->SetUpgradeReceiver(std::make_unique<CYmodemReceiver>(options));
        return AddCart(std::move(side));
    }
    // Finds the cart, sends the package and waits for the first message.
    void Send(const std::string& package)
    {
        // The link lives only for this call, so callers judge the result by the reporter and the
        // cart. A failed assertion here leaves only this helper, which is why they wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        CUpgradeLink link(host, reporter);
        ASSERT_EQ(FindCart(link), 1);
        ASSERT_EQ(link.StartUpdate(package), 1);
        ASSERT_TRUE(reporter.WaitForMessage());
    }
    YmodemResult Received(CCartSimulator& sim)
    {
        // The result is copied inside With, so the caller holds its own copy. The cast is
        // unchecked and holds only for carts made by UpgradeCart, whose receiver is a
        // CYmodemReceiver.
        YmodemResult result;
        sim.With<CPacketCartSide>(
            [&](CPacketCartSide& s) { result = static_cast<CYmodemReceiver*>(s.UpgradeReceiver())->Result(); });
        return result;
    }

    // Sends a package to a cart that will not take it: the transfer must end
    // with a message instead of hanging with Cancel disabled.
    void ExpectTheTransferGivesUp(CUpgradeLink& link, size_t packageBytes)
    {
        ASSERT_EQ(FindCart(link), 1);
        ASSERT_EQ(link.StartUpdate(Package("FW_300.TVX", packageBytes)), 1);
        ASSERT_TRUE(reporter.WaitForMessage());
        EXPECT_EQ(reporter.Messages(), std::vector<std::string> {"IDS_TXT_430"});
        // Read as soon as the message is seen, with no further wait, so the sender has to report
        // the failure before the message.
        EXPECT_EQ(reporter.failures, 1);
        // The message can arrive while the transfer is still winding up, so its end is polled for
        // rather than expected at once.
        EXPECT_TRUE(WaitFor([&] { return !link.TransferRunning(); }));
    }
    Reporter reporter;
};

TEST_F(UpgradeTest, FindsTheCartAtEitherRateAndEntersUpgradeMode)
{
    AddCart(std::make_unique<CSyncStreamCartSide>()); // no packet cart on this port
    // The other tests put their cart at 230400; this one covers the second rate.
    CCartSimulator& sim = UpgradeCart(460800);
    CUpgradeLink link(host, reporter);
    ASSERT_EQ(FindCart(link), 1);
    EXPECT_EQ(link.CartVersion(), "2.1");
    // Finding the cart already puts it into upgrade mode, before StartUpdate is called.
    sim.With<CPacketCartSide>([](CPacketCartSide& s) { EXPECT_TRUE(s.inUpgradeMode); });
}

TEST_F(UpgradeTest, ACartThatRefusesUpgradeModeEndsTheSearch)
{
    UpgradeCart(230400, YmodemOptions(), true);
    // This cart would accept, but it comes after the refusing one. It must stay out of upgrade
    // mode, which shows that the search stopped at the refusal instead of going on to the next
    // port.
    CCartSimulator& second = UpgradeCart(230400);
    CUpgradeLink link(host, reporter);
    EXPECT_EQ(link.FindUpgradePort(), 0);
    second.With<CPacketCartSide>([](CPacketCartSide& s) { EXPECT_FALSE(s.inUpgradeMode); });
    CUpgradeLink none(host, reporter);
    // With no port to try, the search also returns 0.
    host.settings.portPaths.clear();
    EXPECT_EQ(none.FindUpgradePort(), 0);
}

// A package size and the data blocks expected for it, in the order sent.
struct TransferCase {
    size_t size;
    std::vector<int> blockSizes;
};

// GoogleTest finds this by argument lookup and prints the size in failure texts instead of the raw
// bytes of the struct.
void PrintTo(const TransferCase& c, std::ostream* os)
{
    *os << c.size << " bytes";
}

class TransferTest : public UpgradeTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTest, SendsThePackageWholeAndEndsOnTheCartsStatus)
{
    const TransferCase& c = GetParam();
    CCartSimulator& sim = UpgradeCart();
    const std::string package = Package("ABC_123.TVX", c.size);
    ASSERT_NO_FATAL_FAILURE(Send(package));
    EXPECT_EQ(reporter.Messages(), std::vector<std::string> {"IDS_TXT_419"});
    EXPECT_EQ(reporter.endRequests, 1);
    EXPECT_EQ(reporter.progress.back(), 100);
    // Progress may repeat a value but must not fall back.
    EXPECT_TRUE(std::is_sorted(reporter.progress.begin(), reporter.progress.end()));
    YmodemResult r = Received(sim);
    EXPECT_EQ(r.fileName, "ABC_123.TVX");
    EXPECT_EQ(r.declaredSize, static_cast<int64_t>(c.size));
    EXPECT_EQ(r.dataBlockSizes, c.blockSizes);
    EXPECT_EQ(r.eotCount, 2) << "the first EOT is refused and sent again";
    EXPECT_TRUE(r.endBlockReceived);
    EXPECT_EQ(r.badBlocks, 0);
    // The received data still holds the padding of the last block, so it may be longer than the
    // file. It must not be shorter, or the comparisons below would run past its end.
    ASSERT_GE(r.data.size(), c.size);
    Bytes sent = FileBytes(package);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), r.data.begin()));
    // What follows the file's bytes must be 0x1A padding: 127 bytes for the one-byte package, none
    // for 3072, where the empty range passes.
    EXPECT_TRUE(
        std::all_of(r.data.begin() + static_cast<long>(c.size), r.data.end(), [](uint8_t b) { return b == 0x1A; }));
}

// A rest of up to 128 bytes goes in a short block and a longer one in a full block: 1152 leaves
// 128 and ends with a 128-byte block, while 2177 leaves 129 and needs a third block of 1024.
INSTANTIATE_TEST_SUITE_P(Sizes, TransferTest,
                         ::testing::Values(TransferCase {3072, {1024, 1024, 1024}}, // no block of padding alone
                                           TransferCase {2048 + 129, {1024, 1024, 1024}},
                                           TransferCase {1024 + 128, {1024, 128}}, TransferCase {1, {128}}),
                         [](const ::testing::TestParamInfo<TransferCase>& info) {
                             // GoogleTest wants unique names of letters and digits, which the
                             // differing sizes provide.
                             return "Bytes" + std::to_string(info.param.size);
                         });

TEST_F(UpgradeTest, ARefusedBlockIsSentAgainUnchanged)
{
    YmodemOptions options;
    // The 4000 bytes need four blocks, so the refused one has others after it, and the byte
    // comparison shows that the resend neither lost nor doubled data.
    options.nakDataBlockOnce = 2;
    CCartSimulator& sim = UpgradeCart(230400, options);
    const std::string package = Package("FW(205).TVX", 4000);
    ASSERT_NO_FATAL_FAILURE(Send(package));
    YmodemResult r = Received(sim);
    EXPECT_EQ(r.naksSent, 2); // the block, and the first EOT
    Bytes sent = FileBytes(package);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), r.data.begin()));
    EXPECT_EQ(reporter.Messages(), std::vector<std::string> {"IDS_TXT_419"});
}

// A receiver that clears its input between the header's acknowledgement and
// its request for the data must get the first data block after the request.
TEST_F(UpgradeTest, TheFirstDataBlockWaitsForTheReceiversRequest)
{
    YmodemOptions options;
    // The pause opens a gap between acknowledgement and request. A sender that took the
    // acknowledgement as leave to go on would have its block cleared, and bytesCleared would not
    // be 0.
    options.requestDelay_ms = 50;
    CCartSimulator& sim = UpgradeCart(230400, options);
    const std::string package = Package("FW_300.TVX", 3000);
    ASSERT_NO_FATAL_FAILURE(Send(package));
    EXPECT_EQ(reporter.Messages(), std::vector<std::string> {"IDS_TXT_419"});
    YmodemResult r = Received(sim);
    EXPECT_EQ(r.bytesCleared, 0u) << "nothing was sent into the cleared input";
    Bytes sent = FileBytes(package);
    ASSERT_GE(r.data.size(), sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), r.data.begin()));
}

// A cart that falls silent gets the last block again a few times, then the
// transfer ends.
TEST_F(UpgradeTest, ASilentCartEndsTheTransfer)
{
    YmodemOptions options;
    options.silentAfterBlocks = 1;
    UpgradeCart(230400, options);
    CUpgradeLink link(host, reporter);
    // The second argument limits the resends, here to two, so the transfer gives up soon after the
    // cart falls silent.
    link.SetPatience(1, 2);
    ExpectTheTransferGivesUp(link, 3000);
}

// A cart that refuses the same block over and over (a noisy line, a broken
// receiver) ends the transfer after a few resends.
TEST_F(UpgradeTest, ACartThatRefusesEveryCopyOfABlockEndsTheTransfer)
{
    YmodemOptions options;
    options.nakDataBlockAlways = 2;
    CCartSimulator& sim = UpgradeCart(230400, options);
    CUpgradeLink link(host, reporter);
    link.SetPatience(17, 3);
    ExpectTheTransferGivesUp(link, 5000);
    // All four refusals belong to the one block: the transfer ends before any EOT, so the usual
    // refusal of the first EOT is not among them.
    EXPECT_EQ(Received(sim).naksSent, 4) << "the first copy and three resends";
}

TEST_F(UpgradeTest, TheCartsFailuresAreShownAndUpgradeModeIsLeft)
{
    // One way for the cart to fail, the message it must lead to, and how often the sender must ask
    // for the upgrade to end.
    struct Case {
        YmodemOptions options;
        std::vector<std::string> messages;
        int endRequests;
    };
    std::vector<Case> cases(4);
    cases[0].options.finalStatus = 5; // refused at the end
    cases[0].messages = {"IDS_TXT_424"};
    cases[0].endRequests = 0;
    cases[1].options.cancelAfterBlocks = 2; // cancelled with a status
    cases[1].options.cancelStatus = 3;
    cases[1].messages = {"IDS_TXT_422"};
    cases[1].endRequests = 1;
    cases[2].options.unexpectedAfterBlocks = 0x7E; // a byte the protocol has not
    cases[2].messages = {"IDS_TXT_430"};
    cases[2].endRequests = 0;
    cases[3].options.sendStatus = false; // silence after the end block
    cases[3].messages = {"IDS_TXT_430"};
    cases[3].endRequests = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        // A new reporter for each case keeps messages and counts from adding up. It is declared
        // before the link, so it outlives it.
        Reporter local;
        // Removes the previous case's cart from the search, so that only the new one can be found.
        host.settings.portPaths.clear();
        CCartSimulator& sim = UpgradeCart(230400, cases[i].options);
        CUpgradeLink link(host, local);
        ASSERT_EQ(FindCart(link), 1);
        ASSERT_EQ(link.StartUpdate(Package("FW_100.TVX", 5000)), 1);
        ASSERT_TRUE(local.WaitForMessage()) << i;
        // The cart's mode is checked below, so the transfer has to be over first, not merely
        // reported.
        ASSERT_TRUE(WaitFor([&] { return !link.TransferRunning(); })) << i;
        EXPECT_EQ(local.Messages(), cases[i].messages) << i;
        EXPECT_EQ(local.endRequests, cases[i].endRequests) << i;
        // Only the two cases where the cart gave a status are checked for having left upgrade
        // mode. The cases that end in IDS_TXT_430 are not checked for it.
        if (cases[i].messages[0] != "IDS_TXT_430") {
            sim.With<CPacketCartSide>([&](CPacketCartSide& s) { EXPECT_FALSE(s.inUpgradeMode) << "C2 sent, D2 back"; });
        }
        link.EndUpgrade();
    }
}

TEST_F(UpgradeTest, UnusablePackagesAreRefusedBeforeAnythingIsSent)
{
    CCartSimulator& sim = UpgradeCart();
    CUpgradeLink link(host, reporter);
    EXPECT_EQ(link.StartUpdate(Package("FW.TVX", 10)), 0); // no cart yet
    ASSERT_EQ(FindCart(link), 1);
    // Counted after the search, which itself sends bytes to the cart, so whatever is added later
    // could only come from StartUpdate.
    const size_t before = sim.Received().size();
    EXPECT_EQ(link.StartUpdate(""), 0);
    EXPECT_EQ(link.StartUpdate(Package("EMPTY.TVX", 0)), 0);
    EXPECT_EQ(link.StartUpdate((folder / "missing.TVX").string()), 0);
    const fs::path huge = folder / "HUGE.TVX";
    std::ofstream(huge).close();
    // One byte above the limit, the smallest size that must be refused.
    fs::resize_file(huge, static_cast<uintmax_t>(kMaxPackageBytes) + 1); // sparse: no disk used
    EXPECT_EQ(link.StartUpdate(huge.string()), 0);
    // The name comes to 129 characters with its extension, one more than a 128-byte YMODEM block
    // carries.
    EXPECT_EQ(link.StartUpdate(Package(std::string(125, 'N') + ".TVX", 100)), 0);
    // The first message is for the missing cart, the other five for the empty path, the empty
    // file, the missing file, the oversized file and the long name. They are read without waiting,
    // so StartUpdate must report a refusal before it returns.
    EXPECT_EQ(reporter.Messages(), (std::vector<std::string> {"IDS_TXT_415", "IDS_TXT_416", "IDS_TXT_416",
                                                              "IDS_TXT_416", "IDS_TXT_416", "IDS_TXT_416"}));
    // Gives a byte sent by mistake time to reach the simulated cart before the count is compared.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sim.Received().size(), before) << "not even C1 went out";
    EXPECT_FALSE(link.TransferRunning());
}

TEST_F(UpgradeTest, CancelLeavesUpgradeMode)
{
    CCartSimulator& sim = UpgradeCart();
    CUpgradeLink link(host, reporter);
    ASSERT_EQ(FindCart(link), 1);
    // No transfer has been started, so this covers leaving the mode straight after the search;
    // success brings no message.
    link.Cancel();
    EXPECT_TRUE(reporter.Messages().empty());
    sim.With<CPacketCartSide>([](CPacketCartSide& s) { EXPECT_FALSE(s.inUpgradeMode); });
    link.Cancel(); // the cart no longer answers D2
    EXPECT_EQ(reporter.Messages(), std::vector<std::string> {"IDS_TXT_431"});
}

// An independent receiver: lrzsz's rb, on the cart's end of the line.
class LrzszTest : public UpgradeTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(LrzszTest, ReceiverGetsTheFileByteForByte)
{
    // A nonzero result means the shell found no rb, and the test is skipped rather than failed.
    if (std::system("command -v rb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "lrzsz is not installed";
    const size_t size = GetParam();
    const fs::path received = folder / "received";
    fs::create_directories(received);
    PacketCartConfig config;
    auto side = std::make_unique<CPacketCartSide>(config);
    // The program takes the receiver's place on the cart's side, and its file is expected in the
    // received folder under the name the sender gave.
    side->SetUpgradeReceiver(std::make_unique<CExternalProgramSide>(
        std::vector<std::string> {"rb", "--ymodem", "-b", "-u", "-q"}, received.string()));
    AddCart(std::move(side));
    const std::string package = Package("ABC_123.TVX", size);
    CUpgradeLink link(host, reporter);
    ASSERT_EQ(FindCart(link), 1);
    ASSERT_EQ(link.StartUpdate(package), 1);
    // Has its own limit, because the message comes only after the sender has given up waiting for
    // a status.
    ASSERT_TRUE(reporter.WaitForMessage(20000ms));
    link.EndUpgrade();
    // rb is no cart: it sends no status, which the sender reports.
    EXPECT_EQ(reporter.Messages(), std::vector<std::string> {"IDS_TXT_430"});
    ASSERT_TRUE(fs::exists(received / "ABC_123.TVX"));
    // Compares the length as well: rb cuts the padding off by the size in the header, so a wrong
    // declared size would show here.
    EXPECT_EQ(FileBytes(received / "ABC_123.TVX"), FileBytes(package));
}

// 5000 bytes end in a padded full block, 4096 fill four blocks exactly, and 100 fit in one short
// block with 28 bytes of padding.
INSTANTIATE_TEST_SUITE_P(Sizes, LrzszTest, ::testing::Values(size_t {5000}, size_t {4096}, size_t {100}));

} // namespace
} // namespace linktest
