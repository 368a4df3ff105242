#pragma once

#include "workstation/report/CDrawObject.h"

// A straight line from the rectangle's top-left to its bottom-right corner;
// always drawn, with the pen of m_border whatever its on flag.
class CDrawLine : public CDrawObject {
public:
    CDrawLine() { m_nType = kReportLine; }
    void Draw(int page, CReportDC* dc) override;
};
