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

double CountsToUnits(int gain, double scale)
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

EcgPageLayout LayoutEcgPage(const ReportRect& page, const EcgPageOptions& options, double scale, int channels)
{
    EcgPageLayout l;
    const double mm = kUnitsPerMm * scale;
    const int margin = static_cast<int>(4 * mm);
    l.frame = {page.left + margin, page.top + margin, page.right - margin, page.bottom - margin};
    l.header = {l.frame.left, l.frame.top, l.frame.right, l.frame.top + static_cast<int>(27 * mm)};
    l.calibrationTop = l.header.bottom;
    l.speed = PaperSpeed(options.speedIndex);
    l.gain = options.gain;
    l.countsToUnits = CountsToUnits(l.gain, scale);
    l.unitsPerSample = l.speed * mm / 1000.0;
    l.startFrame = options.startFrame;

    // Three strips of leads, each showing its leads one after another
    // down the page (four for 12 leads, five for 15, six for 18), and a
    // lead II rhythm strip; the 10 s shown are shared out among the slices,
    // each as long as the page lets it be. The caption needs 5 mm at the
    // foot.
    const int leads = channels == 15 || channels == 18 ? channels : 12;
    const int columns = leads / 3;
    const int top = l.calibrationTop + static_cast<int>(6 * mm);
    const int room = l.frame.bottom - static_cast<int>(5 * mm) - top;
    l.framesPerColumn = std::max(1, std::min(10000 / columns, static_cast<int>(room / columns / l.unitsPerSample)));
    const int height = static_cast<int>(std::lround(columns * l.framesPerColumn * l.unitsPerSample));
    l.waves = {l.frame.left, top, l.frame.right, top + height};

    FillEcgCells(l, leads);
    return l;
}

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

int ChooseEcgAutoGain(const EcgPageData& data, const EcgPageLayout& layout, int current, double scale)
{
    static const int kCandidates[3] = {5, 10, 20};
    int start = 0;
    for (int i = 0; i < 3; ++i) {
        if (kCandidates[i] == current)
            start = i;
    }
    const int skip = static_cast<int>(25 / layout.speed * 10 * 30);
    // Peak-to-peak of every row in raw counts.
    std::vector<int> spans;
    for (size_t r = 0; r < layout.rows.size(); ++r) {
        int hi = INT_MIN, lo = INT_MAX;
        for (const EcgCell& cell : layout.cells) {
            if (cell.row != static_cast<int>(r))
                continue;
            for (int i = layout.rows[r].rhythm ? 0 : skip; i < cell.frameCount; ++i) {
                const int v = data.Sample(cell.firstFrame + i, cell.lead);
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
        }
        spans.push_back(hi >= lo ? hi - lo : 0);
    }
    for (int i = start; i >= 1; --i) {
        const int g = kCandidates[i];
        long long total = 0;
        for (int span : spans)
            total = static_cast<long long>(total + span * CountsToUnits(g, scale));
        if (total < layout.waves.Width())
            return g;
    }
    return 5;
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
