/*
 * Picks which cases can be compared and turns display indexes into the numbers a comparison is
 * drawn with. LoadComparableCases keeps a case only if WilsonLeadCount and CompareDataPath both
 * accept it. The remaining functions are plain arithmetic or path work with no shared state, and
 * out-of-range indexes fall back to a default.
 */
#include "workstation/casestore/CaseCompare.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int WilsonLeadCount(const std::string& sampleFasion)
{
    // The tens digit alone decides: "10" and "11" give 12 leads, "21" gives 15. "01" or text
    // without a number divides to 0 and gives no leads.
    switch (std::strtol(sampleFasion.c_str(), nullptr, 10) / 10) {
    case 1:
        return 12;
    case 2:
        return 15;
    case 3:
        return 18;
    default:
        return 0;
    }
}

std::string CompareDataPath(const std::string& archiveDir, const std::string& caseId)
{
    if (!IsCaseIdForm(caseId))
        return {};
    const std::string folder = archiveDir + "/" + caseId + "/";
    if (PathExists(folder + "tmpecg.kdx"))
        return folder + "tmpecg.kdx";
    if (PathExists(folder + "ecg.kdx"))
        return folder + "ecg.kdx";
    return {};
}

std::string ComparePacePath(const std::string& dataPath)
{
    const size_t slash = dataPath.rfind('/');
    return slash == std::string::npos ? std::string() : dataPath.substr(0, slash + 1) + CaseMember::kPace[kWilsonLeads];
}

bool LoadComparableCases(CADODatabase& db, const std::vector<std::string>& caseIds, const std::string& archiveDir,
                         std::vector<CASE_INFO>& cases)
{
    cases.clear();
    std::vector<std::string> ids = caseIds;
    std::sort(ids.begin(), ids.end());
    // unique drops only neighbouring duplicates, so the sort must come first; it also sets the
    // order of the result.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    SYSTEMTIME now;
    GetLocalTime(now);
    for (const std::string& id : ids) {
        CADORecordset rs(db);
        // On a failed query `cases` may already hold part of the result.
        if (!rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {id}))
            return false;
        if (rs.IsEOF())
            continue;
        CASE_INFO record;
        if (!ReadCaseRecord(rs, record, now))
            continue;
        if (WilsonLeadCount(record.SampleFasion) > 0 && !CompareDataPath(archiveDir, record.CaseID).empty())
            cases.push_back(record);
    }
    return true;
}

bool IsComparableCount(size_t count)
{
    return count == 2 || count == 3 || count == 4 || count == 6 || count == 8;
}

// Counts that IsComparableCount refuses still get a grid with room to spare: 5 cases take 2 x 3,
// one pane empty.
PaneGrid ComparePaneGrid(int count)
{
    switch (count) {
    case 1:
    case 2:
        return {1, 2};
    case 3:
        return {1, 3};
    case 4:
        return {2, 2};
    case 5:
    case 6:
        return {2, 3};
    case 7:
    case 8:
        return {2, 4};
    case 9:
        return {3, 3};
    default:
        return {};
    }
}

int CompareGainMm(int gainIndex)
{
    if (gainIndex < 0 || gainIndex > 8)
        return 10;
    static const int gains[] = {5, 10, 20};
    // Index 0 gives 5, 1 to 4 give 10 and 5 to 8 give 20; the range check above keeps the
    // subscript within 0 to 2.
    return gains[(gainIndex + 3) / 4];
}

int CompareGroupCount(int gainIndex)
{
    switch (gainIndex) {
    case 2:
    case 6:
        return 2;
    case 3:
    case 7:
        return 3;
    case 4:
    case 8:
        return 4;
    default:
        return 1;
    }
}

int CompareGroupSize(int leadCount, int groups)
{
    if (groups <= 1)
        return leadCount;
    const int row = leadCount == 18 ? 2 : leadCount == 15 ? 1 : 0;
    // Rows stand for 12, 15 and 18 leads, columns for 2, 3 and 4 groups: 18 leads in 3 groups read
    // sizes[2][1] = 6.
    static const int sizes[3][3] = {{6, 4, 3}, {6, 6, 4}, {9, 6, 4}};
    return sizes[row][std::clamp(groups, 2, 4) - 2];
}

double CompareSpeedMm(int speedIndex)
{
    static const double speeds[] = {12.5, 25.0, 50.0};
    return speedIndex >= 0 && speedIndex <= 2 ? speeds[speedIndex] : 25.0;
}

int CompareSamplesPerColumn(int speedIndex)
{
    return static_cast<int>(250.0 / CompareSpeedMm(speedIndex));
}

int CompareVisibleColumns(int64_t fileBytes, int leadCount, int samplesPerColumn, int64_t firstColumn, int width)
{
    if (leadCount <= 0 || samplesPerColumn <= 0 || width <= 0 || firstColumn < 0)
        return 0;
    // Samples take two bytes; 240000 bytes of 12 leads are 10000 frames, or 1000 columns at 10
    // samples each. An incomplete last frame or column is not counted.
    const int64_t frames = fileBytes / 2 / leadCount;
    const int64_t columns = frames / samplesPerColumn - firstColumn;
    return static_cast<int>(std::clamp<int64_t>(columns, 0, width));
}

int RulerHeartRate(double rrMs)
{
    // Written as a negation so that NaN also gives 0.
    if (!(rrMs > 0))
        return 0;
    return static_cast<int>(std::floor(60000.0 / rrMs + 0.5));
}

int CasePaceOffset(const std::string& archiveDir, const std::string& caseId, const std::string& dataPath)
{
    const std::string folder = archiveDir + "/" + caseId + "/";
    // Compared as text, so `dataPath` must be built from the same `archiveDir`, as CompareDataPath
    // does.
    if (dataPath != folder + "tmpecg.kdx")
        return 0;
    return GetFileLength(folder + "tmpecg.kdx") != GetFileLength(folder + "ecg.kdx") ? 1109 : 0;
}

int PickColumnValue(const int16_t* frames, int sampleCount, int leads, int channel)
{
    // An empty column stays at mid-scale; on equal distance the earlier sample wins.
    int best = 2048;
    for (int s = 0; s < sampleCount; ++s) {
        const int v = frames[static_cast<size_t>(s) * leads + channel];
        if (std::abs(v - 2048) > std::abs(best - 2048))
            best = v;
    }
    return best;
}
