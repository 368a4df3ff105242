/*
 * Draws a label's text and value as one string, so placeholders in the value are filled as well.
 * The font, colour and background mode found on the device are put back afterwards.
 */
#include "workstation/report/CDrawLabel.h"

#include "workstation/core/TextUtils.h"
#include "workstation/report/ReportPlaceholders.h"

#include <cstdio>

void CDrawLabel::ApplyPlaceholders(int page, std::string& text, const std::tm& now)
{
    char date[32];
    char time[32];
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 prints as 03.
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    ReplaceAll(text, "[%page%]", std::to_string(page));
    ReplaceAll(text, "[%date%]", date);
    ReplaceAll(text, "[%time%]", time);
    ReplaceAll(text, "[%dttm%]", std::string(date) + " " + time);
    // This comes last because the whole remaining text becomes the pattern, and an unfilled
    // "[%date%]" would have its percent signs read as format codes. "[%dttmformat%]%H:%M" at five
    // past two in the afternoon gives "14:05".
    if (RemoveSubstring(text, "[%dttmformat%]") > 0) {
        text = FormatTimeBounded(text, now);
    }
}

void CDrawLabel::ApplyPlaceholders(int page, std::string& text) const
{
    ApplyPlaceholders(page, text, LocalTimeNow());
}

void CDrawLabel::Draw(int page, CReportDC* dc)
{
    CReportDC* device = OutputDevice(dc);
    if (!device) {
        return;
    }
    ReportRect rect = DeviceRect(*device);
    std::string text = m_strText + m_strValue;
    ApplyPlaceholders(page, text);
    const ReportFont previousFont = device->SelectFont(MakeFont());
    const uint32_t previousColor = device->SetTextColor(static_cast<uint32_t>(m_crText));
    const int previousMode = device->SetBkMode(kTransparent);
    device->DrawText(text, rect, m_nFormat | kDtWordBreak | kDtNoPrefix | kDtEditControl);
    device->SetBkMode(previousMode);
    device->SetTextColor(previousColor);
    device->SelectFont(previousFont);
}
