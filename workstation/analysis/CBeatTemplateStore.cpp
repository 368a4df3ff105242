/*
 * Sorts beats by shape: MatchBeatTemplate reduces a beat to 50 points, tries the templates in slot
 * order, and either blends the beat into the first that matches or stores it as a new one. Shapes
 * are kept relative to their own first point, so a constant offset between beats does not matter.
 * The result depends on the order in which beats arrive.
 */
#include "workstation/analysis/CBeatTemplateStore.h"

#include <cmath>
#include <cstring>

namespace {

float SumOfSquares(const int32_t* v, int n)
{
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<int64_t>(v[i]) * v[i];
    return static_cast<float>(sum);
}

} // namespace

void CBeatTemplateStore::ClearBeatTemplates()
{
    for (BeatTemplate& t : m_templates)
        t = BeatTemplate {};
    m_used = 0;
}

void CBeatTemplateStore::ReduceBeatShape(const int32_t* signal, int32_t* reduced)
{
    for (int i = 0; i < kReduced; ++i) {
        int64_t sum = 0;
        for (int j = 0; j < 10; ++j)
            sum += signal[10 * i + j];
        reduced[i] = static_cast<int32_t>(sum / 10);
    }
}

// The shifted window reads r[1] to r[48], inside the 50 points. A flat beat or template has no
// usable energy and counts as a full match. The search stops at the first shift above 99 %, and
// the division truncates, so 8999 gives 89 and misses the 90 % limit.
int CBeatTemplateStore::CorrelateBeatTemplate(const BeatTemplate& t, const int32_t* r, int& bestShift)
{
    int best = -10000;
    bestShift = 0;
    for (int s = -4; s <= 4; ++s) {
        const int32_t ref = r[s + 5];
        // Sums in 64 bits: large beats pass 32 bits.
        int64_t b = 0;
        int64_t c = 0;
        for (int j = 0; j < 40; ++j) {
            const int64_t x = static_cast<int64_t>(r[j + s + 5]) - ref;
            b += x * x;
            c += x * t.shape[j];
        }
        int d = 10000;
        if (b > 1 && t.energy > 1.0f) {
            d = static_cast<int>(static_cast<float>(c) * 10000.0f / std::sqrt(static_cast<float>(b) * t.energy));
        }
        if (d > best) {
            best = d;
            bestShift = s;
            if (best > 9900)
                break;
        }
    }
    return best / 100;
}

// The new beat weighs one eighth: a point at 80 meeting 160 becomes (560 + 160) / 8 = 90. The
// energy must follow each shape change because the correlation divides by it.
void CBeatTemplateStore::UpdateBeatTemplate(BeatTemplate& t, const int32_t* r, int s, int p)
{
    const int32_t ref = r[s + 5];
    for (int j = 0; j < 40; ++j)
        t.shape[j] = (7 * t.shape[j] + r[j + s + 5] - ref) / 8;
    t.energy = SumOfSquares(t.shape, 40);
    t.members[t.count % 20] = p;
    ++t.count;
}

void CBeatTemplateStore::AddBeatTemplate(const int32_t* r, int p)
{
    int slot = 0;
    if (m_used < kTemplates) {
        slot = m_used;
        ++m_used;
    } else {
        // The strict comparison keeps the lowest slot when counts are equal.
        for (int i = 1; i < kTemplates; ++i)
            if (m_templates[i].count < m_templates[slot].count)
                slot = i;
    }
    BeatTemplate& t = m_templates[slot];
    for (int j = 0; j < 40; ++j)
        t.shape[j] = r[j + 5] - r[5];
    t.energy = SumOfSquares(t.shape, 40);
    std::memset(t.members, 0, sizeof t.members);
    t.members[0] = p;
    t.count = 1;
}

void CBeatTemplateStore::MatchBeatTemplate(int p, const int32_t* signal)
{
    int32_t r[kReduced];
    ReduceBeatShape(signal, r);
    for (int i = 0; i < m_used; ++i) {
        int shift = 0;
        if (CorrelateBeatTemplate(m_templates[i], r, shift) >= kMatchPercent) {
            UpdateBeatTemplate(m_templates[i], r, shift, p);
            return;
        }
    }
    AddBeatTemplate(r, p);
}
