/*
 * Turns a print style and a length of recording into the groups of leads, their frames and the
 * length of the page. LayoutOfPrintStyle gives the shape of the page, StripGapFrames the gap its
 * labels need, and PlanLeadGroups fits groups and gaps into the frames available.
 * ChooseStoredPrint and ChooseLivePrint sit before that step and settle style and group length
 * from the settings; the live choice also runs the plan to learn the total. Nothing is drawn or
 * kept between calls.
 */
#include "cart/printer/LeadGroups.h"

#include "cart/base/Settings.h"
#include "cart/printer/LabelPlacement.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/ThermalLayouts.h"
#include "cart/printer/WaveColumns.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// With a strip the groups follow the strip's time in either sync mode: 4 groups of 2500 frames
// with gaps of 324 take 10000 + 972 = 10972. LongestFitting is the inverse, so a change here needs
// the same change there.
int PageFrames(int cols, bool strip, int syncMode, int groupFrames, int gapFrames)
{
    if (strip)
        return cols * groupFrames + (cols - 1) * gapFrames;
    return syncMode == 1 ? cols * groupFrames : groupFrames;
}

// The longest group with which the page stays within available frames.
int LongestFitting(int cols, bool strip, int syncMode, int available, int gapFrames)
{
    if (strip)
        return (available - (cols - 1) * gapFrames) / cols;
    return syncMode == 1 ? available / cols : available;
}

} // namespace

PrintStyleLayout LayoutOfPrintStyle(int style)
{
    // Styles 0 to 7 come in pairs of equal column count, the even one with the strip; style 8 has
    // twelve columns and no strip.
    static constexpr int kColumns[] = {2, 2, 3, 3, 4, 4, 6, 6, 12};
    PrintStyleLayout layout;
    if (style >= 9 && style < kPrintStyles) {
        layout.rhythm = true;
        layout.lines = 16 - style;
        return layout;
    }
    if (style < 0 || style > 8)
        style = 0;
    layout.columns = kColumns[style];
    layout.strip = style <= 6 && style % 2 == 0;
    return layout;
}

int StripGapFrames(int speedIndex)
{
    // Any page's names; the pulses of the tallest group (six rows).
    std::vector<std::string> names;
    // Both forms of each name are measured, so one gap serves whichever form a page prints.
    for (int p = 0; p < kPrintLeads; ++p) {
        names.push_back(PrintLeadName(p, false));
        names.push_back(PrintLeadName(p, true));
    }
    const int lines = LabelsAfterPulsesLines(speedIndex, 6, names);
    // The strip prints 4 of 5 frames (again 4 of 5 at the slowest
    // speeds); a few frames more for where that count starts, and whole
    // twentieths of a second.
    const int frames = static_cast<int>(std::ceil(lines / TraceLinesPerFrame(speedIndex))) + 10;
    // Rounds up to a multiple of 50, never under the standard gap: 348 frames become 350, while
    // 300 stay 300 and yield to 324.
    return std::max(kStripGapFrames, (frames + 49) / 50 * 50);
}

LeadGroupPlan PlanLeadGroups(int cols, bool strip, int syncMode, int groupFrames, int available, int gapFrames)
{
    // The accepted counts all divide 12, so rows comes out whole and the groups cover every lead.
    if (cols != 1 && cols != 2 && cols != 3 && cols != 4 && cols != 6 && cols != 12)
        cols = 2;
    LeadGroupPlan plan;
    plan.cols = cols;
    plan.rows = kPrintLeads / cols;
    plan.strip = strip;
    int length = std::max(groupFrames, 0);
    int gap = strip ? std::max(gapFrames, 0) : 0;
    if (available >= 0 && PageFrames(cols, strip, syncMode, length, gap) > available) {
        // The gaps give up their frames before the groups do.
        const int least = std::min(gap, kStripGapFrames);
        // Four groups of 2500 with gaps of 500 need 11500 frames. If 11200 are available, the
        // groups keep their length and the gaps become (11200 - 10000) / 3 = 400.
        if (strip && cols > 1 && gap > least && PageFrames(cols, strip, syncMode, length, least) <= available)
            gap = std::clamp((available - cols * length) / (cols - 1), least, gap);
        else {
            // When even the smallest gaps are too much, the groups shrink: 9000 frames for four
            // groups leave (9000 - 972) / 4 = 2007 each. A recording shorter than the gaps gives a
            // negative length, which is raised to 0.
            gap = strip ? least : 0;
            length = std::max(LongestFitting(cols, strip, syncMode, available, gap), 0);
        }
    }
    plan.groupFrames = length;
    plan.gapFrames = gap;
    for (int c = 0; c < cols; ++c) {
        LeadGroup& group = plan.groups[c];
        group.firstLead = c * plan.rows;
        group.rows = plan.rows;
        group.frames = length;
        // In other sync modes firstFrame stays 0, so every group shows the same frames.
        if (syncMode == 1)
            group.firstFrame = c * (length + gap);
    }
    plan.frames = length > 0 ? PageFrames(cols, strip, syncMode, length, gap) : 0;
    plan.stripFrames = strip ? plan.frames : 0;
    return plan;
}

