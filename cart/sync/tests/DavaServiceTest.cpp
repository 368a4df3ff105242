// The sync command service over a pty as a raw peer sees it: the opening,
// hostile lengths and selectors, acknowledged transfers, the live stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cart/acquisition/LiveSampleRing.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/Settings.h"
#include "cart/gui/EtcFile.h"
#include "cart/sync/DavaService.h"
#include "cart/sync/ProgramUpdate.h"
#include "cart/sync/tests/SyncTestSupport.h"
#include "cart/sync/tests/PtyCart.h"
#include "cartproto/SevenBit.h"
#include "cartproto/SyncCommands.h"

namespace fs = std::filesystem;
namespace sc = cartproto::sync;
using Bytes = std::vector<uint8_t>;

namespace {

// Twelve samples a frame, the same at every run: sample 0 is -1500, sample 1 is -1463, and the
// values stay within -1500..1499. The subtraction wraps in size_t for the negative ones; the cast
// to 16 bits brings them back.
std::vector<int16_t> Ramp(int frames)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 12);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i * 37) % 3000 - 1500);
    return samples;
}

// The length byte counts the text before packing, so "Ward 7 cart" starts with 11 although more
// bytes follow.
Bytes Packed(const std::string& text)
{
    Bytes out {static_cast<uint8_t>(text.size())};
    auto packed = cartproto::PackSevenBit(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// The field is padded with zeros to 32 bytes; the copy checks no length, so the text must not be
// longer than that.
Bytes Field32(const std::string& text)
{
    Bytes out(32, 0);
    std::copy(text.begin(), text.end(), out.begin());
    return out;
}

// gtest builds a new fixture for each test, so every test gets a cart of its own, started but with
// the link still unopened. Tests that need the commands call cart.Open() first.
class DavaServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cart.Start()); }
    synctest::PtyCart cart;
};

// Shows that the refusal holds for the link and not just for the first byte: it is repeated for
// each command, survives a wrong key and ends with the right one.
TEST_F(DavaServiceTest, EveryCommandIsRefusedBeforeTheOpening)
{
    // With a case in the archive, the refusals below cannot come from an empty list.
    cart.AddCase("20240102030405", "Alpha", Ramp(100));
    for (uint8_t command :
         {0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x8A, 0x8B, 0x8C, 0x90, 0x93, 0x9D, 0xA0, 0xD1, 0xD3}) {
        cart.Send({command});
        EXPECT_EQ(cart.Receive(1, 1000), Bytes {sc::kRefuse}) << std::hex << int(command);
    }
    // A wrong key is no opening either.
    Bytes wrong {sc::kHandshake};
    // As long as the real key, so it is the content that is refused and not a short command.
    wrong.insert(wrong.end(), 16, 0x11);
    cart.Send(wrong);
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    cart.Send({0x86});
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    // The handshake with its key opens the link.
    Bytes right {sc::kHandshake};
    right.insert(right.end(), sc::kHandshakeKey, sc::kHandshakeKey + 16);
    cart.Send(right);
    // The answer repeats the whole handshake: the command byte and its 16 key bytes.
    EXPECT_EQ(cart.Receive(17), right);
    cart.Send({0x86});
    // The same 0x86 that was refused a moment ago now reports the one case.
    EXPECT_EQ(cart.Receive(3), (Bytes {0x86, 0x00, 0x01}));
}

TEST_F(DavaServiceTest, TheWorkstationsDownloadCheckOpensTheLinkOnlyWhenIdle)
{
    // The activity is set before 0x91 is sent, because the same byte is refused at 2 and accepted
    // at 0.
    cartsync::g_DavaState.nActivity = 2;
    cart.Screens().neverStops = true;
    cart.Send({0x91});
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    cartsync::g_DavaState.nActivity = 0;
    cart.Send({0xBA, 0x02, 0x91});
    // One byte comes back for the three sent: what precedes 0x91 gets no answer of its own.
    EXPECT_EQ(cart.Receive(1), Bytes {0x91});
    cart.Send({0x83});
    // The identity in packed form: length 6, a byte of the letters' top bits, which is 0 for plain
    // ASCII, then the six letters. That it comes at all shows the link is open.
    EXPECT_EQ(cart.Receive(9), (Bytes {0x83, 0x06, 0x00, 'T', 'A', 'V', 'R', 'O', 'A'}));
}

