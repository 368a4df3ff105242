#include "cart/printer/PrintResampler.h"

#include "cart/printer/PrintTask.h"

#include <cstdlib>

namespace {

struct ResampleState {
    uint8_t latchedPace = 0;
    int16_t previous[kPrintLeads] = {};
    int16_t next[kPrintLeads] = {};
    int16_t held[kPrintLeads] = {};
};

ResampleState& State()
{
    static ResampleState state;
    return state;
}

int Quarter(int a, int b, int f)
{
    if (f == 1)
        return a + (b - a) / 4;
    if (f == 2)
        return a + (b - a) / 2;
    return a + (3 * (b - a)) / 4;
}

} // namespace

int GetPrintLeadSample(int16_t* frame, int32_t n, uint8_t* pace)
{
    ResampleState& s = State();
    const int m = n % 5;
    if (pace) {
        if (n == 0 || m == 2)
            s.latchedPace = *pace;
        if (m == 3 || n == 1)
            *pace |= s.latchedPace;
    }
    if (n == 0) {
        for (int lead = 0; lead < kPrintLeads; ++lead) {
            s.previous[lead] = frame[lead];
            s.next[lead] = 0;
            s.held[lead] = 0;
        }
        return 0;
    }
    int result = 1;
    for (int lead = 0; lead < kPrintLeads; ++lead) {
        const int p = s.previous[lead];
        const int f = frame[lead];
        const bool rising = std::abs(f) >= std::abs(p);
        int16_t& h = s.held[lead];
        int16_t& x = s.next[lead];
        switch (m) {
        case 1: {
            const int out = rising ? f : p;
            frame[lead] = int16_t(out);
            s.previous[lead] = int16_t(out);
            break;
        }
        case 2:
            h = int16_t(rising ? f : Quarter(p, f, 1));
            s.previous[lead] = int16_t(f);
            result = 0;
            break;
        default: {
            const int step = m == 3 ? 1 : m == 4 ? 2 : 3;
            x = int16_t(rising ? Quarter(p, f, step) : p);
            frame[lead] = std::abs(x) > std::abs(h) ? x : h;
            if (m != 0)
                h = int16_t(std::abs(p) > std::abs(f) ? Quarter(p, f, step + 1) : f);
            s.previous[lead] = int16_t(f);
            break;
        }
        }
    }
    return result;
}

void ResetPrintResampler()
{
    State() = ResampleState();
}
