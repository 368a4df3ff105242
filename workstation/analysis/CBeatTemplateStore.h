// A small store of up to three beat-shape templates that finds the
// dominant beat shape of a recording for the averaged beat. A beat joins
// the first template it correlates with by 90 % or more (over shifts of
// -4 ... 4 reduced points); otherwise it starts a new template, replacing
// the one with the fewest members when three are in use. Each averaging
// run owns its own store.
#pragma once

#include <cstdint>

struct BeatTemplate {
    int32_t shape[40] = {};   // relative to the 6th reduced point
    float energy = 0.0f;      // sum of squares of shape
    int32_t members[20] = {}; // beat positions, slot = count mod 20
    int32_t count = 0;        // beats that joined (creation is the first)
};

class CBeatTemplateStore {
public:
    static constexpr int kTemplates = 3;
    static constexpr int kSignalLength = 500; // samples of a beat's mean signal
    static constexpr int kReduced = 50;       // reduced points
    static constexpr int kMatchPercent = 90;

    CBeatTemplateStore() { ClearBeatTemplates(); }

    void ClearBeatTemplates();
    // Files the beat at position p whose channel-mean signal s holds 500
    // samples (p - 200 ... p + 299).
    void MatchBeatTemplate(int p, const int32_t* signal);

    // 50 points: the integer mean of each 10 samples of the signal.
    static void ReduceBeatShape(const int32_t* signal, int32_t* reduced);
    // Results: the best correlation in percent (truncated) and its shift.
    static int CorrelateBeatTemplate(const BeatTemplate& t, const int32_t* reduced, int& bestShift);
    static void UpdateBeatTemplate(BeatTemplate& t, const int32_t* reduced, int shift, int p);
    void AddBeatTemplate(const int32_t* reduced, int p);

    int Used() const { return m_used; }
    const BeatTemplate& Template(int i) const { return m_templates[i]; }

private:
    BeatTemplate m_templates[kTemplates];
    int32_t m_used = 0;
};