TEST_F(DavaServiceTest, IdentityLengthBeyondItsBufferIsRefused)
{
    ASSERT_TRUE(cart.Open());
    Bytes hostile {0x84, 0x7F};
    hostile.insert(hostile.end(), 200, 0x41);
    // The refusal has to come on the length byte alone, since no data has been sent yet.
    cart.Send({0x84, 0xFF});
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    cart.Send(Bytes(300, 0x41)); // its data bytes are dropped as noise
    cart.Send({0x83});
    // Doubles as proof that the 300 bytes drew no answer, which would arrive here first, and that
    // the identity is unchanged.
    EXPECT_EQ(cart.Receive(9), (Bytes {0x83, 0x06, 0x00, 'T', 'A', 'V', 'R', 'O', 'A'}));
    // A text with a line break would add a key to the file.
    Bytes injected {0x84};
    auto body = Packed("ID\n[GENERAL]");
    injected.insert(injected.end(), body.begin(), body.end());
    cart.Send(injected);
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    Bytes good {0x84};
    body = Packed("Ward 7 cart");
    good.insert(good.end(), body.begin(), body.end());
    cart.Send(good);
    EXPECT_EQ(cart.Receive(1), Bytes {0x84});
    // Reading the identity back shows that the accepted text was stored, not merely acknowledged.
    cart.Send({0x83});
    Bytes expected {0x83};
    body = Packed("Ward 7 cart");
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(cart.Receive(expected.size()), expected);
}

TEST_F(DavaServiceTest, SettingSelectorsTakeOnlyPlainNames)
{
    ASSERT_TRUE(cart.Open());
    cart.Folder().WriteProgram("language/German.ini_bk", "[STRING]\n");
    cart.Folder().WriteProgram("settings.ini", "[SETTINGS]\nlanguage=English\n");
    // Sends one 0xD1 command of 5 + 3 * 32 = 101 bytes and returns its one-byte answer, or nothing
    // when none comes within 1500 ms.
    auto setting = [&](uint8_t selector, const std::string& section, const std::string& key, const std::string& value) {
        Bytes command {0xD1, selector, 0, 0, 0};
        for (const std::string& text : {section, key, value}) {
            Bytes field = Field32(text);
            command.insert(command.end(), field.begin(), field.end());
        }
        cart.Send(command);
        return cart.Receive(1, 1500);
    };
    struct Case {
        uint8_t selector;
        const char *section, *key, *value;
        Bytes answer;
    };
    // The cases run in order on one cart, so what a row stores is still there for later rows and
    // for the checks after the loop. A path separator, a line break or an unknown selector is
    // refused; a plain name is taken.
    const Case cases[] = {
        {5, "LANGITEMS", "language", "../../escaped.ini", {sc::kRefuse}},
        {5, "LANGITEMS", "language", "/tmp/x.ini_bk", {sc::kRefuse}},
        {5, "LANGITEMS", "language", "English.ini_bk", {0xD1}}, // the language in use stays
        {5, "LANGITEMS", "language", "German.ini", {0xD1}},
        {0, "SETTINGS", "volume", "3\n[GENERAL]", {sc::kRefuse}},
        {0, "SETTINGS", "volume", "3", {0xD1}},
        {7, "SETTINGS", "volume", "3", {sc::kRefuse}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setting(c.selector, c.section, c.key, c.value), c.answer) << c.value;
    // The test wrote just German.ini_bk, so the file without the suffix is the command's work.
    EXPECT_TRUE(fs::exists(cart.Folder().Program("language/German.ini")));
    char value[16] = {};
    // A limit of 15 in a zeroed buffer of 16 leaves the last byte as the terminator.
    EXPECT_EQ(GetValueFromEtcFile(cart.Folder().Program("settings.ini").c_str(), "SETTINGS", "volume", value, 15),
              ETC_OK);
    EXPECT_STREQ(value, "3");
    // Without a '.' there is no answer at all.
    EXPECT_TRUE(setting(5, "LANGITEMS", "language", "German").empty());
}

// Walks through one transfer up to its first block, then uses the two answers other than an
// acknowledgement: resend, which must repeat the block, and abort, which must leave the link
// usable.
TEST_F(DavaServiceTest, CaseDataIsResentOnRequestAndAbortedCleanly)
{
    // 2500 frames make 30000 samples, enough for the compressed recording to need more than one
    // block.
    cart.AddCase("20240102030405", "Alpha", Ramp(2500));
    ASSERT_TRUE(cart.Open());
    cart.Send({0x86});
    ASSERT_EQ(cart.Receive(3), (Bytes {0x86, 0, 1}));
    cart.Send({0x88, 0x00, 0x05}); // beyond the list
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    cart.Send({0x88, 0x00, 0x00});
    Bytes header = cart.Receive(5);
    ASSERT_EQ(header.size(), 5u);
    ASSERT_EQ(header[0], 0x88);
    EXPECT_EQ(header[1] & 0x40, 0x40);
    // The size is spread over 6 + 7 + 7 + 7 bits, highest first, and the 0x40 mark is masked off.
    // Low bytes of 0x02 and 0x2C, with the others zero, give 2 * 128 + 44 = 300.
    const uint32_t size = (uint32_t(header[1] & 0x3F) << 21) | (header[2] << 14) | (header[3] << 7) | header[4];
    // Above 140 bytes the first block is a full one, which is what makes the fixed 160 packed
    // bytes below right.
    ASSERT_GT(size, 140u);
    Bytes first = cart.Receive(160);
    cart.Send({sc::kResend});
    // The block must come again byte for byte, without moving on to the next.
    EXPECT_EQ(cart.Receive(160), first);
    cart.Send({sc::kAbort});
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kAbort});
    // The link serves on after the abort.
    cart.Send({0x80});
    EXPECT_EQ(cart.Receive(1), Bytes {0x80});
}

