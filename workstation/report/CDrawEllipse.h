#pragma once

#include "workstation/report/CDrawObject.h"

// An ellipse inscribed in the rectangle, with optional border and fill.
class CDrawEllipse : public CDrawObject {
public:
    CDrawEllipse() { m_nType = kReportEllipse; }
    void Draw(int page, CReportDC* dc) override;
};
