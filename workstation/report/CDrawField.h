#pragma once

#include "workstation/report/CDrawObject.h"

#include <ctime>

// A text field: its own text only (never the value), with the bold and
// italic tags and the page, date and time placeholders.
class CDrawField : public CDrawObject {
public:
    CDrawField() { m_nType = kReportField; }
    void Draw(int page, CReportDC* dc) override;
    void Reset() override { m_strText.clear(); }
    void SetText(const std::string& text) { m_strText = text; }
    // Fills "[%page%]", "[%date%]" (mm/dd/yy) and "[%time%]" (HH:MM:SS).
    virtual void ApplyPlaceholders(int page, std::string& text, const std::tm& now) const;
    // Each removes every occurrence of its tag; true when one was removed.
    virtual bool TakeBoldTag(std::string& text) const;
    virtual bool TakeItalicTag(std::string& text) const;
};