TEST_F(DavaServiceTest, CaseDataOfAnEmptyRecordingIsAnEmptyStream)
{
    cart.AddCase("20240102030405", "Empty", {});
    ASSERT_TRUE(cart.Open());
    cart.Send({0x86});
    ASSERT_EQ(cart.Receive(3).size(), 3u);
    cart.Send({0x88, 0x00, 0x00});
    Bytes header = cart.Receive(5);
    ASSERT_EQ(header.size(), 5u);
    // The two low size bytes suffice here, as the stream has to fit one block of 140.
    const uint32_t size = (header[3] << 7) | header[4];
    ASSERT_GT(size, 0u);
    ASSERT_LE(size, 140u);
    // A last block is sent at its own packed length, not filled up to 160 bytes, so the count is
    // worked out from size.
    Bytes block = cart.Receive(cartproto::PackedSize(size));
    cart.Send({sc::kAck});
    std::vector<uint8_t> data(size);
    ASSERT_TRUE(cartproto::UnpackSevenBit(block.data(), size, data.data()));
    uint8_t out[16];
    uLongf outLength = sizeof out;
    // No samples still means a valid zlib stream: its size is above zero, yet it unpacks to
    // nothing.
    EXPECT_EQ(uncompress(out, &outLength, data.data(), size), Z_OK);
    EXPECT_EQ(outLength, 0u);
}

// Deletion takes three steps: 0x8A selects a case, 0x8B asks and is answered with 0x8C, and 0x8D
// confirms. The patient count is checked after the failed and the successful round, so an early
// deletion would show.
TEST_F(DavaServiceTest, DeletionNeedsTheConfirmationInTime)
{
    cart.AddCase("20240102030405", "Alpha", Ramp(10));
    cart.AddCase("20240102030406", "Beta", Ramp(10));
    ASSERT_TRUE(cart.Open());
    cart.Send({0x8B});
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse}); // nothing selected
    cart.Send({0x86});
    ASSERT_EQ(cart.Receive(3), (Bytes {0x86, 0, 2}));
    cart.Send({0x8A, 0, 1});
    EXPECT_EQ(cart.Receive(1), Bytes {0x8A});
    cart.Send({0x8B});
    EXPECT_EQ(cart.Receive(1), Bytes {0x8C});
    cart.Send({0x8E}); // not the confirmation
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    EXPECT_EQ(GetPatientCount(), 2);
    // The selection outlives the failed confirmation: the question is asked again without a new
    // 0x8A.
    cart.Send({0x8B});
    EXPECT_EQ(cart.Receive(1), Bytes {0x8C});
    cart.Send({0x8D});
    EXPECT_EQ(cart.Receive(1), Bytes {0x8D});
    EXPECT_EQ(GetPatientCount(), 1);
    EXPECT_FALSE(fs::exists(GetArchiveDir() + "20240102030405.ecg")); // the older case was at index 1
    // One case is left, so index 1, valid a moment ago, now lies beyond the list.
    cart.Send({0x8A, 0, 1});
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
}

