/*
 * Turns raw electrode frames into filtered twelve-lead frames on one thread and spreads them to
 * the review ring, the print job, the live link and the display queue. Start resets all state,
 * starts the producer and then the thread; Run pops frames, and ProcessRaw sends each down the
 * 1298 path or the legacy path. Both derive the leads, blank those without electrodes, feed the
 * beat detector, filter, and end in Output. What must last between frames lives in the Stages
 * object, which the thread uses without a lock, so it may be replaced only while that thread is
 * stopped.
 */
#include "cart/acquisition/SampleThread.h"

#include "cart/acquisition/LiveSampleRing.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartLog.h"
#include "cart/base/InputCodes.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecentFrames.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

void CDisplayQueue::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_write = 0;
    m_read = 0;
}

// A full queue loses its oldest entry, so the sampling thread does not wait for room. One slot
// stays empty to tell full from empty.
void CDisplayQueue::Push(const DisplayEntry& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries[m_write] = entry;
    m_write = (m_write + 1) % kDisplayQueue;
    if (m_write == m_read)
        m_read = (m_read + 1) % kDisplayQueue;
}

bool CDisplayQueue::Pop(DisplayEntry& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_read == m_write)
        return false;
    entry = m_entries[m_read];
    m_read = (m_read + 1) % kDisplayQueue;
    return true;
}

int DisplayGroupSize(int speedIndex)
{
    static const int sizes[7] = {50, 40, 25, 20, 10, 5, 5};
    return speedIndex >= 0 && speedIndex < 7 ? sizes[speedIndex] : 10;
}

// State for both paths. n counts input frames, u the frames given to the upsampler and k the
// frames sent out; restored is the index of the next beat to hand to RestoreQrs, and s is the
// divisor for the detector's energy.
struct CSampleThread::Stages {
    CLeadGrades grades;
    uint8_t grade[kLeads] = {};
    CLegacyMainsComb comb;
    CMerge480 merge;
    CDriftStage drift;
    CEmgStage emg;
    CUpsample400 up;
    CPaceMarkCheck paceCheck;
    CMainsBypass mains;
    CLowPassFilter lowPass;
    CLiveBeatDetector detector;
    CArrhythmiaWatch watch;
    int n = 0;
    int restored = 0;
    int u = 0;
    uint8_t prevA = 0, prevB = 0;
    int s = 1;
    int acIndex = 0;
    int64_t k = 0;
    LiveFrame accumulator;
    uint8_t groupPace = 0;
    uint16_t groupLeadoff = 0, groupOver = 0;
    int groupCount = 0;
    bool arrhythmiaAtFrame = false;
    int beepBeat = -1;
};

CSampleThread::CSampleThread() : m_review(std::make_unique<CReviewRing>("")), m_stages(std::make_unique<Stages>()) {}

CSampleThread::~CSampleThread()
{
    Stop();
}

void CSampleThread::Reset(const AcquisitionOptions& options)
{
    m_options = options;
    m_review = std::make_unique<CReviewRing>(options.reviewFolder);
    m_review->Reset();
    m_stages = std::make_unique<Stages>();
    Stages& st = *m_stages;
    // An ecgac of 0 or 1 gives index 0; 2 gives index 1, which on a legacy board selects 480
    // frames a second and the merge stage.
    st.acIndex = options.ecgac > 0 ? options.ecgac - 1 : 0;
    const bool is1298 = options.boardKind == 1;
    if (options.lowpassfilter > 0)
        st.lowPass.Init(options.lowpassfilter);
    st.detector.Reset(is1298 ? 1000 : st.acIndex == 1 ? 480 : 400);
    st.drift.Reset(is1298 ? 900 : 300, is1298 ? 2000 : 800);
    st.emg.Reset(is1298, options.ecgemg);
    st.comb.Reset();
    st.mains.Reset(st.acIndex);
    st.watch.Reset();
    m_display.Reset();
    m_heartRate = -100;
    m_outputs = 0;
    m_reviewFailures = 0;
}

// Stops an earlier run first, because Reset replaces objects that its thread uses. If the producer
// does not start, neither the thread nor the alarms are started.
bool CSampleThread::Start(const AcquisitionOptions& options, PostFunction post)
{
    Stop();
    Reset(options);
    m_post = std::move(post);
    const int mode = m_stages->acIndex == 1 ? 1 : 0;
    if (!m_producer.Start(options.boardKind, options.source, mode, options.paceOn, m_ring))
        return false;
    m_continue = 1;
    m_ended = false;
    m_writeFailed = false;
    m_thread = std::thread([this] {
        Run();
        m_ended = true;
    });
    AlarmOptions alarm;
    alarm.patientLine = options.patientLine;
    alarm.demo = options.boardKind == 2;
    alarm.heartSound = options.heartSound;
    alarm.tachycardia = options.tachycardia;
    alarm.bradycardia = options.bradycardia;
    alarm.boardCommand = options.boardCommand;
    m_alarms.Start(alarm, m_post, [this] { return m_heartRate.load(); });
    return true;
}

