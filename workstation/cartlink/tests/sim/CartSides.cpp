/*
 * Plays the workstation's counterpart for three cart families. Received bytes are run through a
 * small state machine for each family, which replies through the CLineOut and starts or stops the
 * streaming inherited from CStreamingSide; EncodeFrame then turns a frame's values into that
 * family's packet. Commands with an argument are remembered in members, so command and argument
 * may arrive in separate reads. The packet cart can also hand the whole line to an upgrade
 * receiver. A helper writes the sysfs files that describe a USB bridge.
 */
#include "workstation/cartlink/tests/sim/CartSides.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cartproto/SevenBit.h"

namespace cartsim {

// --- Packet cart --------------------------------------------------------------------

CPacketCartSide::CPacketCartSide(const PacketCartConfig& config)
    : m_config(config), m_receiver(std::make_unique<CYmodemReceiver>())
{}

Bytes CPacketCartSide::EncodeFrame(int64_t, const int* values)
{
    // Short packets win over the cart type, so an eighteen-channel cart also sends A2 while the
    // switch is on. Otherwise such a cart needs 14 values in the array, the others 8.
    if (m_shortPackets) {
        const uint8_t tail[5] = {1, 2, 3, 4, 5};
        return PacketA2(values, tail);
    }
    return m_config.eighteenChannels() ? PacketA1(values) : PacketA0(values);
}

// During an upgrade the base class gets no ticks, so the receiver alone drives the line until the
// transfer ends.
void CPacketCartSide::OnTick(Clock::time_point now, CLineOut& out)
{
    if (transferring) {
        m_receiver->OnTick(now, out);
        // Only a CYmodemReceiver can report the end here. With another receiver the cast gives
        // null and transferring stays set until someone clears it from outside.
        if (auto* ymodem = dynamic_cast<CYmodemReceiver*>(m_receiver.get()); ymodem && ymodem->Finished())
            transferring = false;
        return;
    }
    CStreamingSide::OnTick(now, out);
}

void CPacketCartSide::OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out)
{
    // This comes before the rate check, so the receiver gets bytes at whatever rate the line has
    // and judges the rate itself. Command bytes have no meaning to the cart during a transfer.
    if (transferring) {
        m_receiver->OnReceive(bytes, count, lineBaud_Hz, out);
        return;
    }
    // At another rate the cart only sees noise.
    if (lineBaud_Hz != m_config.baud)
        return;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        // The byte after BA, 90 or 85 is taken as the argument whatever its value, even if it
        // equals a command byte.
        if (m_pendingCommand >= 0) {
            const int command = m_pendingCommand;
            m_pendingCommand = -1;
            Command(static_cast<uint8_t>(command), b, out);
            continue;
        }
        if (b == 0xBA || b == 0x90 || b == 0x85) {
            m_pendingCommand = b;
            continue;
        }
        Command(b, -1, out);
    }
}

// The argument is -1 for commands that carry none. Unknown commands get no reply.
void CPacketCartSide::Command(uint8_t command, int argument, CLineOut& out)
{
    switch (command) {
    case 0xBA:
        if (argument == 0x01)
            out.Send({0xFA, 0x01});
        break;
    case 0x80:
        if (m_config.answerVersion)
            out.Send(VersionAnswer(m_config.type, m_config.version, m_config.firmwareDate));
        break;
    case 0x85:
        filterModes.push_back(argument);
        out.Send({0xF5, cartproto::DataByte(argument)});
        break;
    case 0x90:
        if (argument == 0x00) {
            // Only a stream that runs is acknowledged as stopped.
            ++stopCount;
            // This must be asked before StopStreaming, which ends the state it tests. stopCount
            // has already risen, so it also counts stops that go unacknowledged.
            if (Streaming())
                out.Send({0xEE, 0x10});
            StopStreaming();
        } else if (argument == 0x01 || argument == 0x03) {
            // The request is recorded even when acknowledgeStart is off, so a test can see that it
            // arrived although neither a reply nor a stream follows.
            startByte = argument;
            if (m_config.acknowledgeStart) {
                out.Send({0xEE, 0x10});
                StartStreaming();
            }
        }
        break;
    case 0xC0:
        // A refusal leaves inUpgradeMode as it was, so a cart that was not in upgrade mode goes on
        // ignoring C1.
        if (m_config.refuseUpgrade) {
            out.Send(0x00);
            break;
        }
        inUpgradeMode = true;
        out.Send(0xD0);
        break;
    case 0xC1:
        if (inUpgradeMode)
            transferring = true;
        break;
    case 0xC2:
        // D2 answers only the C2 that ends an upgrade; a repeated C2 finds the mode off and gets
        // no reply.
        if (inUpgradeMode)
            out.Send(0xD2);
        inUpgradeMode = false;
        break;
    default:
        break;
    }
}

