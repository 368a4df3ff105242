/*
 * Works out how many paper lines captions and frames take up, and picks the first caption form
 * that fits the room given.
 */
#include "cart/printer/ColumnLabels.h"

#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecorderLink.h"

#include <algorithm>
#include <cstdlib>

namespace {

// "20/10mm/mV" -> "20/10": the calibration pulse beside it carries the unit.
std::string GainNumbers(int gainIndex)
{
    std::string text = GainText(gainIndex);
    const size_t unit = text.find("mm/mV");
    return unit == std::string::npos ? text : text.substr(0, unit);
}

} // namespace

int LabelClearance(int colstep)
{
    return 8 * std::max(colstep, 1);
}

// At speed index 0 or 2 the reduction applies twice: 100 frames give 79 samples, then 62; other
// speeds stop at 79.
int FramePaperLines(int frames, int speedIndex)
{
    int samples = std::max(frames * 4 / 5 - 1, 0);
    if (speedIndex == 0 || speedIndex == 2)
        samples = std::max(samples * 4 / 5 - 1, 0);
    return samples * PRT_POINT;
}

int LabelLines(const std::string& text, int colstep)
{
    if (text.empty())
        return 0;
    int width = 0;
    int height = 0;
    // The text is rendered only to learn its width; the bitmap belongs to the caller and is freed
    // at once.
    std::free(GetPrintTextBitmap(text.c_str(), &width, &height));
    return width * std::max(colstep, 1);
}

// Tries the full text, the gain with its unit, then the bare numbers; an empty result means none
// fits.
std::string FitColumnLabel(const std::string& text, int gainIndex, int room, int colstep)
{
    for (const std::string& form : {text, GainText(gainIndex), GainNumbers(gainIndex)})
        if (!form.empty() && LabelLines(form, colstep) + LabelClearance(colstep) <= room)
            return form;
    return {};
}
