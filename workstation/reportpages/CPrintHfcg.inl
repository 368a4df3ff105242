#pragma once

// The HFCG pages: every lead's QRS window of one beat at 25 cm/s in a grid
// of cells, the marks of that beat on each lead, the table of mark counts
// and the conclusion. Cases of more than 12 leads take two pages (part A
// the first 9 or 12 leads, part B the last six with the table and the
// conclusion). Included at the end of CPrint.h; the members are declared
// there.

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace print_hfcg {

// The mark kinds' language keys (bits 1, 2, 4) and the table's title, with
// the English texts for a program without a language file.
inline const char* const kKindKeys[3] = {"IDS_TXT_102", "IDS_TXT_103", "IDS_TXT_104"};

inline std::string Fallback(const std::string& text, const std::string& key)
{
    if (!text.empty())
        return text;
    if (key == "IDS_TXT_102")
        return "Notching";
    if (key == "IDS_TXT_103")
        return "Slurring";
    if (key == "IDS_TXT_104")
        return "Beading";
    if (key == "IDS_TXT_345")
        return "Marks of the QRS complexes per lead";
    return text;
}

} // namespace print_hfcg

template <typename T>
int CPrint<T>::GetHfcgLeadRange(int leadCount, int currentPage, int& firstLead, int& lastLead, int pageValue) const
{
    firstLead = 0;
    lastLead = -1;
    if (leadCount <= 0)
        return 0;
    lastLead = leadCount - 1;
    if (leadCount <= 12)
        return leadCount;
    const int partSize = leadCount == 15 ? 9 : leadCount == 18 ? 12 : leadCount;
    if (pageValue == currentPage) {
        firstLead = 0;
        lastLead = partSize - 1;
    } else {
        firstLead = partSize;
        lastLead = leadCount - 1;
    }
    return partSize;
}

template <typename T>
int CPrint<T>::LayoutLeadCells(T* dc, const ReportRect& pageRect, bool withTail, int partSize, int cellCount,
                               std::vector<ReportRect>* cells)
{
    const double unit = 118.2 * m_scale;
    const int header = pageRect.Height() / 9;
    const int gap = static_cast<int>(40 * m_scale);
    if (cells == nullptr || partSize / 3 == 0)
        return 0;
    const int rows = partSize / 3;
    ReportRect area {pageRect.left, pageRect.top + header, pageRect.right,
                     pageRect.bottom - static_cast<int>(2 * unit)};
    const int gw = static_cast<int>(area.Width() / unit) / 3 * 3;
    const int gh = static_cast<int>(area.Height() / unit) / rows * rows;
    const int cellWidth = static_cast<int>(unit * gw / 3);
    const int cellHeight = static_cast<int>(unit * gh / rows);
    const int dx = (area.Width() - static_cast<int>(gw * unit)) / 2;
    const int dy = (area.Height() - static_cast<int>(gh * unit)) / 2;
    area = InsetRect(area, dx, dy, dx, dy);
    const int n = withTail ? cellCount - 2 : cellCount;
    if (n <= 3)
        return 0;
    cells->assign(static_cast<size_t>(cellCount), ReportRect {});
    for (int i = 0; i < n; ++i) {
        const int x = area.left + (i % 3) * cellWidth, y = area.top + (i / 3) * cellHeight;
        (*cells)[static_cast<size_t>(i)] = {x, y, x + cellWidth, y + cellHeight};
    }
    const ReportRect& lastCell = (*cells)[static_cast<size_t>(n - 1)];
    const int leadRows = (n + 2) / 3;
    const int leadBottom = area.top + leadRows * cellHeight;
    ReportPen oldPen;
    if (dc != nullptr)
        oldPen = dc->SelectPen(ReportPen {kPenSolid, std::max(2, m_wavePenWidth), 0});
    if (withTail) {
        const int top = lastCell.bottom + gap, middle = (top + area.bottom) / 2;
        (*cells)[static_cast<size_t>(n)] = {area.left, top, area.left + 3 * cellWidth, middle};
        (*cells)[static_cast<size_t>(n + 1)] = {area.left, middle, area.left + 3 * cellWidth, area.bottom};
        if (dc != nullptr) {
            dc->Rectangle(area.left, top, area.left + 3 * cellWidth, area.bottom);
            dc->MoveTo(area.left, middle);
            dc->LineTo(area.left + 3 * cellWidth, middle);
        }
    }
    if (dc != nullptr) {
        dc->Rectangle(area.left, area.top, area.left + 3 * cellWidth, leadBottom);
        for (int c = 1; c < 3; ++c) {
            dc->MoveTo(area.left + c * cellWidth, area.top);
            dc->LineTo(area.left + c * cellWidth, leadBottom);
        }
        for (int r = 1; r < leadRows; ++r) {
            dc->MoveTo(area.left, area.top + r * cellHeight);
            dc->LineTo(area.left + 3 * cellWidth, area.top + r * cellHeight);
        }
        dc->SelectPen(oldPen);
    }
    return 1;
}