// The flag is cleared first so that the loop ends and Post goes quiet. The thread is joined before
// the producer is stopped, because Run can start the producer again after a silence.
void CSampleThread::Stop()
{
    m_alarms.Stop();
    m_continue = 0;
    m_ring.WakeAll();
    if (m_thread.joinable())
        m_thread.join();
    m_producer.Stop();
}

void CSampleThread::Post(unsigned message, uintptr_t w, intptr_t l)
{
    if (m_post && m_continue.load())
        m_post(message, w, l);
}

// After a second without frames the silence is reported once; then a waiting print is ended, the
// 1298 board is reopened, or the second simply starts again. The stages are not reset, so filters
// and counts go on from where they stood when frames return.
void CSampleThread::Run()
{
    using Clock = std::chrono::steady_clock;
    RawFrame raw;
    auto lastProgress = Clock::now();
    bool silent = false;
    while (m_continue.load()) {
        if (!m_ring.Pop(raw, 100)) {
            if (Clock::now() - lastProgress < std::chrono::seconds(1))
                continue;
            if (!silent) {
                silent = true;
                CART_LOG("ECG Timeout\n");
                Post(MSG_GATHER_STATUS, 5, 0);
            }
            PrintTask* task = GetPrintTask();
            if (task->printing == 1) {
                // A print waiting for frames that do not come ends here.
                CART_LOG("pCurTask->printing == 1\n");
                if (task->nDots == 0)
                    StopGatherPrint();
                else
                    ReleasePrintKey();
                Post(MSG_GATHER_STATUS, 5, kStatusPrintStopped);
                lastProgress = Clock::now();
            } else if (m_options.boardKind == 1 && m_options.blinAds1298 > 0) {
                // The board went away (unplugged or reset): open its port
                // again and restart it, every 100 ms until it answers.
                const int mode = m_stages->acIndex == 1 ? 1 : 0;
                // A successful start gives the board a new second to deliver. After a failure
                // lastProgress stays old, so the next empty Pop tries again.
                if (m_producer.Start(m_options.boardKind, m_options.source, mode, m_options.paceOn, m_ring))
                    lastProgress = Clock::now();
                else
                    Post(MSG_GATHER_STATUS, 5, 0);
            } else {
                lastProgress = Clock::now();
            }
            continue;
        }
        lastProgress = Clock::now();
        if (silent) {
            silent = false;
            Post(MSG_GATHER_STATUS, 0, 0);
        }
        ProcessRaw(raw, g_LeadStatus.load(), g_OverStatus.load());
        // Set in Output when the review ring could not take a frame. The loop breaks with
        // m_continue unchanged, so this last message still passes Post.
        if (m_writeFailed) {
            CART_LOG("review files not written; the recording stops\n");
            Post(MSG_GATHER_STATUS, 8, 0);
            break;
        }
    }
    m_producer.Stop();
}

void CSampleThread::ProcessRaw(const RawFrame& raw, uint16_t leadStatus, uint16_t overStatus)
{
    const uint8_t a = uint8_t(leadStatus & 0xFF);
    const uint8_t b = uint8_t(leadStatus >> 8);
    Stages& st = *m_stages;
    if (a != st.prevA || b != st.prevB) {
        m_producer.LeadStateChanged();
        st.prevA = a;
        st.prevB = b;
    }
    if (m_options.boardKind == 1)
        Board1298(raw, a, b, uint8_t(overStatus & 0xFF));
    else
        Legacy(raw, a, b);
}

namespace {

// What a lead's grade takes off the divisor in Blank; a smaller divisor makes the detector's
// energy larger.
int Penalty(uint8_t grade)
{
    switch (grade) {
    case 1:
        return 344;
    case 2:
        return 244;
    case 3:
        return 144;
    case 4:
        return 70;
    default:
        return 0;
    }
}

// Fills the six limb leads by the standard formulas: I = 100 and II = 300 give III = 200, aVR =
// -200, aVL = -50 and aVF = 250. Halves round toward zero.
void Derive(LiveFrame& f, int i, int ii, int iii)
{
    f.samples[0] = int16_t(i);
    f.samples[1] = int16_t(ii);
    f.samples[2] = int16_t(iii);
    f.samples[3] = int16_t(-(i + ii) / 2);
    f.samples[4] = int16_t(i - ii / 2);
    f.samples[5] = int16_t(ii - i / 2);
}

int ChestBits(uint8_t a)
{
    int count = 0;
    for (int k = 0; k < 6; ++k)
        count += (a >> k) & 1;
    return count;
}

} // namespace