// --- Sync-stream cart ---------------------------------------------------------------

CSyncStreamCartSide::CSyncStreamCartSide(const SyncStreamConfig& config) : m_config(config)
{
    // The streaming rate comes from the same realRate_Hz that the 0x93 answer reports, so the
    // reported rate matches this plan.
    StreamPlan plan;
    plan.framesPerSecond = config.realRate_Hz;
    SetPlan(plan);
}

Bytes CSyncStreamCartSide::EncodeFrame(int64_t, const int* values)
{
    return m_config.useE1 ? PacketE1(values) : PacketE0(values);
}

// This changes state that the simulator's thread also uses, so while the simulator runs, call it
// through CCartSimulator::With, which holds the lock.
void CSyncStreamCartSide::StopByCart()
{
    StopStreaming();
    Inject({0x92});
}

void CSyncStreamCartSide::OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out)
{
    if (lineBaud_Hz != m_config.baud)
        return;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (m_pendingBA) {
            m_pendingBA = false;
            if (b == 0x02) {
                commandMode = true;
                out.Send({0xFA, 0x02});
            }
            continue;
        }
        switch (b) {
        case 0xBA:
            m_pendingBA = true;
            break;
        case 0x91:
            // Echoed in command mode only, where the probe asks for it.
            StopStreaming();
            if (commandMode)
                out.Send(m_config.offMainMenu ? 0x9F : 0x91);
            break;
        case 0x90:
            // Starting the stream leaves command mode, so a later 0x91 stops it without an echo
            // until BA 02 is received again.
            commandMode = false;
            StartStreaming();
            break;
        case 0x93: {
            uint8_t high = 0, low = 0;
            // The high half goes first here, unlike in PacketB4: 400 is 3 * 128 + 16, so the
            // answer is 93, 3, 16.
            cartproto::Split14(m_config.realRate_Hz, high, low);
            out.Send({0x93, high, low});
            break;
        }
        default:
            break;
        }
    }
}

// --- Legacy recorder ----------------------------------------------------------------

CLegacyRecorderSide::CLegacyRecorderSide(const LegacyRecorderConfig& config) : m_config(config) {}

// The sequence byte is the low eight bits of the frame number, so frame 255 carries 255 and frame
// 256 starts again at 0.
Bytes CLegacyRecorderSide::EncodeFrame(int64_t frame, const int* values)
{
    const uint8_t pace = m_config.pace ? m_config.pace(frame) : 0;
    return Packet01(values, pace, static_cast<uint8_t>(frame & 0xFF));
}

void CLegacyRecorderSide::OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        // Its bridge answers the pass-through switch at any rate; the recorder
        // itself runs at 960000.
        if (m_pendingBA) {
            m_pendingBA = false;
            if (b == 0x01)
                out.Send({0xFA, 0x01});
            continue;
        }
        if (b == 0xBA) {
            m_pendingBA = true;
            continue;
        }
        if (lineBaud_Hz != 960000)
            continue;
        if (b == 0x42) {
            ++stopCount;
            StopStreaming();
        } else if (b == 0x40) {
            // A start takes 40 and then 41. The flag survives other bytes in between, so 40, 43,
            // 41 still starts, while 41 alone does nothing.
            m_sawStart40 = true;
        } else if (b == 0x41 && m_sawStart40) {
            m_sawStart40 = false;
            // The reply is filler except for its seventeenth byte, which carries the verdict. With
            // startReplyBytes at 10 the workstation gets ten filler bytes and no stream starts,
            // whatever startAccepted says.
            Bytes reply(static_cast<size_t>(m_config.startReplyBytes), 0x80);
            if (!reply.empty() && m_config.startReplyBytes >= 17)
                reply[16] = m_config.startAccepted;
            out.Send(reply);
            if (m_config.startReplyBytes >= 17 && m_config.startAccepted == 1)
                StartStreaming();
        } else if (b == 0x43 || b == 0x44) {
            baseFilterCommands.push_back(b);
        }
    }
}

// Only the last part of the port path names the entry: "/dev/pts/3" gives class/tty/3/device under
// sysRoot. The directories must exist first, since std::ofstream does not create them. The product
// number is written as four hex digits, so 67 becomes "0043".
void MakeFakeBridge(const std::string& sysRoot, const std::string& portPath, const std::string& product,
                    uint16_t productId)
{
    namespace fs = std::filesystem;
    const fs::path device = fs::path(sysRoot) / "class" / "tty" / fs::path(portPath).filename() / "device";
    fs::create_directories(device);
    std::ofstream(device / "product") << product << "\n";
    char id[8];
    std::snprintf(id, sizeof id, "%04x", productId);
    std::ofstream(device / "idProduct") << id << "\n";
}

} // namespace cartsim