StoredPrintChoice ChooseStoredPrint(int printStyle, int recordFrames)
{
    static constexpr int kStyleDivisors[] = {2, 1, 3, 1, 4, 1, 6, 1, 1, 7, 6, 5, 4, 3, 2};
    static constexpr int kGroups[] = {2, 2, 3, 3, 4, 4, 6, 6, 12};
    static constexpr int kMinimum[] = {6000, 0, 9000, 0, 12000, 0, 18000, 0, 0, 21000, 18000, 15000, 12000, 9000, 6000};
    const int style = std::clamp(printStyle, 0, 14);
    const int frames = std::max(recordFrames, 0);
    const int autoLength = StripLimit();
    const int rhythmLength = RhythmStripLimit();
    const bool continuous = g_Settings.printsyncmode == 1;

    // A group's share of the record in whole seconds.
    const int whole = frames / 1000 * 1000;
    // Odd styles have divisor 1 in the table; in continuous mode they borrow that of the even
    // style before them, as their groups then follow one another too. For 25400 frames in style 4,
    // 25000 / 4 = 6250 is cut to 6000.
    int share = whole / kStyleDivisors[style];
    if (continuous && style >= 1 && style <= 7 && style % 2 == 1)
        share = whole / kStyleDivisors[style - 1];
    else if (continuous && style == 8)
        share = whole / 12;
    // Whole seconds: a share of ten seconds or more keeps its tens.
    share = share / 1000 * 1000;

    StoredPrintChoice choice;
    choice.style = style;
    choice.subDots = style <= 8 ? autoLength : rhythmLength;
    const bool strip = style <= 7 && style % 2 == 0;
    // The automatic length stands unless the record cannot fill every group with it.
    if (strip && frames < kGroups[style] * autoLength)
        choice.subDots = share;
    if (continuous && !strip && style <= 7 && frames < kGroups[style] * autoLength)
        choice.subDots = share;
    if (continuous && style == 8 && frames < 12 * autoLength) {
        // Twelve groups in a row would get a second or less each, so the record prints whole as
        // style 1 with its groups in step. From 13000 frames on, the share is at least 1000.
        if (frames <= 12000) {
            choice.style = 1;
            choice.subDots = whole;
            choice.synchronous = true;
        } else {
            choice.subDots = share;
        }
    }
    const int lines = 16 - choice.style;
    // Looks up the style already chosen, so the switch from 8 to 1 above has a minimum of 0 and is
    // not overridden. A rhythm page is not shortened: with lines of 10000 frames, style 9 needs
    // 70000 or falls back.
    const bool tooShort = frames < kMinimum[choice.style] || (choice.style >= 9 && frames < lines * rhythmLength);
    if (tooShort) {
        choice.style = 1;
        choice.subDots = 3000;
        choice.synchronous = true;
    }
    return choice;
}

LivePrintChoice ChooseLivePrint(int printMode, int speedIndex)
{
    const int mode = std::clamp(printMode, 0, 15);
    LivePrintChoice choice;
    // A manual print has no set end: dots stays 0.
    if (mode == 0) {
        choice.kind = kPrintManual;
        choice.subDots = StripLimit();
        return choice;
    }
    choice.style = mode - 1;
    const PrintStyleLayout page = LayoutOfPrintStyle(choice.style);
    if (page.rhythm) {
        // Each line as long as the rhythm length, the print as all of them.
        choice.kind = kPrintRhythm;
        choice.subDots = RhythmStripLimit();
        choice.dots = choice.subDots * page.lines;
        return choice;
    }
    choice.kind = kPrintAuto;
    choice.subDots = StripLimit();
    // The -1 means no limit on the frames, so the plan keeps the full groups and gaps. Four
    // columns with a strip, 2500 frames a group and a gap of 324 give 10972.
    choice.dots = PlanLeadGroups(page.columns, page.strip, g_Settings.printsyncmode, choice.subDots, -1,
                                 StripGapFrames(speedIndex))
                      .frames;
    return choice;
}
