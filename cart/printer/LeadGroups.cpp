#include "cart/printer/LeadGroups.h"

#include "cart/base/Settings.h"
#include "cart/printer/ThermalLayouts.h"

#include <algorithm>

namespace {

int PageFrames(int cols, bool strip, int syncMode, int groupFrames)
{
    if (strip)
        return cols * groupFrames + (cols - 1) * kStripGapFrames;
    return syncMode == 1 ? cols * groupFrames : groupFrames;
}

// The longest group with which the page stays within available frames.
int LongestFitting(int cols, bool strip, int syncMode, int available)
{
    if (strip)
        return (available - (cols - 1) * kStripGapFrames) / cols;
    return syncMode == 1 ? available / cols : available;
}

} // namespace

LeadGroupPlan PlanLeadGroups(int cols, bool strip, int syncMode, int groupFrames, int available)
{
    if (cols != 1 && cols != 2 && cols != 3 && cols != 4 && cols != 6 && cols != 12)
        cols = 2;
    LeadGroupPlan plan;
    plan.cols = cols;
    plan.rows = kPrintLeads / cols;
    plan.strip = strip;
    int length = std::max(groupFrames, 0);
    if (available >= 0 && PageFrames(cols, strip, syncMode, length) > available)
        length = std::max(LongestFitting(cols, strip, syncMode, available), 0);
    plan.groupFrames = length;
    for (int c = 0; c < cols; ++c) {
        LeadGroup& group = plan.groups[c];
        group.firstLead = c * plan.rows;
        group.rows = plan.rows;
        group.frames = length;
        if (syncMode == 1)
            group.firstFrame = c * (length + (strip ? kStripGapFrames : 0));
    }
    plan.frames = length > 0 ? PageFrames(cols, strip, syncMode, length) : 0;
    plan.stripFrames = strip ? plan.frames : 0;
    return plan;
}

StoredPrintChoice ChooseStoredPrint(int printStyle, int recordFrames)
{
    static constexpr int kRhythmLimits[] = {10000, 15000, 20000, 25000, 30000};
    static constexpr int kStyleDivisors[] = {2, 1, 3, 1, 4, 1, 6, 1, 1, 7, 6, 5, 4, 3, 2};
    static constexpr int kGroups[] = {2, 2, 3, 3, 4, 4, 6, 6, 12};
    static constexpr int kMinimum[] = {6000, 0, 9000, 0, 12000, 0, 18000, 0, 0, 21000, 18000, 15000, 12000, 9000, 6000};
    const int style = std::clamp(printStyle, 0, 14);
    const int frames = std::max(recordFrames, 0);
    const int autoLength = StripLimit();
    const int rhythmLength = kRhythmLimits[std::clamp(g_Settings.printrlength, 0, 4)];
    const bool continuous = g_Settings.printsyncmode == 1;

    // A group's share of the record in whole seconds.
    const int whole = frames / 1000 * 1000;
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
    if (strip && frames < kGroups[style] * autoLength)
        choice.subDots = share;
    if (continuous && !strip && style <= 7 && frames < kGroups[style] * autoLength)
        choice.subDots = share;
    if (continuous && style == 8 && frames < 12 * autoLength) {
        if (frames <= 12000) {
            choice.style = 1;
            choice.subDots = whole;
            choice.synchronous = true;
        } else {
            choice.subDots = share;
        }
    }
    const int lines = 16 - choice.style;
    const bool tooShort = frames < kMinimum[choice.style] || (choice.style >= 9 && frames < lines * rhythmLength);
    if (tooShort) {
        choice.style = 1;
        choice.subDots = 3000;
        choice.synchronous = true;
    }
    return choice;
}
