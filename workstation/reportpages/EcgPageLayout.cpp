/*
 * Lookups for the page's scale and labels: paper speed, units per raw count and lead names, none
 * of which keeps state.
 */
#include "workstation/reportpages/EcgPageLayout.h"

#include "workstation/reportpages/EcgPageData.h"

double PaperSpeed(int speedIndex)
{
    static const double kSpeeds[3] = {12.5, 25, 50};
    if (speedIndex < 0 || speedIndex > 2)
        return 25;
    return kSpeeds[speedIndex];
}

double CountsToUnits(double gain, double scale)
{
    // At gain 10 and scale 1 a count moves 0.5319 units; gain 20 doubles that.
    return 0.09 * (gain / 10.0) * (118.2 / 20) * scale;
}

std::string LeadName(int lead, int channels, bool cabrera)
{
    static const char* kStandard[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    static const char* kCabrera[6] = {"aVL", "I", "-aVR", "II", "aVF", "III"};
    static const char* kExtra15[3] = {"V7", "V8", "V9"};
    static const char* kExtra18[6] = {"V7", "V8", "V9", "V3R", "V4R", "V5R"};
    if (lead < 0)
        return "";
    // Cabrera order renames only the six limb leads; chest leads fall through to the standard
    // names.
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
