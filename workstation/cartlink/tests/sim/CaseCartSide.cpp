/*
 * Serves a list of cases to a downloading workstation. Incoming bytes are gathered into commands
 * with their arguments, and short answers go out at once. Case information and case data are first
 * queued as chunks, which 0x8F acknowledgements then release. Replies pass through one Send, where
 * pacing and the silent-line fault apply. Deleting runs over three commands, mark, confirm and
 * delete, with the chosen index kept between them.
 */
#include "workstation/cartlink/tests/sim/CaseCartSide.h"

#include <zlib.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "cartproto/SevenBit.h"

namespace cartsim {

namespace {

// The length byte holds seven bits and the same mask limits the text, so the two agree: a text of
// 130 characters goes out as length 2 and its first two characters.
Bytes PackedText(const std::string& text)
{
    Bytes out {static_cast<uint8_t>(text.size() & 0x7F)};
    Bytes packed = cartproto::PackSevenBit(reinterpret_cast<const uint8_t*>(text.data()), text.size() & 0x7F);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// Needs both argument bytes, high half first: 2, 5 gives 261.
int Join(const Bytes& args)
{
    return cartproto::Join14(args[0], args[1]);
}

} // namespace

// Samples are interleaved by frame, with each lead a quarter hertz faster than the one before,
// from 1 Hz up. Part frames are cut off: 0.5 seconds of 12 leads gives 200 frames and 4800 bytes.
Bytes MakeCaseEcg(double seconds, int leads)
{
    const size_t frames = static_cast<size_t>(seconds * 400);
    Bytes bytes;
    bytes.reserve(frames * static_cast<size_t>(leads) * 2);
    for (size_t f = 0; f < frames; ++f) {
        for (int lead = 0; lead < leads; ++lead) {
            double t = f / 400.0;
            int16_t v = static_cast<int16_t>(400 * std::sin(2 * M_PI * (1.0 + 0.25 * lead) * t));
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    }
    return bytes;
}

SimCase MakeSimCase(const std::string& id, const std::string& name, const std::string& time, double seconds)
{
    SimCase c;
    c.fields = {{0, id},
                {1, std::string("H").append(id)},
                {2, name},
                {3, time},
                {4, std::string("1")},
                {18, std::string("0")},
                {21, std::string("72;160;100;96;180;400;420;60;45;50;1.20;0.80;")}};
    c.ecg = MakeCaseEcg(seconds);
    return c;
}

void CCaseCartSide::Send(const Bytes& bytes, CLineOut& out)
{
    // The delay for the whole answer comes before its first byte: at 87, 1000 bytes wait 87 ms.
    // The sleep runs on the simulator's thread with its lock held, so With and Received block
    // meanwhile.
    if (m_config.microsPerByte > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(m_config.microsPerByte * bytes.size()));
    for (uint8_t b : bytes) {
        // sentBytes runs on across answers, so the limit can fall in the middle of one, and later
        // answers stay silent too.
        if (m_config.silentAfterBytes >= 0 && sentBytes >= m_config.silentAfterBytes)
            return;
        out.Send(b);
        ++sentBytes;
    }
}

// Sends queued chunks up to and including the first that waits for an acknowledgement. The 0x8F
// for the last one finds the queue empty and ends the waiting.
void CCaseCartSide::SendUntilAck(CLineOut& out)
{
    while (!m_chunks.empty()) {
        Chunk chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        Send(chunk.bytes, out);
        if (chunk.waitsForAck) {
            m_awaitingAck = true;
            return;
        }
    }
    m_awaitingAck = false;
}

void CCaseCartSide::OnReceive(const uint8_t* bytes, size_t count, int, CLineOut& out)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        // A command with arguments runs once two bytes have followed it, possibly from a later
        // read. Until then even 0x8F counts as an argument.
        if (m_pending >= 0) {
            m_args.push_back(b);
            if (m_args.size() == 2) {
                uint8_t command = static_cast<uint8_t>(m_pending);
                m_pending = -1;
                Command(command, out);
            }
            continue;
        }
        // Acknowledgements are counted even when none is awaited, but only an awaited one releases
        // more data.
        if (b == 0x8F) {
            ++blocksAcknowledged;
            if (m_awaitingAck)
                SendUntilAck(out);
            continue;
        }
        if (b == 0x87 || b == 0x88 || b == 0x8A) {
            m_pending = b;
            m_args.clear();
            continue;
        }
        Command(b, out);
    }
}

void CCaseCartSide::OnTick(Clock::time_point now, CLineOut& out)
{
    // The time is cleared before sending, so a delayed delete is echoed once.
    if (m_deletedEchoAt && now >= *m_deletedEchoAt) {
        m_deletedEchoAt.reset();
        Send({0x8D}, out);
    }
}

void CCaseCartSide::Command(uint8_t command, CLineOut& out)
{
    // This sits behind the argument gathering, so a command with arguments gets one garbage
    // answer, after its second argument.
    if (m_config.garbage) {
        Send({0x13, 0x7E, 0x00}, out);
        return;
    }
    switch (command) {
    case 0x91:
    case 0x9D:
        // An abandon drops the unsent chunks in both dialects; only the echo depends on the
        // workstation dialect.
        if (command == 0x9D) {
            ++abandons;
            m_chunks.clear();
            m_awaitingAck = false;
        }
        if (m_config.workstationDialect)
            Send({command}, out);
        break;
    case 0x93:
        if (m_config.workstationDialect && m_config.rate_Hz > 0) {
            uint8_t high, low;
            cartproto::Split14(m_config.rate_Hz, high, low);
            Send({0x93, high, low}, out);
        }
        break;
    case 0x8C:
        if (m_config.workstationDialect && !m_config.refuseDelete) {
            // The count must be taken before the list is cleared.
            deletes += static_cast<int>(cases.size());
            cases.clear();
            Send({0x8C}, out);
        }
        break;
    case 0x80:
        Send({command}, out);
        break;
    case 0x8D:
        // As a cart does, the case marked and confirmed goes with 0x8D.
        if (m_confirmed >= 0 && m_confirmed < static_cast<int>(cases.size())) {
            // The case goes at once, and deleteAnswerMs delays only the echo. Later cases move
            // down one index, so after case 0 is deleted the former case 1 answers to 0. When no
            // case is confirmed, 0x8D is still echoed but deletes nothing.
            cases.erase(cases.begin() + m_confirmed);
            ++deletes;
            if (m_config.deleteAnswerMs > 0) {
                m_confirmed = -1;
                m_deletedEchoAt = Clock::now() + std::chrono::milliseconds(m_config.deleteAnswerMs);
                break;
            }
        }
        m_confirmed = -1;
        Send({command}, out);
        break;
    case 0x82: {
        Bytes reply {0x82};
        Bytes text = PackedText(m_config.version);
        reply.insert(reply.end(), text.begin(), text.end());
        Send(reply, out);
        break;
    }
    case 0x83: {
        Bytes reply {0x83};
        Bytes text = PackedText(m_config.identity);
        reply.insert(reply.end(), text.begin(), text.end());
        Send(reply, out);
        break;
    }
    case 0x86: {
        uint8_t high, low;
        cartproto::Split14(m_config.claimedCases >= 0 ? m_config.claimedCases : static_cast<int>(cases.size()), high,
                           low);
        Send({0x86, high, low}, out);
        break;
    }
    case 0x87: {
        int index = Join(m_args);
        if (index >= static_cast<int>(cases.size()))
            return; // no such case: the cart stays silent
        const SimCase& c = cases[static_cast<size_t>(index)];
        m_chunks.clear();
        // A claimed count changes only this header byte; the fields that follow are still the ones
        // the case holds.
        const size_t declared = c.claimedFields >= 0 ? static_cast<size_t>(c.claimedFields) : c.fields.size();
        m_chunks.push_back({{0x87, static_cast<uint8_t>(declared)}, false});
        for (const auto& [field, text] : c.fields) {
            Bytes entry {static_cast<uint8_t>(field)};
            Bytes packed = PackedText(text);
            entry.insert(entry.end(), packed.begin(), packed.end());
            // Empty fields and those numbered 22 or higher wait for no acknowledgement and go out
            // along with the next chunk. For a MakeSimCase case with a non-empty id, the header
            // and field 0 leave together, and field 1 follows the first 0x8F.
            m_chunks.push_back({entry, !text.empty() && field < 22});
        }
        SendUntilAck(out);
        break;
    }
    case 0x88: {
        int index = Join(m_args);
        if (index >= static_cast<int>(cases.size()))
            return;
        const SimCase& c = cases[static_cast<size_t>(index)];
        m_chunks.clear();
        // The plain dialect sends 0x88 once ahead of the files; the workstation dialect repeats it
        // before each file, in the loop below.
        if (!m_config.workstationDialect)
            m_chunks.push_back({{0x88}, false});
        auto selector = c.fields.find(18);
        bool both = selector != c.fields.end() && selector->second == "2";
        std::vector<const Bytes*> files {&c.ecg};
        if (both)
            files.push_back(&c.vcg);
        // A ZIP replaces both the ECG and the VCG, whatever field 18 says.
        if (m_config.workstationDialect && !c.zip.empty())
            files = {&c.zip};
        for (const Bytes* file : files) {
            Bytes data = *file;
            const bool zip = file == &c.zip;
            if (c.compress && !zip) {
                // compressBound gives the largest size the result can need, and compress2 writes
                // the real size back, to which the buffer is then cut.
                uLongf size = compressBound(static_cast<uLong>(data.size()));
                Bytes packed(size);
                compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), 6);
                packed.resize(size);
                data = packed;
            }
            if (m_config.workstationDialect)
                m_chunks.push_back({{0x88}, false});
            // Only the first file's header can carry the false size; its data still goes out in
            // full.
            const bool declared = c.declaredBytes >= 0 && file == files.front();
            uint32_t n = static_cast<uint32_t>(declared ? c.declaredBytes : data.size());
            // The size, taken after compression, is spread over 4 + 7 + 7 + 7 bits, which leaves
            // the upper bits of the first byte for the 0x40 and 0x50 marks. An uncompressed file
            // of 4800 bytes gives 0, 0, 37, 64, as 37 * 128 + 64 is 4800.
            uint8_t b0 = static_cast<uint8_t>(((n >> 21) & 0x0F) | (zip ? 0x50 : c.compress ? 0x40 : 0));
            m_chunks.push_back({{b0, static_cast<uint8_t>((n >> 14) & 0x7F), static_cast<uint8_t>((n >> 7) & 0x7F),
                                 static_cast<uint8_t>(n & 0x7F)},
                                false});
            // Blocks carry up to 140 bytes before packing and wait for an acknowledgement one by
            // one: 4800 bytes make 34 full blocks and one of 40. An empty file sends its header
            // alone.
            for (size_t at = 0; at < data.size(); at += 140) {
                size_t length = std::min<size_t>(140, data.size() - at);
                Bytes block = cartproto::PackSevenBit(data.data() + at, length);
                // The high-bit bytes lead the block, so their count is the index of the first data
                // byte.
                if (m_config.bit7InFileData && at == 0)
                    block[cartproto::HighBitBytes(length)] |= 0x80;
                m_chunks.push_back({block, true});
            }
        }
        SendUntilAck(out);
        break;
    }
    case 0x8A:
        // Any index is accepted here; whether such a case exists is checked at 0x8B.
        m_marked = Join(m_args);
        Send({0x8A}, out);
        break;
    case 0x8B:
        if (m_config.refuseDelete || m_marked < 0 || m_marked >= static_cast<int>(cases.size())) {
            Send({0x8E}, out);
            break;
        }
        // The mark is used up, so a second 0x8B without a new 0x8A is refused. Nothing is deleted
        // until 0x8D arrives.
        m_confirmed = m_marked;
        m_marked = -1;
        Send({0x8C}, out);
        break;
    default:
        break;
    }
}

} // namespace cartsim