// Zeroes the leads that have lost an electrode and returns the divisor for the detector's energy.
// With the limb electrodes on, it starts at 2750 and loses 420 per missing chest electrode and the
// penalty of each lead kept: one chest electrode off and eleven leads at grade 4 give 2750 - 420 -
// 11 * 70 = 1560. Branches that leave a single lead return 1, which is also the floor, since
// Energy divides by the result.
int CSampleThread::Blank(LiveFrame& frame, uint8_t a, uint8_t b, uint8_t overA, bool divisor) const
{
    const uint8_t* grade = m_stages->grade;
    bool keep[kLeads];
    int s = 1;
    auto keepOnly = [&keep](int lead) {
        for (int i = 0; i < kLeads; ++i)
            keep[i] = i == lead;
    };
    if (m_options.boardKind == 1) {
        // Overload bits count only while the limb electrodes are on, and not for a chest electrode
        // that is already off.
        if ((a & 0xC0) || (b & 3))
            overA = 0;
        else
            overA &= uint8_t(~(a & 0x3F));
        if (a & 0x80) {
            keepOnly(-1);
            s = 2750 - ((a & 0x40) ? 0 : Penalty(grade[0]));
            for (int v = 0; v < 6; ++v)
                s -= (a >> v) & 1 ? 0 : Penalty(grade[6 + v]);
        } else if (a & 0x40) {
            keepOnly(1);
        } else if (b & 2) {
            keepOnly(-1);
        } else if (b & 1) {
            keepOnly(0);
        } else {
            s = 2750 - 420 * ChestBits(a);
            for (int i = 0; i < kLeads; ++i) {
                keep[i] = i < 6 || !((a >> (i - 6)) & 1);
                if (!keep[i])
                    continue;
                bool skip = false;
                if (i >= 6)
                    skip = (overA >> (i - 6)) & 1;
                else if (i == 0)
                    skip = overA & 0x40;
                else if (i == 1)
                    skip = overA & 0x80;
                else
                    skip = overA & 0xC0;
                // An overloaded lead costs no penalty. Bits 0x40 and 0x80 belong to leads 0 and 1;
                // the four leads derived from them are affected by either.
                s -= skip ? 0 : Penalty(grade[i]);
            }
        }
    } else {
        if (b & 1) {
            keepOnly(-1);
            s = 2750;
            s -= (a & 0x40) ? 0 : Penalty(grade[0]);
            s -= (a & 0x80) ? 0 : Penalty(grade[1]);
            for (int i = 2; i < 6; ++i)
                s -= (a & 0xC0) ? 0 : Penalty(grade[i]);
            for (int v = 0; v < 6; ++v)
                s -= (a >> v) & 1 ? 0 : Penalty(grade[6 + v]);
        } else if ((a & 0xC0) == 0xC0) {
            keepOnly(-1);
        } else if (a & 0x40) {
            keepOnly(1);
        } else if (a & 0x80) {
            keepOnly(2);
        } else {
            s = 2750 - 420 * ChestBits(a);
            for (int i = 0; i < kLeads; ++i) {
                keep[i] = i < 6 || !((a >> (i - 6)) & 1);
                if (keep[i])
                    s -= Penalty(grade[i]);
            }
        }
    }
    for (int i = 0; i < kLeads; ++i) {
        if (!keep[i])
            frame.samples[i] = 0;
    }
    (void)divisor;
    return s < 1 ? 1 : s;
}

