/*
 * Finds each lead's own P, T and QRS limits inside the global ones. For each wave, column D
 * receives the sum of absolute deviations from a reference level over the 20 samples around each
 * frame; ColumnExtremes finds its peak and CountSearch walks outward until the sums stay low,
 * going no further than the global point. D is shared by all waves and leads, so each wave must be
 * searched right after its sums are filled in, before the next wave overwrites them.
 */
#include "cart/analysis/WaveDelineation.h"

#include "cart/analysis/SearchPrimitives.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// The deviation column and the ramp are kept in 32 bits: 20-sample sums
// of a large wave exceed the 16-bit range and would wrap.
struct Columns {
    std::vector<int32_t> d;
    std::vector<int32_t> e;
};

// Extremes of a 32-bit column over [from, to) (or downward), first
// occurrence kept, as FindRingExtremes does for 16-bit arrays.
Extremes ColumnExtremes(const std::vector<int32_t>& d, int from, int to)
{
    const int size = static_cast<int>(d.size());
    // Positions outside the column read its nearest end but are reported unclamped, so a caller
    // must clamp maxIndex before using it as a subscript. With from equal to to, the result is the
    // one element at from.
    auto at = [&](int i) { return d[static_cast<size_t>(std::clamp(i, 0, size - 1))]; };
    Extremes r {at(from), from, at(from), from};
    auto visit = [&](int i) {
        const int32_t v = at(i);
        if (v > r.max) {
            r.max = v;
            r.maxIndex = i;
        }
        if (v < r.min) {
            r.min = v;
            r.minIndex = i;
        }
    };
    if (from < to) {
        for (int i = from + 1; i < to; ++i)
            visit(i);
    } else if (from > to) {
        for (int i = from; i > to; --i)
            visit(i);
    }
    return r;
}

// First position from start toward bound whose window [j-a, j+b] holds at
// most `limit` rows above level; the bound itself when none does.
int CountSearch(const std::vector<int32_t>& d, int start, int bound, int a, int b, int32_t level, int limit)
{
    const int size = static_cast<int>(d.size());
    const int step = bound >= start ? 1 : -1;
    for (int j = start; j != bound; j += step) {
        int count = 0;
        // The callers set limit to half the window (5 of 10, 13 of 26, 10 of 20 rows), so a brief
        // dip inside a wave does not end the search.
        for (int k = j - a; k <= j + b; ++k)
            if (d[static_cast<size_t>(std::clamp(k, 0, size - 1))] > level)
                ++count;
        if (count <= limit)
            return j;
    }
    return bound;
}

} // namespace

