// A clip region: a set of non-overlapping rectangles (right and bottom
// exclusive). Small by design: window regions on the cart have a handful of
// rectangles.
#pragma once

#include "cart/gui/GuiTypes.h"

#include <vector>

class CRegion {
public:
    CRegion() = default;
    explicit CRegion(const RECT& r) { Set(r); }

    void Set(const RECT& r);
    void Clear() { m_rects.clear(); }
    void Intersect(const RECT& r);
    void Subtract(const RECT& r);
    void Offset(int dx, int dy);
    bool IsEmpty() const { return m_rects.empty(); }
    bool Contains(int x, int y) const;
    RECT Bounds() const;
    const std::vector<RECT>& Rects() const { return m_rects; }

private:
    std::vector<RECT> m_rects;
};
