// Start and stop of a recording for every cart family, and the demo playback.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "cartproto/Exchange.h"
#include "cartproto/SevenBit.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/LinkLog.h"
#include "workstation/cartlink/UsbCom.h"
#include "workstation/core/SerialPortStream.h"
#include "workstation/core/SerialReplies.h"

namespace {

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

constexpr int kPortSearchWait_ms = 120000;

// Results: the number of channels of the part.
int PartChannels(int part, int wilsonLeadCode)
{
    // Part 1 has three channels whatever the lead code says. For the other parts a lead code other
    // than 2 or 3 falls back to 12.
    if (part == 1)
        return 3;
    return wilsonLeadCode == 2 ? 15 : (wilsonLeadCode == 3 ? 18 : 12);
}

// Results: true when the DeviceType setting lets the part use the device.
bool DeviceAllowed(int deviceType, int32_t code, int part, int channels)
{
    // Type 1 keeps to devices without an eighteen-channel code and type 2 to those with one. With
    // other values the need decides: part 0 with lead code 2 has 15 channels, so it passes only on
    // an eighteen-channel device, while 12 channels pass on either.
    const bool eighteen = IsEighteenChannelCode(code);
    if (deviceType == 1)
        return !eighteen;
    if (deviceType == 2)
        return eighteen;
    return part == 1 || channels <= 12 || eighteen;
}

// The link's port as the protocol's byte stream; a failed read marks the
// link as failed, as every read of the link does.
class LinkStream : public SerialPortStream {
public:
    LinkStream(CUsbCom& link, CSerialPort& port) : SerialPortStream(port), m_link(link) {}
    int Read(uint8_t* buffer, int count) override { return m_link.ReadBytes(buffer, count); }

private:
    // Held by reference, so the stream must not outlive the link; SendStopStream keeps it as a
    // local.
    CUsbCom& m_link;
};

} // namespace

int CUsbCom::OpenDemo(int part)
{
    const int channels = PartChannels(part, m_host.m_wilsonLeadCode);
    const std::string name = part == 1 ? "Demo.vcg" : "Demo" + std::to_string(channels) + ".ecg";
    const std::string path = m_host.appDir.empty() ? name : m_host.appDir + "/" + name;
    // Opening at the end lets tellg give the file size; the seek to 0 below is then needed before
    // reading.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        LinkLog("StartSample: demo file %s cannot be opened", path.c_str());
        return 0;
    }
    const std::streamoff bytes = file.tellg();
    // Two bytes per sample, and both divisions round down, so a partial last frame is left out:
    // 230,400 bytes at 12 channels are 115,200 samples or 9,600 frames. A failed tellg gives -1
    // and so 0 frames.
    const int64_t frames = bytes > 0 ? (bytes / 2) / channels : 0;
    // A file shorter than one frame has nothing to play.
    if (frames < 1) {
        LinkLog("StartSample: demo file %s holds no whole frame", path.c_str());
        return 0;
    }
    std::vector<int16_t> samples(static_cast<size_t>(frames * channels));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2))) {
        LinkLog("StartSample: demo file %s cannot be read", path.c_str());
        return 0;
    }
    // The members change only after the whole read succeeded, so a failed open leaves the previous
    // recording and position as they were.
    m_demoBuffer = std::move(samples);
    m_demoChannels = channels;
    m_demoFrames = frames;
    m_demoPosition = 0;
    return 1;
}

