#pragma once

#include "workstation/report/CDrawObject.h"

#include <ctime>

// A text label: its text followed by the value the report code set, with
// the placeholders of page, date and time filled in.
class CDrawLabel : public CDrawObject {
public:
    CDrawLabel() { m_nType = kReportLabel; }
    void Draw(int page, CReportDC* dc) override;
    // Fills "[%page%]", "[%date%]", "[%time%]" and "[%dttm%]"; with
    // "[%dttmformat%]" the rest of the text becomes a bounded date-time
    // pattern for now.
    static void ApplyPlaceholders(int page, std::string& text, const std::tm& now);
    void ApplyPlaceholders(int page, std::string& text) const;
};