// n must be at least 26, since the T onset search clamps to 13 and n - 13, and the global P points
// must lie inside the beat because they are read unclamped.
bool DelineateLeads(const int16_t* beat, int n, int L, int /*gain*/, const EcgWavePoints& g, EcgWavePoints* leads,
                    int slopeLeadCount)
{
    for (int l = 0; l < L; ++l)
        leads[l] = g;
    Columns cols;
    try {
        cols.d.assign(static_cast<size_t>(n), 0);
        cols.e.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<int32_t>& D = cols.d;
    std::vector<int32_t>& E = cols.e;
    auto x = [&](int k, int lead) { return static_cast<int32_t>(beat[k * L + lead]); };
    auto xc = [&](int k, int lead) { return x(std::clamp(k, 0, n - 1), lead); };
    const int scale = slopeLeadCount > 0 ? slopeLeadCount : 12;
    for (int i = 10; i <= n - 11; ++i) {
        int32_t s = 0;
        for (int lead = 0; lead < L; ++lead)
            s += std::abs(x(i + 10, lead) - x(i - 10, lead));
        // Scales the slope sum to twelve leads: a sum of 600 with slopeLeadCount 6 counts as 1200.
        // The first and last ten rows lack a neighbour ten frames away and stay 0.
        D[i] = 12 * s / scale;
    }
    if (L <= 0)
        return true;
    // The limits 5 and n - 5 keep the search window, five rows back and four ahead, inside the
    // column.
    const int mid = std::clamp((g.pOnset + g.pOffset) / 2, 5, n - 5);
    const int pOnClamped = std::clamp(g.pOnset, 5, n - 5);
    const int pOffClamped = std::clamp(g.pOffset, 5, n - 5);

    for (int l = 0; l < L; ++l) {
        EcgWavePoints& out = leads[l];
        // P wave, measured from the straight line through the lead's
        // samples at the global P onset and offset.
        std::fill(E.begin(), E.end(), 0);
        if (g.pOffset > 0 && g.pOffset > g.pOnset) {
            const float slope = static_cast<float>(x(g.pOffset, l) - x(g.pOnset, l)) /
                                static_cast<float>(static_cast<unsigned>(g.pOffset - g.pOnset));
            for (int j = 0; j < g.pOffset && j < n; ++j)
                E[j] = static_cast<int32_t>(static_cast<float>(g.pOffset - j) * slope);
        }
        if (g.pOffset > 10) {
            for (int j = 10; j < g.pOffset && j < n; ++j) {
                int32_t sum = 0;
                // Adding E[j] and subtracting the offset sample gives the distance from the line
                // at j. With 0 at onset 100 and 30 at offset 250 the slope is 0.2; at j = 200 E is
                // 10, so samples are compared with 20.
                for (int k = j - 10; k <= j + 9; ++k)
                    sum += std::abs(xc(k, l) + E[j] - x(g.pOffset, l));
                D[j] = sum;
            }
        }
        Extremes pe = ColumnExtremes(D, g.pOnset, g.pOffset);
        // 280 is a mean deviation of 14 counts over 20 samples. Below it the lead has no P wave,
        // which is recorded as onset equal to offset.
        if (pe.max >= 280) {
            const int32_t level = pe.max / 6;
            out.pOnset = CountSearch(D, mid, pOnClamped, 5, 4, level, 5);
            out.pOffset = CountSearch(D, mid, pOffClamped, 5, 4, level, 5);
        } else {
            out.pOnset = out.pOffset = pe.maxIndex;
        }

        // T wave.
        Extremes te;
        FindRingLeadExtremes(&te, beat, n, g.tOnset, g.tOffset, L, l);
        const int32_t a = x(std::clamp(g.tOnset, 0, n - 1), l);
        const int32_t b = x(std::clamp(g.tOffset, 0, n - 1), l);
        // An upright wave is measured from the lower end sample, an inverted one from the higher.
        // With ends 10 and 0, extremes 200 and 0 give reference 0, while 10 and -200 give 10.
        const int32_t ref = te.max + te.min > a + b ? std::min(a, b) : std::max(a, b);
        for (int j = std::max(0, g.qrsOffset); j < n; ++j) {
            int32_t sum = 0;
            for (int k = j - 10; k <= j + 9; ++k)
                sum += std::abs(xc(k, l) - ref);
            D[j] = sum;
        }
        Extremes td = ColumnExtremes(D, g.tOnset, g.tOffset);
        const int tpk = td.maxIndex;
        out.tOnset = out.tOffset = tpk;
        const int32_t min1 = ColumnExtremes(D, g.tOnset, tpk).min;
        const int32_t min2 = ColumnExtremes(D, tpk, g.tOffset).min;
        // The margin is a tenth of the rise on the onset side, at most 20, and a seventh on the
        // offset side, at most 32. A rise of 150 gives 15 and 21.
        const int32_t left = td.max - min1 > 199 ? 20 : (td.max - min1) / 10;
        const int32_t right = td.max - min2 > 223 ? 32 : (td.max - min2) / 7;
        if (td.max > 320) {
            out.tOnset =
                CountSearch(D, std::clamp(tpk, 13, n - 13), std::clamp(g.tOnset, 13, n - 13), 13, 12, min1 + left, 13);
            out.tOffset =
                CountSearch(D, std::clamp(tpk, 10, n - 10), std::clamp(g.tOffset, 10, n - 10), 10, 9, min2 + right, 10);
        }

        // QRS.
        Extremes qe;
        FindRingLeadExtremes(&qe, beat, n, g.qrsOnset - 10, g.qrsOffset + 10, L, l);
        const int pk = qe.maxIndex;
        const int32_t qa = x(std::clamp(g.qrsOnset, 0, n - 1), l);
        const int32_t qb = x(std::clamp(g.qrsOffset, 0, n - 1), l);
        for (int j = std::max(0, g.qrsOnset - 20); j <= g.qrsOffset + 9 && j < n; ++j) {
            // Each side of the highest sample has its own reference, so a level shift between QRS
            // onset and offset does not count as deviation.
            const int32_t reference = j < pk ? qa : qb;
            int32_t sum = 0;
            for (int k = j - 10; k <= j + 9; ++k)
                sum += std::abs(xc(k, l) - reference);
            D[j] = sum;
        }
        Extremes qd = ColumnExtremes(D, g.qrsOnset, g.qrsOffset);
        const int pk2 = qd.maxIndex;
        const int32_t qmin1 = ColumnExtremes(D, g.qrsOnset, pk2).min;
        const int32_t qmin2 = ColumnExtremes(D, pk2, g.qrsOffset).min;
        // A twentieth of the rise, at most 20. Unlike P and T, the QRS has no least peak: its
        // limits are searched in every lead.
        const int32_t margin1 = qd.max - qmin1 >= 400 ? 20 : (qd.max - qmin1) / 20;
        const int32_t margin2 = qd.max - qmin2 >= 400 ? 20 : (qd.max - qmin2) / 20;
        const int from = std::clamp(pk2, 5, n - 5);
        out.qrsOnset = CountSearch(D, from, std::clamp(g.qrsOnset, 5, n - 5), 5, 4, qmin1 + margin1, 5);
        out.qrsOffset = CountSearch(D, from, std::clamp(g.qrsOffset, 5, n - 5), 5, 4, qmin2 + margin2, 5);
    }
    return true;
}