int CUsbCom::StartSample(int part, int demo)
{
    // Both values are taken over even when the port is already open and the call ends just below.
    m_demo = demo;
    m_frank = part == 1 ? 1 : 0;
    if (m_portOpen)
        return 1;
    const int channels = PartChannels(part, m_host.m_wilsonLeadCode);

    if (demo) {
        if (!OpenDemo(part)) {
            m_host.ShowMessage("IDS_OPENDEMO_ERROR");
            return 0;
        }
        // Reset before the timer starts, so that a signal left from an earlier playback does not
        // count as a tick. m_portOpen is set last, so a timer that fails to start leaves the link
        // closed.
        m_demoEvent.Reset();
        if (!m_timer.Start(1, [this] {
                m_demoEvent.Set();
                m_ringEvent.Set();
            }))
            return 0;
        m_portOpen = 1;
        return 1;
    }

    // The device count is read after this wait, so that it includes what the running search finds.
    if (m_host.PortSearchRunning()) {
        LinkLog("StartSample waits for the port search");
        m_host.WaitForPortSearch(kPortSearchWait_ms);
        LinkLog("StartSample goes on");
    }
    if (m_port) {
        m_port->Close();
        m_port.reset();
    }
    int count = m_host.m_devices.Count();
    // No device is current until one has been opened; -1 also stays when the search below finds
    // nothing.
    m_host.m_curDevice = -1;
    if (count == 0) {
        m_host.StartPortSearch();
        m_host.WaitForPortSearch(kPortSearchWait_ms);
        count = m_host.m_devices.Count();
        if (count == 0) {
            m_host.ShowMessage("IDS_TXT_189");
            return 0;
        }
    }

    m_resync = 0;
    const int deviceType = m_host.settings.DeviceType;
    bool opened = false;
    // The index moves on only past a device that is not allowed. With A not allowed and B failing
    // to open, the index goes to 1, B is removed there, and the next pass finds C at 1. The loop
    // ends when At has no entry left.
    for (int index = 0;;) {
        DEVICE_INFO device;
        if (!m_host.m_devices.At(index, device))
            break;
        if (!DeviceAllowed(deviceType, device.modelCode, part, channels)) {
            ++index;
            continue;
        }
        if (!OpenComm(device.portName, device.baudRate)) {
            m_host.m_devices.RemoveAt(index); // the next device moves into its place
            continue;
        }
        m_host.m_deviceModel = device.modelName;
        m_model = device.modelName;
        m_host.m_curDevice = index;
        if (device.modelCode == kModelLegacyRecorder) {
            // The stop byte goes out before the purge, so that data of a stream still running from
            // before is thrown away and not read as part of the new recording.
            const uint8_t stop = 0x42;
            WriteBytes(&stop, 1);
            m_port->Purge(true, true);
        } else if (device.modelCode == kModelSyncStream) {
            // DeviceAllowed does not know that this family cannot record part 1, so the refusal
            // comes here. The port is closed again and no further device is tried.
            if (part == 1) {
                m_port->Close();
                m_port.reset();
                m_host.ShowMessage("IDS_NOTSUPPORT");
                return 0;
            }
            const uint8_t stop = 0x91;
            WriteBytes(&stop, 1);
            m_port->Purge(true, true);
        } else {
            m_port->Purge(true, true);
            const uint8_t passThrough[2] = {0xBA, 0x01};
            const uint8_t reply[2] = {0xFA, 0x01};
            // The result is not used: a device that does not answer is still taken as opened.
            ExchangeReply(passThrough, 2, reply, 2, 500, 3, 10);
            SetFirmwareDate(device.firmwareDate);
            // Year, month and day at fixed width make text order the same as time order. The limit
            // itself counts as new and an empty date as old. StartCart sends the filter mode only
            // when this is 0.
            m_host.m_oldFirmware = device.firmwareDate < "20160401" ? 1 : 0;
            const uint8_t stopStream[2] = {0x90, 0x00};
            WriteBytes(stopStream, 2);
            m_port->Purge(true, true);
        }
        opened = true;
        break;
    }
    if (!opened) {
        m_host.ShowMessage("IDS_TXT_189");
        m_host.m_devices.Clear();
        m_host.m_curDevice = -1;
        // Nothing waits for this search here; the next StartSample does so if it is still running.
        m_host.StartPortSearch();
        return 0;
    }
    m_portOpen = 1;
    return 1;
}

