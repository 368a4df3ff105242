#pragma once

// Where a text label stands clear of the traces drawn beside it. A trace is
// a polyline: a sequence of points with x and y members (screen or page
// units, y growing downwards); a label is a box of its text's extent. The
// label keeps `margin` units from every segment of every trace.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace labels {

// The y spans (margin added) that the traces cover between x `left` and
// `right`.
template <typename Traces>
std::vector<std::pair<int, int>> CoveredSpans(const Traces& traces, int left, int right, int margin)
{
    std::vector<std::pair<int, int>> spans;
    for (const auto& trace : traces) {
        const size_t n = trace.size();
        for (size_t i = 0; i < n; ++i) {
            const auto& p = trace[i];
            const auto& q = trace[i + 1 < n ? i + 1 : i];
            if (std::max(p.x, q.x) < left - margin || std::min(p.x, q.x) > right + margin)
                continue;
            spans.emplace_back(std::min(p.y, q.y) - margin, std::max(p.y, q.y) + margin);
        }
    }
    return spans;
}

// Results: the top of a box `height` high over x `left` ... `right` that no
// trace comes near, lying within `top` ... `bottom` (its last row), the
// lowest such when `lowest`, else the highest; `fallback` when there is
// none.
template <typename Traces>
int FreeLabelTop(const Traces& traces, int left, int right, int top, int bottom, int height, int margin, bool lowest,
                 int fallback)
{
    const std::vector<std::pair<int, int>> spans = CoveredSpans(traces, left, right, margin);
    int y = lowest ? bottom - height + 1 : top;
    while (y >= top && y + height - 1 <= bottom) {
        // The first span the box at y meets sends it past that span.
        bool moved = false;
        for (const auto& [from, to] : spans) {
            if (to < y || from > y + height - 1)
                continue;
            y = lowest ? from - height : to + 1;
            moved = true;
            break;
        }
        if (!moved)
            return y;
    }
    return fallback;
}

} // namespace labels