template <typename T>
void CPrint<T>::DrawHfcgPages(T* dc, int currentPage, const HfcgPage& data, const ReportRect& rect, int boxMode)
{
    DrawHfcgPage(dc, currentPage, data, rect, 1, boxMode);
}

template <typename T>
void CPrint<T>::DrawHfcgPage(T* dc, int currentPage, const HfcgPage& data, const ReportRect& rect, int pageValue,
                             int boxMode)
{
    if (dc == nullptr)
        return;
    const double s = m_scale;
    const int u = static_cast<int>(25 * s);
    const int labelOffset[3] = {8 * u, 5 * u, 2 * u};
    const int leadCount = std::min(data.leadCount, kLeadNameCount);
    int first = 0, last = -1;
    const int partSize = GetHfcgLeadRange(leadCount, currentPage, first, last, pageValue);
    const int leadsHere = last - first + 1;
    if (partSize <= 0 || leadsHere <= 0)
        return;
    const bool withTail = last + 1 == leadCount;
    const int cellCount = leadsHere + (withTail ? 2 : 0);

    // The cells; the layouts draw their frames and dividing lines.
    std::vector<ReportRect> cells;
    if (boxMode != 0) {
        if (leadsHere != leadCount)
            return;
        PageRegions regions {};
        LayoutPage(30, regions, dc, rect, 12, 0);
        cells.assign(regions.begin(), regions.begin() + std::min<int>(cellCount, static_cast<int>(regions.size())));
    } else {
        DrawReportHeader(dc, rect, "HFCG", 4);
        if (leadsHere == leadCount) {
            PageRegions regions {};
            LayoutPage(5, regions, dc, rect, 12, 0);
            // Part of 12 leads or fewer: the table and the conclusion take
            // the layout's regions 12 and 13.
            cells.assign(regions.begin(), regions.begin() + leadsHere);
            if (withTail) {
                cells.push_back(regions[12]);
                cells.push_back(regions[13]);
            }
        } else if (LayoutLeadCells(dc, rect, withTail, partSize, cellCount, &cells) == 0) {
            return;
        }
    }
    if (static_cast<int>(cells.size()) < cellCount)
        return;

    // Lines and fills first: the grids and the table's frame.
    for (int c = 0; c < leadsHere; ++c)
        DrawGrid(dc, cells[static_cast<size_t>(c)]);
    const int columns = leadCount + 2;
    ReportRect titleText, labelText;
    int tableTop = 0, rowHeight = 0, columnWidth = 0;
    if (withTail) {
        const ReportRect& t = cells[static_cast<size_t>(leadsHere)];
        columnWidth = t.Width() / columns;
        tableTop = t.top + t.Height() / 6;
        rowHeight = (t.Height() - (tableTop - t.top)) / 4;
        dc->SetBkMode(kTransparent);
        ReportRect title = InsetRect({t.left, t.top, t.right, tableTop}, 5, 5, 5, 5);
        ReportRect label = InsetRect({t.left, tableTop, t.left + columnWidth, t.bottom}, 5, 5, 5, 5);
        dc->FillSolidRect(title, Rgb(192, 192, 192));
        dc->FillSolidRect(label, Rgb(192, 192, 192));
        titleText = {title.left + 5, title.top + 5, title.right + 5, title.bottom + 5};
        labelText = {label.left + 5, label.top + 5, label.right + 5, label.bottom + 5};
        const ReportPen oldPen = dc->SelectPen(m_thinPen);
        dc->MoveTo(titleText.left, tableTop);
        dc->LineTo(titleText.right, tableTop);
        for (int k = 1; k <= 3; ++k) {
            dc->MoveTo(t.left, tableTop + k * rowHeight);
            dc->LineTo(t.right, tableTop + k * rowHeight);
        }
        for (int k = 1; k < columns; ++k) {
            dc->MoveTo(t.left + k * columnWidth, tableTop);
            dc->LineTo(t.left + k * columnWidth, t.bottom);
        }
        dc->SelectPen(oldPen);
    }

    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, std::max(2, m_wavePenWidth), 0});
    const ReportFont oldFont = dc->SelectFont(m_fontText75);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);

    // The table's texts.
    if (withTail) {
        const ReportRect& t = cells[static_cast<size_t>(leadsHere)];
        // One line each; a text wider than its cell takes the smaller font.
        const auto centred = [&](const std::string& text, ReportRect box) {
            dc->SelectFont(m_fontSmall55);
            if (dc->GetTextExtent(text).cx > box.Width())
                dc->SelectFont(m_fontTiny45);
            dc->DrawText(text, box, kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix);
            dc->SelectFont(m_fontText75);
        };
        centred(print_hfcg::Fallback(Text("IDS_TXT_345"), "IDS_TXT_345"), titleText);
        for (int k = 0; k < 3; ++k) {
            const int top = labelText.top + rowHeight * (k + 1) - 5;
            const char* key = print_hfcg::kKindKeys[k];
            centred(print_hfcg::Fallback(Text(key), key), {labelText.left, top, labelText.right, top + rowHeight});
        }
        for (int c = 0; c <= leadCount; ++c) {
            const int left = t.left + columnWidth * (c + 1);
            centred(c < leadCount ? g_leadNames[c] : "Total",
                    {left, tableTop, left + columnWidth, tableTop + rowHeight});
            for (int k = 0; k < 3; ++k) {
                const size_t at = static_cast<size_t>(k * (leadCount + 1) + c);
                const int top = tableTop + rowHeight * (k + 1);
                centred(at < data.counts.size() ? IntToText(data.counts[at]) : "0",
                        {left, top, left + columnWidth, top + rowHeight});
            }
        }
    }

    // The beat: its record must be one of the case's beats, and its marks
    // a row of the mark table.
    const int beats = static_cast<int>(m_wilsonSummary.m_nBeats);
    const bool beatValid = data.beatIndex >= 0 && data.beatIndex < beats;
    BeatRecord record;
    bool haveRecord = false;
    if (beatValid) {
        uint8_t bytes[BeatRecord::kSize];
        if (ReadBeatRecords(m_qrsPath, bytes, static_cast<uint32_t>(data.beatIndex), 1) == 1) {
            record = BeatRecord::Decode(bytes);
            haveRecord = true;
        }
    }
    const size_t flagRow = static_cast<size_t>(std::max(data.beatIndex, 0)) * static_cast<size_t>(leadCount);
    const bool flagsValid = beatValid && flagRow + static_cast<size_t>(leadCount) <= data.flags.size();
    const double quarterMm = m_unitsPerQuarterMm;
    const int window =
        haveRecord
            ? static_cast<int>(std::trunc(std::min<double>(2.0 * record.m_nQrsWidth, cells[0].Width() / quarterMm)))
            : 0;
    const int gainNumber = static_cast<int>(std::trunc((data.gainStep + 1) * 10.0));
    char caption[64];
    std::snprintf(caption, sizeof caption, "%d cm/s %d ", 25, gainNumber);
    const std::string gainCaption = caption + Text("IDC_UNIT_GAIN");
    std::vector<int16_t> frames(static_cast<size_t>(std::max(window, 0)) * static_cast<size_t>(leadCount));
    for (int lead = first; lead <= last; ++lead) {
        const ReportRect& cell = cells[static_cast<size_t>(lead - first)];
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->TextOut(cell.left + u, cell.top + u, g_leadNames[lead]);
        // Each lead's window sits on its own beat position, never before
        // the recording's first frame.
        if (window > 0 && haveRecord) {
            const int64_t start = std::max<int64_t>(record.m_items[lead].m_nRPos - window / 2, 0);
            const int64_t offset = start * 2 * leadCount;
            const uint32_t read = offset <= UINT32_MAX
                                      ? ReadSampleBlock(m_tmpEcgPath, frames.data(), static_cast<uint32_t>(offset),
                                                        static_cast<uint32_t>(frames.size() * 2), leadCount)
                                      : 0;
            const int got = static_cast<int>(read / (2 * static_cast<uint32_t>(leadCount)));
            std::vector<ReportPoint> points;
            const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
            for (int i = 0; i < got; ++i) {
                const int value =
                    frames[static_cast<size_t>(i) * static_cast<size_t>(leadCount) + static_cast<size_t>(lead)];
                const int x = cx - static_cast<int>(std::trunc((window / 2 - i) * quarterMm));
                int y =
                    cy - static_cast<int>(std::trunc((data.gainStep + 1) * (s * 118.2 / 20 * ((value - 2048) * 0.09))));
                y = std::max(std::min(y, cell.bottom), cell.top);
                points.push_back({x, y});
            }
            if (points.size() > 1)
                dc->Polyline(points.data(), static_cast<int>(points.size()));
        }
        dc->SetTextAlign(kTaRight | kTaTop);
        dc->TextOut(cell.right - u, cell.top + u, gainCaption);
        if (flagsValid) {
            const uint8_t flags = data.flags[flagRow + static_cast<size_t>(lead)];
            dc->SetTextAlign(kTaLeft | kTaBottom);
            for (int k = 0; k < 3; ++k)
                if ((flags & (1 << k)) != 0)
                    dc->TextOut(cell.left + u, cell.bottom - labelOffset[k],
                                print_hfcg::Fallback(Text(print_hfcg::kKindKeys[k]), print_hfcg::kKindKeys[k]));
        }
    }

    if (withTail)
        DrawDiagnosisBlock(dc, cells[static_cast<size_t>(leadsHere + 1)], data.conclusion,
                           m_context.currentCase.PhysicianName, nullptr);
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::PrintHfcgReport(T* dc, const ReportRect& page, const HfcgPage& data, int pageValue, int currentPage)
{
    DrawHfcgPage(dc, currentPage, data, page, pageValue, 0);
}

template <typename T>
bool CPrint<T>::HfcgConclusionFits(T* dc, const ReportRect& page, const std::string& conclusion, int leadCount)
{
    if (dc == nullptr || leadCount <= 0)
        return true;
    int first = 0, last = -1;
    // The page of the last leads carries the conclusion: part B, or the
    // only page.
    const int partSize = GetHfcgLeadRange(leadCount, 2, first, last, 1);
    const int leadsHere = last - first + 1;
    ReportRect cell;
    if (leadsHere == leadCount) {
        PageRegions regions {};
        LayoutPage(5, regions, nullptr, page, 12, 0);
        cell = regions[13];
    } else {
        std::vector<ReportRect> cells;
        if (LayoutLeadCells(nullptr, page, true, partSize, leadsHere + 2, &cells) == 0)
            return true;
        cell = cells.back();
    }
    return DiagnosisTextFits(dc, cell, conclusion, 0) == 1;
}
