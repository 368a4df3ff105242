// Hostile cart replies, each given to CaseFetch and to the workstation's own
// download link: both speak the one protocol of cartproto, so what one
// refuses the other refuses too.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cartproto/SevenBit.h"
#include "casefetch/CartCommands.h"
#include "casefetch/CaseRecord.h"
#include "workstation/cartlink/tests/sim/CaseCartSide.h"
#include "workstation/download/CartDownloadLink.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The cart's side of one exchange: the reply, byte by byte, whatever is
// written; nothing more once it is read out.
class CScriptedLine : public cartproto::IByteStream {
public:
    // Takes the whole reply up front, so the answer is already waiting before a command is
    // written.
    explicit CScriptedLine(Bytes reply) : m_reply(std::move(reply)) {}
    int Read(uint8_t* buffer, int count) override
    {
        // Hands out at most what is left and returns that number at once: a short count, then 0,
        // stands for a cart that has gone quiet.
        int n = 0;
        while (n < count && m_at < m_reply.size())
            buffer[n++] = m_reply[m_at++];
        return n;
    }
    // Reports every byte as written and keeps none, so the reply cannot depend on what was asked.
    int Write(const uint8_t*, int count) override { return count; }
    int BytesWaiting() override { return static_cast<int>(m_reply.size() - m_at); }
    // Reports success but drops nothing. The reply is there from the start, so a purge that
    // emptied it would take away the answer under test.
    bool Purge(bool, bool) override { return true; }

private:
    Bytes m_reply;
    // Index of the next byte to hand out. It never passes the reply's size, so the subtraction in
    // BytesWaiting cannot wrap.
    size_t m_at = 0;
};

