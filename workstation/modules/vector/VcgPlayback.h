// The VCG window's playback and print choices as numbers, apart from the
// windows that show them: the playback's state and its end, what a timer
// tick adds in each loop interruption ("tear") mode, the timer period of the
// speed slider, the gains of the combos and the plane pages of a print.
//
// Playback: one tick advances the beat by 2 ms (one step of two samples);
// it ends by itself once the step reaches the beat's end or 200 samples
// past the loaded T offset.
#pragma once

#include <array>
#include <vector>

class CVcgPlayback {
public:
    // Results: true when the playback starts from the beginning (a first
    // Play, or Play after Stop); false when it resumes after Pause.
    bool Play();
    // Only while playing. Results: true when the state changed.
    bool Pause();
    bool Stop();
    // Whole loops again: not playing, step 1.
    void Redraw();
    // A tab change acts as Stop.
    void TabChanged() { Stop(); }
    // One timer tick over a beat of sampleCount samples whose loaded T
    // offset is windowEnd. Results: true when the step advanced; false when
    // the playback has ended (animating cleared) or was not animating.
    bool Tick(int sampleCount, int windowEnd);

    bool Playing() const { return m_playing; }
    bool Animating() const { return m_animating; }
    bool Paused() const { return m_paused; }
    bool RestartPending() const { return m_restart; }
    int Step() const { return m_step; }

private:
    bool m_playing = false;
    bool m_restart = false;
    bool m_paused = false;
    bool m_animating = false;
    int m_step = 1;
};

// The loop steps (of VcgLoopStepAt's numbering in that mode) that tick c of
// the playback draws in tear mode `tear` (0 1 ms, 1 2 ms, 2 2.5 ms, 3 5 ms);
// steps before the first are left out.
std::vector<int> VcgStepsOfTick(int tear, int tick);

// Timer period of the speed slider's position 1 ... 11: 110 - 10 p ms, and
// 1 ms at 11 (positions outside are held to the range).
int VcgPlaybackPeriod_ms(int sliderPosition);

// The overview's loop gain as a factor of 10 mm/mV for the combo's
// selection ({5, 10, 20, 30, 40, 50} mm/mV); 2.0 for an unknown one.
double VcgOverviewGain(int selection);

// Loop choices of a plane on the plane pages.
enum VcgLoopChoice { kVcgLoopP = 0, kVcgLoopQrs = 1, kVcgLoopT = 2, kVcgLoopAll = 3 };

// The print gain of a plane page in mm/mV / 10 (integer division), from the
// combo of the chosen loop: P {100, 200, 400, 800}, QRS and ALL {10, 20,
// 40, 80, 100, 120}, T {20, 40, 80, 100, 200} mm/mV; an unknown selection
// takes the combo's first value.
int VcgPrintGain(int loop, int selection);

// The plane pages of a print, in the page's plane order F (X-Y), H (X-Z),
// RS (Z-Y): per plane 5 flags (wanted, then P, QRS, T, ALL) and a zoom.
struct VcgPlaneSelection {
    int flags[15] = {};
    float zooms[3] = {};

    // Sets plane p (0 F, 1 H, 2 RS): wanted, its loop and gain selection.
    void SetPlane(int plane, bool wanted, int loop, int gainSelection);
    // Results: the number of wanted planes.
    int PageCount() const;
    // Results: the plane drawn on 1-based page `page`; -1 for none.
    int PlaneOfPage(int page) const;
};

// The boundary marker a pointer at x grabs: the marker whose line lies
// within halfWidth pixels of x; of overlapping markers the last (the later
// boundary). Results: the marker's index 0 ... 5; -1 for none.
int VcgMarkerAt(const std::array<int, 6>& markerX, int x, int halfWidth = 8);
