/*
 * Draws the content of one report box, chosen by its kind number, onto a report device. Kinds 0,
 * 12 and 13 are ECG drawings made here through a CPrint renderer from the wave settings the source
 * box carries; other kinds go to a drawer looked up in m_drawers. Each path ends in one success
 * flag, and a kind that could not be drawn is added to m_emptyKinds. For looked-up kinds a failure
 * also puts a named grey placeholder in the box.
 */
#include "workstation/reportpages/CReportBoxRenderer.h"

#include "workstation/reportpages/CPrintPages.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <filesystem>

namespace {

// Thin grey frame and the kind's name in its middle: a template shows where
// the missing piece would go, never a blank that reads as "no finding".
// The frame is four filled bars, no stroked path: report readers take a
// stroked path near a text for a lead's trace (CPdfDC.h rule 2).
void DrawEmptyBox(CReportDC& dc, const ReportRect& box, int kind)
{
    constexpr uint32_t kGrey = Rgb(128, 128, 128);
    // Bars are 1/200 of the shorter side: a 1000 by 600 box gets 3 units. Integer division gives 0
    // below 200, so the floor of 1 keeps the frame visible.
    const int w = std::max(1, std::min(box.Width(), box.Height()) / 200);
    dc.FillSolidRect({box.left, box.top, box.right, box.top + w}, kGrey);
    dc.FillSolidRect({box.left, box.bottom - w, box.right, box.bottom}, kGrey);
    dc.FillSolidRect({box.left, box.top, box.left + w, box.bottom}, kGrey);
    dc.FillSolidRect({box.right - w, box.top, box.right, box.bottom}, kGrey);
    ReportFont font;
    font.faceName = "Arial";
    // A sixth of the box height, held within 60 to 160: a height of 600 gives 100, while 1200
    // would give 200 and is cut to 160.
    font.height = std::clamp(box.Height() / 6, 60, 160);
    const ReportFont oldFont = dc.SelectFont(font);
    const int oldMode = dc.SetBkMode(kTransparent);
    const uint32_t oldColor = dc.SetTextColor(kGrey);
    dc.DrawText(BoxContentKindName(kind), box, kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix);
    // The device is shared with the caller, so its colour, background mode and font are put back.
    dc.SetTextColor(oldColor);
    dc.SetBkMode(oldMode);
    dc.SelectFont(oldFont);
}

} // namespace

std::string BoxContentKindName(int kind)
{
    // The module each kind belongs to (the modules' report tables).
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 15:
    case 16:
        return "FCG";
    case 9:
    case 10:
    case 11:
    case 19:
        return "HRV";
    case 17:
        return "HFECG";
    case 18:
        return "QTD";
    case 20:
        return "STLE";
    case 21:
        return "HRT";
    // Unlisted kinds still get a readable label, for example 14 gives "Box 14".
    default:
        return "Box " + std::to_string(kind);
    }
}

PrintContext BoxPrintContext()
{
    return PrintContextFromStore();
}

void CReportBoxRenderer::DrawBoxContent(int kind, CReportDC& dc, const ReportRect& box, CDrawBox& source)
{
    const WavePrintInfo& info = source.m_waveInfo;
    CPrint<CReportDC> renderer(BoxPrintContext());
    bool drawn = false;
    if (kind == 0) {
        ReportRect rects[19];
        // The limit of 18 leaves room in the 19 rects for rects[0], where the waves are drawn
        // below.
        const int leads = std::clamp(info.leadCount, 0, 18);
        const bool labels = (CSystemSettingStore::_12LeadsData != 0 && info.layoutFlag == 1) ||
                            (CSystemSettingStore::SingleData != 0 && info.layoutFlag == 0);
        if (labels && leads > 0) {
            renderer.SplitWaveArea(1, &dc, box, rects, leads);
            // Records the view did not hand over print as "--".
            const bool measured = info.amplitudeRecords.size() >= static_cast<size_t>(leads);
            // Records go in all or none: 10 records for 12 leads pass a null pointer, not a short
            // array.
            renderer.DrawAmplitudeLabels(&dc, rects, leads, measured ? info.amplitudeRecords.data() : nullptr,
                                         info.amplitudeLabelValue);
        } else {
            renderer.SplitWaveArea(0, &dc, box, rects, 0);
        }
        drawn = renderer.DrawEcgWaves(&dc, rects[0], info.leadCount, info.leadShown, info.start, info.sampleFile,
                                      info.beatFile, info.speedIndex, info.gain, info.leadPositions, info.layout,
                                      info.layoutFlag, info.singleLead);
    } else if (kind == 12) {
        std::vector<int> flags(18, 0);
        flags[1] = 1; // II
        flags[6] = 1; // V1
        drawn = renderer.DrawRhythmStrips(&dc, box.left, box.top, box.right, box.bottom, flags, info.sampleFile, 2,
                                          info.start, info.speedIndex, info.gain, info.leadCount);
    } else if (kind == 13) {
        const int lines[3] = {3, 0, 0};
        drawn = renderer.DrawLongLeadLines(&dc, box, info.leadCount, info.leadShown, info.start, info.sampleFile,
                                           info.beatFile, info.speedIndex, info.gain, lines, info.layout);
    } else {
        // A missing registry, an unknown kind and an empty drawer all count as not drawn; the
        // tests run in that order so nothing null is dereferenced or called.
        const ModuleBoxDrawer* drawer = m_drawers != nullptr ? m_drawers->FindBoxDrawer(kind) : nullptr;
        drawn = drawer != nullptr && *drawer && (*drawer)(dc, box, source);
        if (!drawn)
            DrawEmptyBox(dc, box, kind);
    }
    // Kinds 0, 12 and 13 are recorded here too, though they get no placeholder. Two failed boxes
    // of one kind add it twice.
    if (!drawn)
        m_emptyKinds.push_back(kind);
}