// A case index with a byte of bit 7 set was masked to another case's
// (0x88 0x80 0x00 sent case 0's recording, 0x8A 0x00 0x81 selected case 1).
// Every command that takes an index refuses it, and nothing else comes.
TEST_F(DavaServiceTest, AnIndexWithBit7IsRefusedNotMasked)
{
    // Two cases are needed: with bit 7 masked off, every index below would be 0 or 1 and thus name
    // an existing case.
    cart.AddCase("20240102030405", "Alpha", Ramp(100));
    cart.AddCase("20240102030406", "Beta", Ramp(100));
    ASSERT_TRUE(cart.Open());
    cart.Send({0x86});
    ASSERT_EQ(cart.Receive(3), (Bytes {0x86, 0, 2}));
    for (const Bytes& command :
         {Bytes {0x87, 0x80, 0x00}, Bytes {0x88, 0x80, 0x00}, Bytes {0x88, 0x00, 0x81}, Bytes {0x8A, 0x00, 0x81}}) {
        SCOPED_TRACE(::testing::PrintToString(command));
        cart.Send(command);
        EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
        // The 200 ms of silence show that neither a header nor a block follows the refusal.
        EXPECT_TRUE(cart.Drain(200).empty());
    }
    // Nothing was selected, so nothing is deleted.
    cart.Send({0x8B});
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    EXPECT_EQ(GetPatientCount(), 2);
    // The index as data bytes is served.
    cart.Send({0x8A, 0x00, 0x01});
    EXPECT_EQ(cart.Receive(1), Bytes {0x8A});
}

