/*
 * Plain values go in and come out here, and no state is kept between calls. Page layout rests on
 * PageCount: LeadsPerPage picks its lead count from it, LeadOnPage combines both, and PageLeads
 * asks LeadOnPage for every lead. The remaining functions format the ratio row and beat counter
 * and reduce a per-frame pulse track to pixel columns.
 */
#include "workstation/modules/repolarisation/PmecgDisplay.h"

#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <cmath>

namespace pmecg {

namespace {

int CheckedEntry(int entry)
{
    return entry >= 0 && entry < kGainEntries ? entry : 1;
}

} // namespace

int GainIndexOfEntry(int entry)
{
    // Rounds up to a quarter: entry 0 gives 0, entries 1 to 4 give 1, and 5 to 8 give 2, as (5 +
    // 3) / 4 = 2.
    return (CheckedEntry(entry) + 3) / 4;
}

int PageCount(int entry)
{
    const int g = CheckedEntry(entry);
    // Entries 2 ... 4 and 6 ... 8 spread the leads over 2 ... 4 pages.
    if (g == 0 || g == 1 || g == 5)
        return 1;
    return g <= 4 ? g : g - 4;
}

int LeadsPerPage(int entry, int leads)
{
    switch (PageCount(entry)) {
    case 2:
        return leads == 18 ? 9 : 6;
    case 3:
        return leads == 12 ? 4 : 6;
    case 4:
        return leads == 12 ? 3 : 4;
    default:
        return leads;
    }
}

bool LeadOnPage(int entry, int leads, int page, int lead)
{
    const int pages = PageCount(entry);
    if (lead < 0 || lead >= leads || page < 1 || page > pages)
        return false;
    const int perPage = LeadsPerPage(entry, leads);
    if (lead < (page - 1) * perPage)
        return false;
    // The last page has no upper limit, so an uneven split loses no lead: 18 leads on 4 pages at 4
    // a page show 4, 4, 4 and 6.
    return lead < page * perPage || page == pages;
}

std::vector<int> PageLeads(int entry, int leads, int page)
{
    std::vector<int> shown(static_cast<size_t>(std::max(0, leads)), 0);
    for (int i = 0; i < leads; ++i)
        shown[static_cast<size_t>(i)] = LeadOnPage(entry, leads, page, i) ? 1 : 0;
    return shown;
}

std::array<std::string, 8> RatioCells(const std::string& casePace, const double* ratios)
{
    std::array<std::string, 8> cells;
    for (size_t k = 0; k < cells.size(); ++k) {
        if (casePace == "0")
            cells[k] = "--";
        else if (casePace == "1" && ratios != nullptr)
            cells[k] = DoubleToText(ratios[k] * 100, 2) + "%";
    }
    return cells;
}

const char* ClassCaption(int index)
{
    static const char* const kCaptions[8] = {"DD", "AP", "AOS", "VP", "VUS", "VOS", "VFB", "VO"};
    return index >= 0 && index < 8 ? kCaptions[index] : "";
}

std::string BeatCounter(int index, int beatCount)
{
    if (beatCount <= 0)
        return std::to_string(index) + "/0";
    return std::to_string(index + 1) + "/" + std::to_string(beatCount);
}

std::vector<int> PaceMarkColumns(const std::vector<uint8_t>& pace, int columns, double msPerPixel)
{
    std::vector<int> marked;
    // Written as a negated comparison so that a NaN scale is rejected too.
    if (columns <= 0 || !(msPerPixel > 0))
        return marked;
    const size_t frames = pace.size();
    for (int k = 0; k < columns; ++k) {
        const size_t first = static_cast<size_t>(std::floor(k * msPerPixel));
        // At 2.5 ms a pixel, column 3 covers frames 7 to 9, since floor(7.5) = 7 and floor(10) =
        // 10 is excluded.
        const size_t end = std::min(frames, static_cast<size_t>(std::floor((k + 1) * msPerPixel)));
        if (first >= frames)
            break;
        // At least the column's own frame when a pixel is less than a frame.
        for (size_t f = first; f < std::max(end, first + 1); ++f)
            if (pace[f] != 0) {
                marked.push_back(k);
                break;
            }
    }
    return marked;
}

} // namespace pmecg