void CSampleThread::Legacy(const RawFrame& raw, uint8_t a, uint8_t b)
{
    Stages& st = *m_stages;
    int ch[8];
    DecodeChannels(raw, false, ch);
    LiveFrame frame;
    const int iii = kMidScale - ch[0];
    const int ii = kMidScale - ch[1];
    Derive(frame, ii - iii, ii, iii);
    // (II + III) / 3 is LL minus the mean of the three limb electrodes, so a chest channel
    // measured against LL becomes one measured against that mean.
    for (int v = 0; v < 6; ++v)
        frame.samples[6 + v] = int16_t(ch[2 + v] - kMidScale + (ii + iii) / 3);
    st.grades.Track(frame);

    const int n = st.n;
    if (n % 400 == 0) {
        if (n > 0 && n % 1200 == 0)
            st.grades.Grade(0, st.grade);
        Post(MSG_GATHER_LEADSTATE, uintptr_t(a | b << 8), 0);
    }
    st.s = Blank(frame, a, b, 0, true);
    LiveFrame detectorFrame;
    st.comb.Input(frame, raw.pace, n, detectorFrame);
    if (n >= 192) {
        st.detector.Push(detectorFrame, st.s, b & 1);
        m_heartRate = st.detector.HeartRate();
        if (st.restored < st.detector.BeatCount() && n >= 400) {
            const BeatRecord& beat = st.detector.Beat(st.restored);
            // The detector got its first frame at input 192, so its newest is n - 192. A beat is
            // restored once its fiducial lies more than 198 frames behind that, at most one beat
            // per input frame.
            if (beat.fiducial < n - 198 - 192) {
                st.comb.RestoreQrs(beat.onset, beat.end);
                ++st.restored;
            }
        }
    }
    st.n = n + 1;
    const int count = st.n;
    if (count < 400) {
        if (count % 300 == 0)
            Post(MSG_GATHER_WAIT, uintptr_t(count / 300), 0);
        return;
    }
    if (count % (st.acIndex == 1 ? 1440 : 1200) == 0)
        Post(MSG_GATHER_FRAME, 1, m_heartRate.load());

    const int switches = g_nFilterSwitch.load();
    uint8_t pace = 0;
    st.comb.Select(n, switches & 1, frame, pace);
    if (st.acIndex == 1 && !st.merge.Step(frame, n))
        return;
    if (!st.drift.Step(frame, pace, switches & 4)) {
        if (count % 300 == 0)
            Post(MSG_GATHER_WAIT, uintptr_t(count / 300), 0);
        return;
    }
    if (!st.emg.Step(frame, pace, switches & 2))
        return;
    // The filters work over several frames, so a lead zeroed at the input may come out with a
    // value. It is blanked again by the current electrode bits, and the divisor is ignored.
    Blank(frame, a, b, 0, false);
    // The electrodes that are off go with the frames blanked for them, as
    // the 1298 board's word does; the legacy board reports no overload.
    const uint16_t leadoff = LegacyLeadWord(a, b);
    // One input can give several outputs. The pace mark goes with the first alone, so it is not
    // doubled, and sendLive is true for the last alone, so the reduced live stream gets each input
    // once.
    for (bool first = true;; first = false) {
        LiveFrame out = frame;
        const int again = st.up.Step(out, st.u);
        Output(out, first ? pace : 0, leadoff, 0, again == 0);
        if (!again) {
            ++st.u;
            break;
        }
    }
}

void CSampleThread::Board1298(const RawFrame& raw, uint8_t a, uint8_t b, uint8_t overA)
{
    Stages& st = *m_stages;
    int ch[8];
    DecodeChannels(raw, true, ch);
    LiveFrame frame;
    const int i = ch[0] - kMidScale;
    const int ii = ch[1] - kMidScale;
    Derive(frame, i, ii, ii - i);
    for (int v = 0; v < 6; ++v)
        frame.samples[6 + v] = int16_t(ch[2 + v] - kMidScale);
    st.grades.Track(frame);
    uint8_t pace = raw.pace;
    // A frame held back here or in the mains stage does not advance n, so n matches the detector's
    // own frame count.
    if (!st.paceCheck.Step(frame, pace))
        return;
    const int n = st.n;
    if (n > 0 && n % 3000 == 0)
        st.grades.Grade(0, st.grade);
    st.s = Blank(frame, a, b, overA, true);

    // Mains stage with the pace-spike bypass.
    const int switches = g_nFilterSwitch.load();
    if (!st.mains.Step(frame, pace, switches & 1))
        return;

    // The detector runs during the first 3000 frames too, ahead of the low-pass, drift and EMG
    // stages, so beats and a rate can exist by the time output starts.
    st.detector.Push(frame, st.s, b & 1);
    m_heartRate = st.detector.HeartRate();
    const bool busy = GetPrintTask()->printing != 0;
    st.watch.Frame(st.detector, 400, m_options.arrhythmiaWatch, busy, m_review->FreezeDots());
    st.n = n + 1;
    const int count = st.n;
    if (count % 1000 == 0)
        Post(MSG_GATHER_LEADSTATE, uintptr_t(a | b << 8), intptr_t(overA));
    if (count < 3000) {
        if (count % 600 == 0)
            Post(MSG_GATHER_WAIT, uintptr_t(count / 600), 0);
        return;
    }
    if (count % 3000 == 0)
        Post(MSG_GATHER_FRAME, 1, m_heartRate.load());
    if (m_options.lowpassfilter)
        st.lowPass.Apply(frame);
    if (m_options.blinAds1298 == 0 && !st.drift.Step(frame, pace, true)) {
        if (count % 600 == 0)
            Post(MSG_GATHER_WAIT, uintptr_t(count / 600), 0);
        return;
    }
    if (!st.emg.Step(frame, pace, switches & 2))
        return;
    Blank(frame, a, b, overA, false);
    Output(frame, pace, raw.leadoff, raw.over, true);
}