TEST_F(DavaServiceTest, ClockAndRestartAnswers)
{
    // The hooks run on the link's thread.
    std::atomic<int> year {-1}, month {-1}, action {-1};
    // SetUp() has already started the cart; it is stopped while the hooks are replaced, because
    // the link's thread calls them. The restarted link then has to be opened again.
    cart.Stop();
    cart.Hooks().setClock = [&](const std::tm& t) {
        year = t.tm_year;
        month = t.tm_mon;
        return true;
    };
    cart.Hooks().restart = [&](int a) { action = a; };
    ASSERT_TRUE(cart.Start());
    ASSERT_TRUE(cart.Open());
    cart.Send({0x85, 24, 13, 1, 10, 20, 30}); // month 13 is January of the next year
    EXPECT_EQ(cart.Receive(1), Bytes {0x85});
    // tm_year counts from 1900 and tm_mon from 0. Year 24 is 124, and month 13 carries into 125
    // with month 0. The values are read without waiting, so the hook must have run before the
    // answer was sent.
    EXPECT_EQ(year.load(), 125);
    EXPECT_EQ(month.load(), 0);
    cart.Send({0xD3, 3});
    EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
    // -1 is the starting value, so the refused action never reached the hook.
    EXPECT_EQ(action.load(), -1);
    cart.Send({0xD3, 1});
    EXPECT_EQ(cart.Receive(1), Bytes {0xD3});
    // The answer goes out first, then the cart acts.
    for (int i = 0; i < 500 && action.load() == -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(action.load(), 1);
}

class LiveStreamTest : public DavaServiceTest {
protected:
    // Frames with the lead II sample of each one as given.
    void FillRing(const std::vector<int16_t>& leadII, uint8_t pace = 0)
    {
        // Lead II is samples[1] of a frame. One Write() for each value keeps the order, so the
        // test can tell the frames apart by this sample alone.
        for (int16_t v : leadII) {
            LiveFrame frame;
            frame.samples[1] = v;
            g_LiveSampleRing.Write(frame, pace, 0, 0);
        }
    }
};

TEST_F(LiveStreamTest, FramesSaturateAndTheStreamStartsEvenOnTheLastPost)
{
    ASSERT_TRUE(cart.Open());
    cart.Screens().postsToStart = 20; // reached only on the last post
    cart.Send({0x90});
    ASSERT_EQ(cart.Receive(1), Bytes {0x90});
    // Written after the stream's answer, these are the frames it sends: two exact limits and three
    // values beyond the 12-bit range of -2048..2047.
    FillRing({0, -2048, 2047, 2048, -3000, 4000});
    // Frame 0 is followed by the status packet.
    Bytes first = cart.Receive(15 + 3);
    ASSERT_EQ(first.size(), 18u);
    // The status packet takes the 3 bytes after the 15 of frame 0 and starts with 0xA0.
    EXPECT_EQ(first[15], 0xA0);
    Bytes rest = cart.Receive(5 * 15);
    ASSERT_EQ(rest.size(), 75u);
    // Puts frame 0 back in front without the status packet, so that frame f starts at f * 15.
    rest.insert(rest.begin(), first.begin(), first.begin() + 15);
    const int16_t expected[] = {0, -2048, 2047, 2047, -2048, 2047};
    for (int f = 0; f < 6; ++f) {
        int16_t samples[8];
        bool paced = true;
        ASSERT_TRUE(sc::ParseLiveFrame(&rest[static_cast<size_t>(f) * 15], samples, paced));
        EXPECT_FALSE(paced);
        // Lead II is index 1 in the ring but comes first among the 8 samples on the wire. 2048
        // arrives as 2047 and -3000 as -2048.
        EXPECT_EQ(samples[0], expected[f]) << f;
    }
    cart.Send({0x91});
    // The acquisition ends: end-of-stream, then the stop answer.
    EXPECT_EQ(cart.Receive(2), (Bytes {sc::kStreamEnd, 0x91}));
    EXPECT_EQ(cartsync::g_DavaState.nActivity.load(), 0);
}

TEST(LiveFrameTest, OffsetBinaryAndPaceMark)
{
    struct Case {
        int16_t sample;
        unsigned wire;
    };
    // The wire value is the sample plus 2048, held within 0..0xFFF: 0 becomes 0x800, while 2048
    // would be 0x1000 and stays at 0xFFF. -32768 checks that the limit also holds at the end of
    // the 16-bit range.
    const Case cases[] = {{0, 0x800}, {-2048, 0x000}, {2047, 0xFFF}, {2048, 0xFFF}, {-2049, 0x000}, {-32768, 0}};
    for (const Case& c : cases) {
        int16_t frame[12] = {};
        frame[1] = c.sample;
        uint8_t bytes[15];
        sc::BuildLiveFrame(frame, true, bytes);
        EXPECT_EQ(bytes[0], 0xF0);
        // Data bytes carry 7 bits; the missing top bits are gathered in bytes[1], bit 0 for
        // bytes[3] and bit 1 for bytes[4]. For 2047, hi is 0x0F and lo is 0x7F | 0x80 = 0xFF,
        // together 0xFFF.
        const unsigned hi = (bytes[3] | ((bytes[1] & 1) << 7)) & 0x0F;
        const unsigned lo = bytes[4] | ((bytes[1] & 2) << 6);
        EXPECT_EQ((hi << 8) | lo, c.wire) << c.sample;
        // Eight samples of 12 bits fill the 12 bytes from index 3 on. They must stay below 0x80,
        // where the command and status bytes begin.
        for (int i = 3; i < 15; ++i)
            EXPECT_LT(bytes[i], 0x80);
    }
}

TEST(CaseRecordTextTest, StatementAndMeasurementLists)
{
    int32_t flags[200] = {};
    // The index is the statement code itself, and the list gives the set codes in rising order,
    // each followed by a colon.
    flags[23] = flags[102] = 1;
    EXPECT_EQ(cartsync::StatementCodeList(flags), "23:102:");
    flags[114] = flags[115] = flags[126] = 1;
    EXPECT_EQ(cartsync::StatementCodeList(flags), "23:102:"); // two held codes: neither they nor 126
    // With 120 set beside 114 and 115, all three are listed, and 126 with them.
    flags[120] = 1;
    EXPECT_EQ(cartsync::StatementCodeList(flags), "23:102:114:115:120:126:");
    const int32_t global[13] = {72, 96, 160, 88, 0, 380, 410, 453, 300, 400, 0, 0, 0};
    // The output order differs from the array's: global[2] (160) comes before global[1] (96). A 0
    // in global[4] leaves its place empty, 453 is written in tenths as 45.3, and the amplitudes in
    // thousandths lose their sign, so -800 becomes 0.80.
    EXPECT_EQ(cartsync::MeasurementList(global, 1250, -800), "72;160;96;88;;380;410;45.3;30.0;40.0;1.25;0.80;");
    const int32_t slow[13] = {29, 0, 0, 0, 0, 0, 0, -3600, -3601, 0, 0, 0, 0};
    // Empty and zero are distinct: 29 in the first place, the zeros up to global[6], and -3600 and
    // -3601 in the tenths places leave nine empty fields. The 0 in global[9] is a real value, 0.0,
    // and so are the two zero amplitudes.
    EXPECT_EQ(cartsync::MeasurementList(slow, 0, 0), ";;;;;;;;;0.0;0.00;0.00;");
    // A lead without signal has no amplitude: its place stays empty.
    EXPECT_EQ(cartsync::MeasurementList(global, std::nullopt, -800), "72;160;96;88;;380;410;45.3;30.0;40.0;;0.80;");
}

} // namespace