Bytes Packed(const std::string& text)
{
    return cartproto::PackSevenBit(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

Bytes Deflated(const Bytes& data)
{
    // On entry to compress2 this is the room in the buffer; on return it is the length really
    // used, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

// The answer to 0x88: the echo, the size header (27 size bits, 0x40 of the
// first byte for deflated data; the workstation reads its kind 4 there) and
// the first `sent` bytes of `file` in blocks of 140.
Bytes DataReply(const Bytes& file, uint32_t declared, bool deflated, size_t sent)
{
    // The 27 size bits are split 6, 7, 7 and 7, highest first. For 9,740 the four bytes are 0, 0,
    // 76 and 12, since 76 * 128 + 12 = 9,740.
    Bytes reply {0x88, static_cast<uint8_t>((deflated ? 0x40 : 0) | ((declared >> 21) & 0x3F)),
                 cartproto::DataByte(static_cast<int>(declared >> 14)),
                 cartproto::DataByte(static_cast<int>(declared >> 7)), cartproto::DataByte(static_cast<int>(declared))};
    // Each block is packed by itself and the last may be short: 9,740 bytes make 69 blocks of 140
    // and one of 80. The caller must keep `sent` within the file's size, which is not checked
    // here.
    for (size_t at = 0; at < sent; at += 140) {
        Bytes block = cartproto::PackSevenBit(file.data() + at, std::min<size_t>(140, sent - at));
        reply.insert(reply.end(), block.begin(), block.end());
    }
    return reply;
}

// Builds a reply with a single field. The length is the caller's and counts the text before
// packing, so "0001" goes with 4.
Bytes InfoReply(uint8_t fieldCount, uint8_t field, uint8_t length, const std::string& text)
{
    Bytes reply {0x87, fieldCount, field, length};
    Bytes packed = Packed(text);
    reply.insert(reply.end(), packed.begin(), packed.end());
    return reply;
}

enum class Command { Identity, Count, Info, Data };

struct Reply {
    // Shown when a row fails, and also searched by the test: the row with "9,740" in its text gets
    // an extra check.
    const char* what;
    Command command;
    Bytes bytes;
    // The one expectation held against both receivers.
    bool refused;
};

// Each command has an intact reply that must be taken. The bit 7 rows differ from it in a single
// bit, so a refusal there can only come from that bit.
std::vector<Reply> Replies()
{
    // 400 frames of 12 leads (1 s at 400 Hz), and 800 (19,200 bytes).
    const Bytes second = cartsim::MakeCaseEcg(1.0);
    // Only the first 9,740 bytes go into the reply. A frame is 24 bytes, so they hold 405 whole
    // frames (9,720 bytes) and 20 bytes of the next.
    const Bytes twoSeconds = cartsim::MakeCaseEcg(2.0);
    const Bytes deflated = Deflated(second);
    // The header declares the deflated length, not the 9,600 bytes of the recording.
    const uint32_t size = static_cast<uint32_t>(deflated.size());
    // Works on a copy, so the intact reply stays usable for the other rows. Offset 0 is the
    // command's echo, so the size bytes of a data reply are at 1 to 4.
    const auto withBit7 = [](Bytes bytes, size_t at) {
        bytes[at] |= 0x80;
        return bytes;
    };
    const Bytes data = DataReply(deflated, size, true, deflated.size());
    const Bytes info = InfoReply(1, 0, 4, "0001");
    const Bytes count {0x86, 0x00, 0x03};
    // 7 is the length of "ECG-100" as text; packed, it takes 8 bytes on the line.
    Bytes identity {0x83, 7};
    const Bytes name = Packed("ECG-100");
    identity.insert(identity.end(), name.begin(), name.end());
    return {
        {"a whole deflated recording", Command::Data, data, false},
        {"bit 7 in the first size byte", Command::Data, withBit7(data, 1), true},
        {"bit 7 in the second size byte", Command::Data, withBit7(data, 2), true},
        {"bit 7 in the third size byte", Command::Data, withBit7(data, 3), true},
        {"bit 7 in the fourth size byte", Command::Data, withBit7(data, 4), true},
        // The cart sends 19,200 bytes; the header declares 9,740, which
        // ends in the middle of frame 406.
        {"a raw recording declared as 9,740 of its 19,200 bytes", Command::Data,
         DataReply(twoSeconds, 9740, false, 9740), true},
        {"a field", Command::Info, info, false},
        {"bit 7 in a field's length byte", Command::Info, withBit7(info, 3), true},
        {"bit 7 in a field's number", Command::Info, withBit7(info, 2), true},
        {"bit 7 in the field count", Command::Info, withBit7(info, 1), true},
        {"a count", Command::Count, count, false},
        {"bit 7 in the count's high byte", Command::Count, withBit7(count, 1), true},
        {"bit 7 in the count's low byte", Command::Count, withBit7(count, 2), true},
        {"a name", Command::Identity, identity, false},
        {"bit 7 in the name's length byte", Command::Identity, withBit7(identity, 1), true},
    };
}

class HostileReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/casefetch-reply-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

} // namespace

TEST_F(HostileReplyTest, CaseFetchAndTheWorkstationRefuseTheSameReplies)
{
    for (const Reply& reply : Replies()) {
        SCOPED_TRACE(reply.what);
        {
            // Reading uses up a line, so each receiver gets a fresh one. Declared before the port,
            // it also outlives it.
            CScriptedLine line(reply.bytes);
            casefetch::CCartPort port;
            port.Attach(line);
            bool taken = false;
            std::string why;
            switch (reply.command) {
            case Command::Identity: {
                std::string name;
                taken = casefetch::CmdIdentity(port, name);
                break;
            }
            case Command::Count: {
                int count = 0;
                taken = casefetch::CmdCaseCount(port, count);
                break;
            }
            case Command::Info: {
                casefetch::CaseRecord record;
                std::string line;
                // This command and CmdCaseData return 0 for success, while the two above return
                // true; `taken` brings them to one meaning.
                taken = casefetch::CmdCaseInfo(port, 0, record, line) == 0;
                break;
            }
            case Command::Data: {
                const std::string work = (folder / "ECG100_0001_20240301090000").string() + "/";
                const int error = casefetch::CmdCaseData(port, "", work, 0, 1, {}, &why);
                taken = error == 0;
                // Clears whatever the row left, since the next data row uses the same path.
                fs::remove_all(work);
                if (reply.refused) {
                    // A refused recording must end with exactly 5; another error number fails the
                    // row even though nothing was taken.
                    EXPECT_EQ(error, 5);
                }
                break;
            }
            }
            // A mismatch is recorded without ending the test, so the workstation still gets the
            // same reply and the later rows still run.
            EXPECT_EQ(taken, !reply.refused) << "CaseFetch";
            if (std::string(reply.what).find("9,740") != std::string::npos) {
                // The reason must give the declared size in plain digits, without the comma of the
                // row's text.
                EXPECT_NE(why.find("9740"), std::string::npos) << why;
            }
        }
        {
            CScriptedLine line(reply.bytes);
            CCartDownloadLink link(line);
            bool taken = false;
            switch (reply.command) {
            case Command::Identity: {
                std::string name;
                taken = link.ReadIdentity(name);
                break;
            }
            case Command::Count: {
                int count = 0;
                taken = link.ReadCaseCount(count);
                break;
            }
            case Command::Info: {
                std::vector<tgDEVICECASEINFO> records;
                taken = link.ReadCaseInfos(1, "", records);
                break;
            }
            case Command::Data: {
                const fs::path caseFolder = folder / "case";
                // Made before the call and removed after it, so each data row starts with an empty
                // folder.
                fs::create_directories(caseFolder);
                taken = link.ReceiveCase(0, 0, caseFolder.string());
                fs::remove_all(caseFolder);
                break;
            }
            }
            EXPECT_EQ(taken, !reply.refused) << "the workstation";
        }
    }
}
