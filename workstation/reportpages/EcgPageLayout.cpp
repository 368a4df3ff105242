#include "workstation/reportpages/EcgPageLayout.h"

#include "workstation/reportpages/EcgPageData.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr double kUnitsPerMm = 118.2 / 5;
} // namespace

double PaperSpeed(int speedIndex)
{
    static const double kSpeeds[3] = {12.5, 25, 50};
    if (speedIndex < 0 || speedIndex > 2)
        return 25;
    return kSpeeds[speedIndex];
}

double CountsToUnits(double gain, double scale)
{
    return 0.09 * (gain / 10.0) * (118.2 / 20) * scale;
}

namespace {

// Three lead strips and the rhythm strip across the wave area; each lead
// strip shows its leads one after another down the area.
void FillEcgCells(EcgPageLayout& l, int leads)
{
    const int rowWidth = l.waves.Width() / 4;
    for (int r = 0; r < 4; ++r) {
        EcgRow row;
        row.left = l.waves.left + r * rowWidth;
        row.right = row.left + rowWidth;
        row.baseline = row.left + rowWidth / 2;
        row.rhythm = r == 3;
        l.rows.push_back(row);
    }
    const int columns = leads / 3;
    for (int lead = 0; lead < leads; ++lead) {
        EcgCell c;
        const int column = lead / 3;
        c.row = lead % 3;
        c.lead = lead;
        c.firstFrame = l.startFrame + column * l.framesPerColumn;
        c.frameCount = l.framesPerColumn;
        c.top = l.waves.top + static_cast<int>(std::lround(column * l.framesPerColumn * l.unitsPerSample));
        l.cells.push_back(c);
    }
    l.cells.push_back({3, 1, l.startFrame, columns * l.framesPerColumn, l.waves.top});
}

} // namespace

std::string LeadName(int lead, int channels, bool cabrera)
{
    static const char* kStandard[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    static const char* kCabrera[6] = {"aVL", "I", "-aVR", "II", "aVF", "III"};
    static const char* kExtra15[3] = {"V7", "V8", "V9"};
    static const char* kExtra18[6] = {"V7", "V8", "V9", "V3R", "V4R", "V5R"};
    if (lead < 0)
        return "";
    if (lead < 6 && cabrera)
        return kCabrera[lead];
    if (lead < 12)
        return kStandard[lead];
    if (channels == 15 && lead < 15)
        return kExtra15[lead - 12];
    if (channels == 18 && lead < 18)
        return kExtra18[lead - 12];
    return "";
}

EcgPageLayout LayoutEcgBox(const ReportRect& box, const EcgPageOptions& options, double scale, int channels)
{
    EcgPageLayout l;
    const double mm = kUnitsPerMm * scale;
    l.frame = box;
    l.header = {box.left, box.top, box.right, box.top};
    l.calibrationTop = box.top;
    l.speed = PaperSpeed(options.speedIndex);
    l.gain = options.gain;
    l.countsToUnits = CountsToUnits(l.gain, scale);
    l.unitsPerSample = l.speed * mm / 1000.0;
    l.startFrame = options.startFrame;
    const int leads = channels == 15 || channels == 18 ? channels : 12;
    const int columns = leads / 3;
    l.framesPerColumn = std::max(1, static_cast<int>(box.Height() / columns / l.unitsPerSample));
    const int height = static_cast<int>(std::lround(columns * l.framesPerColumn * l.unitsPerSample));
    l.waves = {box.left, box.top, box.right, box.top + height};
    FillEcgCells(l, leads);
    return l;
}