void CSampleThread::Output(LiveFrame frame, uint8_t pace, uint16_t leadoff, uint16_t over, bool sendLive)
{
    Stages& st = *m_stages;
    const int64_t k = st.k;

    // Heart beep: each beat sounds once, 850 input frames after its
    // fiducial (the detector has placed it by then).
    if (st.beepBeat < 0)
        st.beepBeat = st.detector.BeatCount();
    const int fiducial = st.detector.Beat(st.beepBeat).fiducial;
    // A record not filled yet has fiducial 0, which would match at n = 850; the second test keeps
    // that from sounding.
    if (fiducial == st.n - 850 && st.n != 850) {
        if (m_options.heartSound && m_options.boardCommand)
            m_options.boardCommand(kBoardSampling);
        if (st.beepBeat < st.detector.BeatCount())
            ++st.beepBeat;
    } else if (fiducial < st.n - 850) {
        // A beat whose moment has passed is skipped, and the wait moves to the record being
        // filled.
        st.beepBeat = st.detector.BeatCount();
    }

    // Review ring (what a Freezing or an arrhythmia save cuts from).
    if (freezeReset.exchange(0))
        m_review->Reset();
    const bool event = st.watch.Event();
    const int offsetBefore = m_review->Offset();
    if (!m_review->Add(frame, pace, leadoff, over, freezeHold.load() != 0)) {
        ++m_reviewFailures;
        m_writeFailed = true;
    }
    // The offset is read before Add because a save is counted only if this frame moved it and it
    // has reached 10000.
    if (event && m_review->Offset() != offsetBefore && m_review->Offset() >= 10000)
        ++arrhythmiaSaves; // the screen saves the case on its side

    // A running print job takes every frame; the layouts arrange their rows
    // from the recent ones.
    NoteRecentFrame(frame.samples);
    AppendPrintFrame(frame.samples, pace, leadoff, over);

    // Live stream to the workstation.
    LiveSampleRing& ring = g_LiveSampleRing;
    if (ring.bStreaming) {
        // The decimators change the frame in place, so they work on a copy and the display below
        // still gets the full one.
        LiveFrame live = frame;
        bool send = false;
        if (ring.bFullRate)
            send = true;
        else if (m_options.boardKind == 1)
            send =
                (m_options.paceOn ? DecimateLiveFramePeak(live, int32_t(k)) : DecimateLiveFrame(live, int32_t(k))) == 1;
        else
            send = sendLive;
        if (send)
            ring.Write(live, pace, leadoff, over);
    }

    // Display: the per-lead largest magnitude of each group.
    const int speed = speedIndex.load();
    const int t = DisplayGroupSize(speed);
    for (int lead = 0; lead < kLeads; ++lead) {
        // The sign is kept: of 200 and -300 the entry shows -300, so a narrow peak is not lost in
        // its group.
        if (std::abs(st.accumulator.samples[lead]) < std::abs(frame.samples[lead]))
            st.accumulator.samples[lead] = frame.samples[lead];
    }
    st.groupPace |= pace;
    st.groupLeadoff |= leadoff;
    st.groupOver |= over;
    // The test is not for equality, because the speed can change to a smaller group while this one
    // fills.
    if (++st.groupCount >= t) {
        DisplayEntry entry;
        std::memcpy(entry.samples, st.accumulator.samples, sizeof entry.samples);
        entry.pace = st.groupPace;
        entry.leadoff = st.groupLeadoff;
        entry.over = st.groupOver;
        m_display.Push(entry);
        // Speeds 5 and 6 share the group size 5, so the last argument tells them apart.
        Post(MSG_GATHER_FRAME, 0, speed == 6 ? 1 : 0);
        st.accumulator = LiveFrame();
        st.groupPace = 0;
        st.groupLeadoff = st.groupOver = 0;
        st.groupCount = 0;
    }
    st.k = k + 1;
    m_outputs = st.k;
}