namespace {

class ProgramUpdateLinkTest : public DavaServiceTest {
protected:
    // The folder and the hook are set up before the base SetUp() starts the cart, so the link's
    // thread finds them complete.
    void SetUp() override
    {
        install = cart.Folder().File("opt");
        fs::create_directories(install + "/tavroa");
        synctest::WriteText(install + "/tavroa/tavroa", "old program");
        // Called on the link's thread. The inner block releases the lock before the package is
        // received, so Version() never waits for a transfer.
        cart.Hooks().programUpdate = [this](cartproto::IByteStream& link, uint32_t size, const std::string& v) {
            {
                std::lock_guard<std::mutex> guard(versionLock);
                version = v;
            }
            return cartsync::ReceiveProgramUpdate(link, size, cart.Folder().Program("TAVROA_UPDATE"), install, {}, 200)
                .Ok();
        };
        DavaServiceTest::SetUp();
        ASSERT_TRUE(cart.Open());
    }
    // Announces the package and sends it block by block; a block listed in
    // cut goes out short once first.
    void SendPackage(const std::string& package, int cutBlock = -1)
    {
        // Four 7-bit bytes carry the size, highest first: 300 goes out as 0, 0, 0x02, 0x2C. The 1
        // and 5 after it are the version.
        const uint32_t size = static_cast<uint32_t>(package.size());
        cart.Send({0xA0, static_cast<uint8_t>((size >> 21) & 0x7F), static_cast<uint8_t>((size >> 14) & 0x7F),
                   static_cast<uint8_t>((size >> 7) & 0x7F), static_cast<uint8_t>(size & 0x7F), 1, 5});
        ASSERT_EQ(cart.Receive(1), Bytes {0xA0});
        // Blocks hold 140 bytes before packing and the last one the rest: 300 bytes go as 140, 140
        // and 20. The next block waits for the acknowledgement. A failed ASSERT returns from this
        // helper only; the calling test runs on.
        for (size_t at = 0, block = 0; at < package.size(); at += 140, ++block) {
            const size_t n = std::min<size_t>(140, package.size() - at);
            Bytes packed = cartproto::PackSevenBit(reinterpret_cast<const uint8_t*>(package.data()) + at, n);
            // Five bytes of the block go out and then nothing, until the receiver asks again; the
            // whole block is then sent from its start. The default of -1 matches no block.
            if (static_cast<int>(block) == cutBlock) {
                cart.Send(Bytes(packed.begin(), packed.begin() + 5));
                ASSERT_EQ(cart.Receive(1), Bytes {sc::kResend});
            }
            cart.Send(packed);
            ASSERT_EQ(cart.Receive(1), Bytes {sc::kAck}) << block;
        }
    }
    std::string Version()
    {
        std::lock_guard<std::mutex> guard(versionLock);
        return version;
    }
    std::string install;
    std::mutex versionLock; // the update runs on the link's thread
    std::string version;
};

TEST_F(ProgramUpdateLinkTest, CheckedPackageReplacesTheProgramAfterARepeatedBlock)
{
    const std::string tree = cart.Folder().File("tree");
    synctest::WriteText(tree + "/tavroa/tavroa", std::string(1000, 'n'));
    ASSERT_TRUE(cartsync::BuildProgramPackage(tree, cart.Folder().File("package.tgz")));
    // Block 1 is the second one, so the cut takes place only when the package is longer than 140
    // bytes.
    SendPackage(synctest::ReadText(cart.Folder().File("package.tgz")), 1);
    // The link serves again once the update is done.
    cart.Send({0x80});
    // The answer can come only after the package is unpacked and installed, hence the longer wait
    // of 5000 ms.
    EXPECT_EQ(cart.Receive(1, 5000), Bytes {0x80});
    // The version bytes 1 and 5 are joined with a two-digit second part.
    EXPECT_EQ(Version(), "1.05");
    EXPECT_EQ(synctest::ReadText(install + "/tavroa/tavroa"), std::string(1000, 'n'));
    EXPECT_FALSE(fs::exists(cart.Folder().Program("TAVROA_UPDATE")));
}

// A size byte with bit 7 set was masked: the update began, to a length the
// workstation did not send. It is refused before anything is received, and
// the link serves on.
TEST_F(ProgramUpdateLinkTest, ASizeByteWithBit7IsRefused)
{
    // Each row is 300 with bit 7 set in one byte. Masked, all three would announce a plausible
    // package, so a refusal can come from that bit alone.
    for (const Bytes& size : {Bytes {0x80, 0, 0x02, 0x2C}, Bytes {0, 0, 0x82, 0x2C}, Bytes {0, 0, 0x02, 0xAC}}) {
        SCOPED_TRACE(::testing::PrintToString(size));
        Bytes command {0xA0};
        command.insert(command.end(), size.begin(), size.end());
        command.insert(command.end(), {1, 5});
        cart.Send(command);
        EXPECT_EQ(cart.Receive(1), Bytes {sc::kRefuse});
        cart.Send({0x80});
        EXPECT_EQ(cart.Receive(1), Bytes {0x80});
    }
    // An empty version shows that the update hook was not called for any of the rows.
    EXPECT_EQ(Version(), "");
    EXPECT_EQ(synctest::ReadText(install + "/tavroa/tavroa"), "old program");
}

TEST_F(ProgramUpdateLinkTest, DamagedPackageLeavesTheOldProgram)
{
    // 300 letters are no gzip archive, yet SendPackage() expects every block to be acknowledged:
    // the content is judged after the last one has arrived.
    SendPackage(std::string(300, 'x'));
    cart.Send({0x80});
    EXPECT_EQ(cart.Receive(1, 5000), Bytes {0x80});
    EXPECT_EQ(synctest::ReadText(install + "/tavroa/tavroa"), "old program");
    // The received package is removed after a failed update too.
    EXPECT_FALSE(fs::exists(cart.Folder().Program("TAVROA_UPDATE")));
}

TEST(ProgramUpdateProgressTest, PercentOfManyBlocksDoesNotOverflow)
{
    // 2^27 bytes make 958698 blocks, an even number, so half of them is exactly 50 percent.
    const int64_t blocks = (int64_t(1) << 27) / 140;
    EXPECT_EQ(cartsync::BlockPercent(blocks, blocks), 100);
    EXPECT_EQ(cartsync::BlockPercent(blocks / 2, blocks), 50);
    // A package of no blocks gives 0 instead of a division by zero.
    EXPECT_EQ(cartsync::BlockPercent(0, 0), 0);
}

} // namespace
