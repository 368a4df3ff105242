/*
 * Records from a cart on one worker thread. StartSampling opens the link, picks one of two thread
 * procedures by the cart's model and starts it; StopSampling signals the thread and joins it. Both
 * procedures turn what the link delivers into frames for CFrameStep and report lead, overload,
 * power and failure changes through the sample sink. Old stop signals are cleared before a new
 * thread starts, and the read abort is lifted only after the join, so one run's stop cannot end
 * the next.
 */
#include "workstation/cartlink/CollectSession.h"

#include <chrono>

#include <cstring>
#include <numeric>

#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/FrameStep.h"
#include "workstation/cartlink/LinkLog.h"
#include "workstation/cartlink/UsbCom.h"

CCollectSession::CCollectSession(CCartLinkHost& host, CUsbCom& link, ISampleSink& sink, WaveAnalyzeFactory analysis)
    : m_host(host), m_link(link), m_sink(sink), m_analysis(std::move(analysis))
{}

CCollectSession::~CCollectSession()
{
    // The thread works on this object, and destroying a std::thread that is still joinable ends
    // the program, so it is joined first.
    StopSampling();
}

bool CCollectSession::CreateSampleFiles()
{
    m_nDisplayed = 0;
    return m_files.Create();
}

// The three per-second arrays are cleared whether or not the append worked, so the marks of one
// second do not run into the next.
bool CCollectSession::WriteSecond(const int16_t* second, int channels)
{
    const bool written = m_files.AppendSecond(second, channels, m_paceSecond, m_lostSecond, m_overSecond);
    std::memset(m_paceSecond, 0, sizeof m_paceSecond);
    std::memset(m_lostSecond, 0, sizeof m_lostSecond);
    std::memset(m_overSecond, 0, sizeof m_overSecond);
    return written;
}

int CCollectSession::StartSampling()
{
    if (Running())
        return 1;
    // Assigning a new std::thread over one that is still joinable would call std::terminate.
    if (m_thread.joinable())
        m_thread.join(); // a thread that ended by itself
    m_bDataArrived = 0;
    const bool demo = m_host.m_demo != 0;
    if (!m_link.IsPortOpen() && !m_link.StartSample(m_nPart, m_host.m_demo))
        return 0;
    // A demo counts as the legacy recorder whatever model the host holds, so it runs
    // SampleThreadProc without rate conversion.
    const std::string model = demo ? std::string(kLegacyRecorderModel) : m_host.m_deviceModel;
    if (model == kSyncStreamModel) {
        const int reported = m_link.RealRate();
        const int used = m_resampler.Reset(reported);
        if (used != reported)
            LinkLog("reported sampling rate %d Hz not used; %d Hz instead", reported, used);
        LinkLog("获取到的采样频率是%d,m_divisor=%d", used, std::gcd(used, 1000));
    }
    if (!m_link.IsSampling() && !m_link.StartCart())
        return 0;
    if (demo)
        m_host.m_oldFirmware = 0;
    m_bStopRequest = 0;
    m_stop.Reset();
    // Stays null for a model that neither branch knows; the start then returns 0 and no thread is
    // made.
    int (*proc)(CCollectSession*) = nullptr;
    if (model == kLegacyRecorderModel || model == kSyncStreamModel)
        proc = SampleThreadProc;
    else if (IsPacketModel(model))
        proc = SampleThreadProcEx;
    if (proc == nullptr)
        return 0;
    // Stale input goes here, before the thread runs: done on the thread it
    // would throw away, depending on when the thread got the processor,
    // whatever the cart had streamed since the start.
    if (proc == SampleThreadProc)
        m_link.PurgeInput();
    // Set before the thread exists: set afterwards, it could overwrite the false of a thread that
    // ended at once, and the session would look active for good.
    m_threadActive = true;
    m_thread = std::thread([this, proc] {
        proc(this);
        m_threadActive = false;
    });
    return 1;
}

