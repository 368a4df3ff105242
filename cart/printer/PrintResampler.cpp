/*
 * Drops one frame in five yet carries its peak into the next printed sample. Each frame is blended
 * by quarters with the one before it, compared with a held candidate and printed or skipped by n
 * mod 5, so a run's indexes should rise one at a time.
 */
#include "cart/printer/PrintResampler.h"

#include "cart/printer/PrintTask.h"

#include <cstdlib>

namespace {

PrintSampleFilter& JobFilter()
{
    static PrintSampleFilter filter;
    return filter;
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

void PrintSampleFilter::Start(const int16_t* frame)
{
    *this = PrintSampleFilter();
    for (int lead = 0; lead < kPrintLeads; ++lead)
        m_previous[lead] = frame[lead];
}

int PrintSampleFilter::Next(int16_t* frame, int32_t n, uint8_t* pace)
{
    const int m = n % 5;
    if (pace) {
        // Frame 0 and each frame of phase 2 are skipped, so their pace byte is kept and ORed into
        // frame 1 or the phase 3 frame.
        if (n == 0 || m == 2)
            m_latchedPace = *pace;
        if (m == 3 || n == 1)
            *pace |= m_latchedPace;
    }
    if (n == 0) {
        for (int lead = 0; lead < kPrintLeads; ++lead) {
            m_previous[lead] = frame[lead];
            m_next[lead] = 0;
            m_held[lead] = 0;
        }
        return 0;
    }
    int result = 1;
    for (int lead = 0; lead < kPrintLeads; ++lead) {
        const int p = m_previous[lead];
        const int f = frame[lead];
        const bool rising = std::abs(f) >= std::abs(p);
        int16_t& h = m_held[lead];
        int16_t& x = m_next[lead];
        switch (m) {
        case 1: {
            const int out = rising ? f : p;
            frame[lead] = int16_t(out);
            m_previous[lead] = int16_t(out);
            break;
        }
        case 2:
            h = int16_t(rising ? f : Quarter(p, f, 1));
            m_previous[lead] = int16_t(f);
            result = 0;
            break;
        default: {
            const int step = m == 3 ? 1 : m == 4 ? 2 : 3;
            x = int16_t(rising ? Quarter(p, f, step) : p);
            // The larger magnitude prints. In phase 4 with p 200, f 40 and h 200, x is 200 and 200
            // prints; h then becomes Quarter(200, 40, 3), which is 80.
            frame[lead] = std::abs(x) > std::abs(h) ? x : h;
            if (m != 0)
                h = int16_t(std::abs(p) > std::abs(f) ? Quarter(p, f, step + 1) : f);
            m_previous[lead] = int16_t(f);
            break;
        }
        }
    }
    return result;
}

int GetPrintLeadSample(int16_t* frame, int32_t n, uint8_t* pace)
{
    return JobFilter().Next(frame, n, pace);
}

void ResetPrintResampler()
{
    JobFilter() = PrintSampleFilter();
}