int CUsbCom::StartCart()
{
    // A second start while sampling reports success and sends nothing to the device.
    if (m_sampling)
        return 1;
    if (m_demo) {
        m_demoPosition = 0;
        m_sampling = 1;
        return 1;
    }
    if (!m_port)
        return 0;
    // Set before the device has answered, so each failure path below must put it back to 0.
    // Otherwise the next StartCart would return 1 at once without starting anything.
    m_sampling = 1;

    if (m_model == kLegacyRecorderModel) {
        m_port->Purge(true, true);
        const uint8_t start[2] = {0x40, 0x41};
        WriteBytes(start, 2);
        // The answer has 17 bytes, and its last one, index 16, must be 1. A short or failed read
        // leaves that byte unset by this exchange, so the count is checked first.
        const int got = ReadBytes(m_arrayInbuffer, 17);
        if (got < 17) {
            LinkLog("Num = %d", got);
            for (int i = 0; i < std::max(got, 0); ++i)
                LinkLog("m_arrayInbuffer[%d]=%d\r\n", i, m_arrayInbuffer[i]);
            m_host.ForgetCurrentDevice();
            m_host.ShowMessage("IDS_STR_COMMFALED", LinkMessageIcon::Warning);
            m_sampling = 0;
            return 0;
        }
        if (m_arrayInbuffer[16] != 1) {
            m_host.ForgetCurrentDevice();
            m_host.ShowMessage("IDS_TXT_1022");
            m_sampling = 0;
            return 0;
        }
        m_port->Purge(true, true);
        return 1;
    }

    if (IsPacketModel(m_model)) {
        if (m_model == kPacket12Model || m_model == kPacket18Model) {
            const uint8_t passThrough[2] = {0xBA, 0x01};
            const uint8_t reply[2] = {0xFA, 0x01};
            WriteBytes(passThrough, 2);
            // The reply is only logged; the start goes on without it.
            const int replied = WaitForPortReply(m_port.get(), reply, 2, 30);
            LinkLog("nRely=%d,check1=%0x,check2=%0x", replied, reply[0], reply[1]);
        }
        if (!m_host.m_oldFirmware) {
            // Mode 0 stands for a filter that is off or a baseline type other than 0 and 1; types
            // 0 and 1 become modes 1 and 2.
            int mode = 0;
            if (m_host.settings.FilterBase)
                mode = m_host.settings.BaseLineType == 0 ? 1 : (m_host.settings.BaseLineType == 1 ? 2 : 0);
            SendFilterMode(mode);
        }
        m_port->Purge(true, true);
        const uint8_t start[2] = {0x90, static_cast<uint8_t>(m_host.casePace == "0" ? 0x01 : 0x03)};
        const uint8_t started[2] = {0xEE, 0x10};
        // Success depends on this confirmation, so the purge above must come first: an old EE 10
        // in the queue would pass for it.
        if (!ExchangeReply(start, 2, started, 2, 50, 5, 1)) {
            m_host.ShowMessage("IDS_STR_COMMFALED", LinkMessageIcon::Warning);
            m_sampling = 0;
            return 0;
        }
        return 1;
    }

    if (m_model == kSyncStreamModel) {
        // No reply is awaited from this family.
        m_port->Purge(true, true);
        const uint8_t start = 0x90;
        WriteBytes(&start, 1);
    }
    return 1;
}

int CUsbCom::RealRate()
{
    if (!m_port)
        return 0;
    m_port->Purge(true, true);
    const uint8_t query = 0x93;
    if (WriteBytes(&query, 1) != 1)
        return 0;
    uint8_t answer[3] = {};
    int have = 0;
    // The three bytes may come in pieces, such as one and then two, so each read appends behind
    // what is there. After 11 reads the wait is given up.
    for (int read = 0; read < 11 && have < 3; ++read) {
        const int n = ReadBytes(answer + have, 3 - have);
        if (n < 0)
            return 0;
        have += n;
        if (have < 3)
            SleepMs(1);
    }
    // The first byte must repeat the query and the other two must pass as data bytes before they
    // are joined. A return of 0 stands for every kind of failure.
    if (have < 3 || answer[0] != 0x93 || !cartproto::AllDataBytes(answer + 1, 2))
        return 0;
    return cartproto::Join14(answer[1], answer[2]);
}

int CUsbCom::StopSample()
{
    if (!m_sampling)
        return 1;
    if (m_demo) {
        m_demoPosition = 0;
        StopTimer();
    } else {
        if (IsPacketModel(m_model))
            StopReadThread(); // the stop exchange must not race the reader
        StopTimer();
        // After a read error no stop command is written, but the sampling state is still cleared
        // below.
        if (!m_readError) {
            if (m_model == kLegacyRecorderModel) {
                const uint8_t stop = 0x42;
                WriteBytes(&stop, 1);
            } else if (IsPacketModel(m_model)) {
                // One repeat if the stop is not confirmed; the second result is not used, so the
                // recording ends here either way.
                if (!SendStopStream())
                    SendStopStream();
            } else if (m_model == kSyncStreamModel) {
                const uint8_t stop = 0x91;
                WriteBytes(&stop, 1);
            }
        }
    }
    m_sampling = 0;
    return 1;
}

int CUsbCom::SendStopStream()
{
    if (!m_port)
        return 0;
    // EE 10 also confirms a start, so one left in the queue would be taken for the answer to the
    // stop.
    PurgeInput();
    const uint8_t stop[2] = {0x90, 0x00};
    bool written = false;
    for (int attempt = 0; attempt < 4 && !written; ++attempt)
        written = WriteBytes(stop, 2) == 2;
    // The polls below follow each other without pause and end on an empty queue, so the reply gets
    // its time to arrive here.
    SleepMs(100);
    // Up to 21 polls without pause, ended by an empty queue.
    cartproto::ReplyWait wait;
    wait.polls = 21;
    wait.pause = std::chrono::milliseconds(0);
    wait.endWhenQuiet = true;
    const uint8_t stopped[2] = {0xEE, 0x10};
    // Reading through LinkStream lets a failed read mark the link, which the plain port stream
    // would not do.
    LinkStream stream(*this, *m_port);
    return cartproto::WaitForReply(stream, stopped, 2, wait) ? 1 : 0;
}