void CCollectSession::StopSampling()
{
    // The flag and the event are looked at once per round of the thread's loop; the read abort is
    // meant for a read already under way. All three come before the wait, which would otherwise
    // have nothing to end it.
    m_bStopRequest = 1;
    m_stop.Set();
    m_link.SetReadAbort(true);
    if (m_thread.joinable()) {
        // Every read of the thread has a time-out, so it ends; a thread that
        // is late is logged, and the wait goes on rather than leave it
        // running over freed state.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
        // A std::thread cannot be joined with a time-out, so the active flag is polled for up to 2
        // seconds just to know whether to log; the join follows in either case.
        while (m_threadActive.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (m_threadActive.load())
            LinkLog("等待结束采集超时");
        m_thread.join();
    }
    // Lifted after the join, so the old thread cannot go back to reading and the next run starts
    // with reads allowed.
    m_link.SetReadAbort(false);
    if (m_host.m_deviceModel != kLegacyRecorderModel)
        m_link.SetNoWait();
}

namespace {

// Results: true when the thread is to end, after logging why.
bool StopRequested(CSyncEvent& stop, std::atomic<int>& request)
{
    if (stop.IsSet()) {
        LinkLog("等到结束采集");
        return true;
    }
    if (request) {
        LinkLog("接收到了退出线程的消息啦");
        return true;
    }
    return false;
}

// Lead-off and overload masks by channel count.
uint16_t LeadOffMask(int channels)
{
    // Keeps the low 16, 13 or 10 bits for 18, 15 or any other number of channels; OverloadMask
    // keeps two bits fewer in each case.
    return channels == 18 ? 0xFFFF : (channels == 15 ? 0x1FFF : 0x3FF);
}
uint16_t OverloadMask(int channels)
{
    return channels == 18 ? 0x3FFF : (channels == 15 ? 0x7FF : 0xFF);
}

// The lead-off flags of the legacy recorder and the sync-stream cart as the
// window is told them.
int32_t MaskLeadOffFlags(int32_t flags, bool syncStream)
{
    // With bit 0 set, only the low 10 bits (sync stream) or 9 bits (legacy) are passed on, and the
    // pairing of bits below is skipped.
    if (flags & 0x1)
        return flags & (syncStream ? 0x3FF : 0x1FF);
    // Bits 1 to 7 each clear the bit eight places higher, and bit 8 clears bits 16 to 19. For
    // example, 0x202 has bits 1 and 9 set; bit 1 clears bit 9 and 0x2 is left. The tests read the
    // unmasked flags, so the order of clearing does not matter.
    int32_t masked = flags;
    for (int k = 1; k <= 7; ++k)
        if (flags & (1 << k))
            masked &= ~(1 << (k + 8));
    if (flags & 0x100)
        masked &= ~0xF0000;
    if (flags & 0x1FE)
        masked &= 0xFFFFF;
    return masked;
}

} // namespace

int SampleThreadProc(CCollectSession* view)
{
    CCollectSession& v = *view;
    CUsbCom& link = v.m_link;
    const int n = v.m_nLeads;
    const bool demo = link.IsDemo();
    const bool syncStream = !demo && link.Model() == kSyncStreamModel;
    // Each run gets its own analysis object, owned by this thread and freed when the procedure
    // returns.
    std::unique_ptr<IWaveAnalyze> analysis = v.m_analysis();
    analysis->BeginAnalysis(v.m_nPart, n, v.m_nFilterType, v.m_nFilterMethod, v.m_bBaseFilter, v.m_bPfFilter,
                            v.m_bEmgFilter, v.m_nHrChannel, 1, 1);
    CFrameStep step(v, *analysis, false); // StartSampling has reset the rate conversion
    // Read once per run, so a CasePace changed during a recording does not affect it.
    const bool noPacemaker = v.m_host.casePace == "0";

    int32_t previousFlags = 0;
    for (;;) {
        if (StopRequested(v.m_stop, v.m_bStopRequest))
            break;
        LINK_FRAME packet {};
        int32_t flags = 0;
        const int result = link.ReadPacket(packet, flags, previousFlags);
        if (result == 17) {
            const uint8_t pace = noPacemaker ? 0 : packet.pace;
            bool ok = true;
            if (syncStream) {
                // One received frame may complete none, one or several converted frames, so the
                // loop drains the resampler; a failed step stops it before another frame is taken.
                v.ResampleFrame(packet.samples);
                int16_t frame[18];
                while (ok && v.m_resampler.TakeFrame(frame))
                    ok = step.Step(frame, pace, 0, 0);
            } else {
                ok = step.Step(packet.samples, pace, 0, 0);
            }
            if (!ok) {
                v.m_sink.PostSampleFailure("IDS_STR_WRITEERROR");
                break;
            }
        } else if (result == 5) {
            v.m_nLeadOffFlags = flags;
            if (flags != previousFlags) {
                const int32_t masked = MaskLeadOffFlags(flags, syncStream);
                // Bit 17 is added to every value here, so flags that went back to 0 reach the
                // window as 0x20000.
                v.m_sink.PostSampleNotify(kNotifyLeadOff, 0, masked | 0x20000);
                if (flags == 0 && previousFlags != 0 && !syncStream)
                    link.SendBaseFilter(1);
                previousFlags = masked;
            }
        } else if (result == -3) {
            // Closes the port but leaves the cart in the device list; result -1 below also removes
            // the cart.
            v.m_sink.PostSampleFailure("IDS_STOPSAMPLE");
            link.ClosePort();
            break;
        } else if (result == -1) {
            v.m_sink.PostSampleFailure("IDS_STR_READERROR");
            link.ClosePort();
            v.m_host.ForgetCurrentDevice();
            break;
        } else if (result == 0) {
            // The link is not streaming: nothing will ever come.
            v.m_sink.PostSampleFailure("IDS_TXT_1023");
            break;
        }
    }
    // Every way out of the loop passes here, including those that have already closed the port.
    link.PurgeInput();
    LinkLog("SampleData 退出");
    return 0;
}

int SampleThreadProcEx(CCollectSession* view)
{
    CCollectSession& v = *view;
    CUsbCom& link = v.m_link;
    const int n = v.m_nLeads;
    std::unique_ptr<IWaveAnalyze> analysis = v.m_analysis();
    analysis->BeginAnalysis(v.m_nPart, n, v.m_nFilterType, v.m_nFilterMethod, v.m_bBaseFilter, v.m_bPfFilter,
                            v.m_bEmgFilter, v.m_nHrChannel, 1, 1);
    CFrameStep step(v, *analysis, true);
    const uint16_t leadMask = LeadOffMask(n);
    const uint16_t overMask = OverloadMask(n);
    if (!link.StartReadThread()) {
        v.m_sink.PostSampleFailure("IDS_STR_READERROR");
        return 0;
    }

    uint16_t previousLeadOff = 0;
    uint16_t previousOverload = 0;
    bool leadOffReported = false;
    bool overloadReported = false;
    bool pendingPace = false;
    int previousPower = -1;
    bool previousLost = false;
    bool running = true;
    while (running) {
        if (StopRequested(v.m_stop, v.m_bStopRequest))
            break;
        SAMPLE_SLOT slots[10];
        int kinds[10];
        const int result = link.GetData(slots, kinds);
        // Going round again, rather than waiting here, lets the stop request be checked before the
        // next call.
        if (result == 0)
            continue;
        if (result == -1) {
            v.m_sink.PostSampleFailure("IDS_STR_READERROR");
            link.ClosePort();
            v.m_host.ForgetCurrentDevice();
            break;
        }
        // Result 2 fills 8 slots, other results 10; the slots past the count must not be read.
        const int count = result == 2 ? 8 : 10;
        for (int s = 0; s < count && running; ++s) {
            const SAMPLE_SLOT& slot = slots[s];
            const bool lost = link.IsLinkLost();
            if (lost != previousLost) {
                v.m_sink.PostSampleNotify(kNotifyCommLost, 0, lost ? 1 : 0);
                previousLost = lost;
            }
            switch (kinds[s]) {
            case 0xB0:
            case 0xB3: {
                const uint16_t w = static_cast<uint16_t>(slot.leadOff & leadMask);
                // Lead-off takes precedence: a reported overload is withdrawn before the lead-off
                // is posted.
                if (w > 0 && overloadReported) {
                    overloadReported = false;
                    v.m_sink.PostSampleNotify(kNotifyOverload, 0, 0);
                }
                // Posts changes only. Masks 3, 3, 1, 0 in a row give the notifications 3, 1 and 0;
                // the repeated 3 is silent.
                if (w != 0 && (!leadOffReported || w != previousLeadOff)) {
                    overloadReported = false;
                    leadOffReported = true;
                    v.m_sink.PostSampleNotify(kNotifyLeadOff, 0, w);
                }
                if (w == 0 && previousLeadOff != 0) {
                    leadOffReported = false;
                    v.m_sink.PostSampleNotify(kNotifyLeadOff, 0, 0);
                }
                previousLeadOff = w;
                break;
            }
            case 0xB4: {
                const uint16_t w = static_cast<uint16_t>(slot.overload & overMask);
                // Overload is held back while a lead is off, but still remembered below. If 4 was
                // reported before the lead came off, it is posted again once the lead is back,
                // because the lead-off cleared overloadReported.
                if (previousLeadOff == 0) {
                    if (w != 0 && (!overloadReported || w != previousOverload)) {
                        leadOffReported = false;
                        overloadReported = true;
                        v.m_sink.PostSampleNotify(kNotifyOverload, 0, w);
                    }
                    if (w == 0 && previousOverload != 0) {
                        overloadReported = false;
                        v.m_sink.PostSampleNotify(kNotifyOverload, 0, 0);
                    }
                }
                previousOverload = w;
                break;
            }
            case 0xB1:
                // Kept across slots and calls of GetData until the next sample frame uses it;
                // several marks before one frame count as one.
                pendingPace = true;
                break;
            case 0xB2:
                // The start value of -1 lets a first status of 0 be posted too.
                if (slot.status != previousPower) {
                    v.m_sink.PostSampleNotify(kNotifyPower, 0, slot.status);
                    previousPower = slot.status;
                }
                break;
            case 0xA0:
            case 0xA1: {
                int16_t frame[18];
                // Copies 18 values whatever the channel count, so the slot must hold that many.
                std::memcpy(frame, slot.samples, sizeof frame);
                step.SetMarker(slot.fill);
                const uint8_t pace = pendingPace ? 1 : 0;
                pendingPace = false;
                // The step gets the latest masks, including an overload that was not posted
                // because a lead was off.
                if (!step.Step(frame, pace, previousLeadOff, previousOverload)) {
                    v.m_sink.PostSampleFailure("IDS_STR_WRITEERROR");
                    // A break here leaves only the switch; the flag ends both the slot loop and
                    // the outer loop.
                    running = false;
                }
                break;
            }
            default:
                break;
            }
        }
    }
    LinkLog("SampleProc 退出");
    return 0;
}
