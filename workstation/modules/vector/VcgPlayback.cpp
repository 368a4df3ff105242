/*
 * Holds the playback's state machine and the small tables and index rules behind the playback and
 * print controls. Play arms the animation, each Tick moves the step on until the beat runs out,
 * and Pause, Stop and Redraw differ in what the next Play does with the step. The remaining
 * functions keep no state and bring out-of-range selections to a defined result.
 */
#include "workstation/modules/vector/VcgPlayback.h"

#include "workstation/modules/vector/CVcgStrip.h"

#include <algorithm>

bool CVcgPlayback::Play()
{
    m_playing = true;
    m_animating = true;
    bool fromStart = false;
    // Only a pause with no stop pending keeps the step. Play during a running animation, or after
    // it ended by itself, therefore begins again at step 0.
    if (m_restart || !m_paused) {
        m_step = 0;
        m_restart = false;
        fromStart = true;
    }
    m_paused = false;
    return fromStart;
}

bool CVcgPlayback::Pause()
{
    if (!m_playing || !m_animating)
        return false;
    m_animating = false;
    m_paused = true;
    return true;
}

bool CVcgPlayback::Stop()
{
    if (!m_playing)
        return false;
    // m_playing stays set here; Redraw is what clears it.
    m_animating = false;
    m_paused = false;
    m_restart = true;
    return true;
}

void CVcgPlayback::Redraw()
{
    m_animating = false;
    m_playing = false;
    m_paused = false;
    m_step = 1;
}

bool CVcgPlayback::Tick(int sampleCount, int windowEnd)
{
    if (!m_animating)
        return false;
    // A step covers two samples: with 600 samples and a distant window end, step 299 still
    // advances to 300 and the next tick ends the playback.
    if (2 * m_step >= sampleCount || 2 * m_step >= windowEnd + CVcgStrip::kMargin) {
        m_animating = false;
        return false;
    }
    ++m_step;
    return true;
}

std::vector<int> VcgStepsOfTick(int tear, int c)
{
    std::vector<int> steps;
    switch (tear) {
    case 0:
        steps = {2 * c - 2, 2 * c - 1};
        break;
    case 1:
        steps = {c};
        break;
    case 2:
        // Ticks of 2 ms fill steps of 2.5 ms, so every fifth tick draws nothing: ticks 4, 5, 6
        // give step 4, none, step 5.
        if (c % 5 != 0)
            steps = {c - c / 5};
        break;
    case 3:
        // Five ticks make 10 ms, two steps of 5 ms: tick 5 gives steps 2 and 3, tick 10 gives 4
        // and 5.
        if (c % 5 == 0)
            steps = {2 * (c / 5), 2 * (c / 5) + 1};
        break;
    default:
        break;
    }
    // In mode 0 tick 0 would give -2 and -1, which are dropped here.
    steps.erase(std::remove_if(steps.begin(), steps.end(), [](int s) { return s < 0; }), steps.end());
    return steps;
}

int VcgPlaybackPeriod_ms(int sliderPosition)
{
    const int p = std::clamp(sliderPosition, 1, 11);
    // The formula would give 0 ms at position 11, hence the separate value.
    return p == 11 ? 1 : 110 - 10 * p;
}

double VcgOverviewGain(int selection)
{
    static const int kGains_mm_mV[6] = {5, 10, 20, 30, 40, 50};
    if (selection < 0 || selection >= 6)
        return 2.0;
    return kGains_mm_mV[selection] / 10.0;
}

int VcgPrintGain(int loop, int selection)
{
    static const std::vector<int> kP = {100, 200, 400, 800};
    static const std::vector<int> kQrs = {10, 20, 40, 80, 100, 120};
    static const std::vector<int> kT = {20, 40, 80, 100, 200};
    const std::vector<int>& table = loop == kVcgLoopP ? kP : loop == kVcgLoopT ? kT : kQrs;
    // The sign is tested before the cast, since a negative selection would become a huge index.
    const size_t at = selection >= 0 && static_cast<size_t>(selection) < table.size() ? selection : 0;
    return table[at] / 10;
}

void VcgPlaneSelection::SetPlane(int plane, bool wanted, int loop, int gainSelection)
{
    if (plane < 0 || plane > 2)
        return;
    int* row = flags + 5 * plane;
    row[0] = wanted ? 1 : 0;
    // Clamping leaves exactly one loop flag set, even for a plane that is not wanted. Plane 1 with
    // loop T sets flags[8].
    const int chosen = std::clamp(loop, 0, 3);
    for (int k = 0; k < 4; ++k)
        row[1 + k] = k == chosen ? 1 : 0;
    zooms[plane] = static_cast<float>(VcgPrintGain(chosen, gainSelection));
}

int VcgPlaneSelection::PageCount() const
{
    return flags[0] + flags[5] + flags[10];
}

int VcgPlaneSelection::PlaneOfPage(int page) const
{
    int n = 0;
    for (int p = 0; p < 3; ++p) {
        if (flags[5 * p] != 1)
            continue;
        // Pages count wanted planes only: with planes 0 and 2 wanted, page 2 is plane 2 and page 3
        // gives -1.
        if (++n == page)
            return p;
    }
    return -1;
}

int VcgMarkerAt(const std::array<int, 6>& markerX, int x, int halfWidth)
{
    int hit = -1;
    // The scan does not stop at the first hit, so of markers at 100 and 110 a pointer at 105 takes
    // the second.
    for (int i = 0; i < 6; ++i)
        if (x >= markerX[static_cast<size_t>(i)] - halfWidth && x <= markerX[static_cast<size_t>(i)] + halfWidth)
            hit = i;
    return hit;
}
