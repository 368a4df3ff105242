/*
 * Draws a text field in one pass: bold and italic tags are taken off and turned into font
 * settings, the placeholders are filled, and the text is drawn word-wrapped on a transparent
 * background.
 */
#include "workstation/report/CDrawField.h"

#include "workstation/core/TextUtils.h"
#include "workstation/report/ReportPlaceholders.h"

void CDrawField::ApplyPlaceholders(int page, std::string& text, const std::tm& now) const
{
    // The "C" locale's %x and %X, spelt out so the interface locale cannot
    // change them.
    ReplaceAll(text, "[%page%]", std::to_string(page));
    ReplaceAll(text, "[%date%]", FormatTimeBounded("%m/%d/%y", now));
    ReplaceAll(text, "[%time%]", FormatTimeBounded("%H:%M:%S", now));
}

bool CDrawField::TakeBoldTag(std::string& text) const
{
    return RemoveSubstring(text, "[%bold%]") > 0;
}

bool CDrawField::TakeItalicTag(std::string& text) const
{
    return RemoveSubstring(text, "[%italic%]") > 0;
}

void CDrawField::Draw(int page, CReportDC* dc)
{
    CReportDC* device = OutputDevice(dc);
    if (!device) {
        return;
    }
    // The work is done on a copy. Otherwise the tags would be gone at the next drawing, and the
    // first page's number would stand on each later page.
    std::string text = m_strText;
    ReportRect rect = DeviceRect(*device);
    ReportFont font = MakeFont();
    // A tag can only add bold; without it the weight from MakeFont stays.
    if (TakeBoldTag(text)) {
        font.weight = 700;
    }
    if (TakeItalicTag(text)) {
        font.italic = true;
    }
    device->SelectFont(font);
    const uint32_t previousColor = device->SetTextColor(static_cast<uint32_t>(m_crText));
    const int previousMode = device->SetBkMode(kTransparent);
    ApplyPlaceholders(page, text, LocalTimeNow());
    device->DrawText(text, rect, m_nFormat | kDtWordBreak | kDtNoPrefix);
    device->SetBkMode(previousMode);
    device->SetTextColor(previousColor);
    device->SelectStockObject(kAnsiVarFont);
}
