/*
 * Loads, saves and looks up the lower and upper bounds as plain texts, all driven by one table:
 * row i of kMeasurements gives the keys, the defaults and, through i, the places 2i and 2i + 1 in
 * m_values. Load fills both sexes from the INI file, Get searches the same table for a key, and
 * Save writes the texts back one section at a time. Save writes whatever m_values holds, which is
 * empty texts in a new object, so Load has to come first.
 */
#include "workstation/settings/CAbnormalParams.h"

#include "platform/IniFile.h"

#include <strings.h>
#include <utility>
#include <vector>

namespace {

const char* const kFileName = "AbnormalParams.ini";
// Indexed by the Sex enum, so the order must stay male, then female.
const char* const kSections[2] = {"MALE", "FEMALE"};

} // namespace

// clang-format off
const CAbnormalParams::Measurement CAbnormalParams::kMeasurements[kMeasurementCount] = {
    {"heart rate",      "bpm",   "HRS",       "HRE",       "60",  "100",  "60",  "100",  {1382, 1383}, {1412, 1413}},
    {"PR interval",     "ms",    "PRS",       "PRE",       "120", "200",  "120", "200",  {1384, 1385}, {1414, 1415}},
    {"P duration",      "ms",    "PDURS",     "PDURE",     "60",  "100",  "60",  "100",  {1386, 1387}, {1416, 1417}},
    {"QRS duration",    "ms",    "QRSDURS",   "QRSDURE",   "60",  "100",  "60",  "100",  {1388, 1389}, {1418, 1419}},
    {"T duration",      "ms",    "TDURS",     "TDURE",     "50",  "250",  "50",  "250",  {1390, 1391}, {1420, 1421}},
    {"QT",              "ms",    "QTS",       "QTE",       "320", "440",  "320", "460",  {1392, 1393}, {1422, 1423}},
    {"QTc",             "ms",    "QTCS",      "QTCE",      "370", "440",  "370", "440",  {1404, 1405}, {1434, 1435}},
    {"P axis",          "degrees",   "PAXISS",    "PAXISE",    "-30", "90",   "-30", "90",   {1394, 1395}, {1424, 1425}},
    {"QRS axis",        "degrees",   "QRSAXISS",  "QRSAXISE",  "-30", "90",   "-30", "90",   {1406, 1407}, {1436, 1437}},
    {"T axis",          "degrees",   "TAXISS",    "TAXISE",    "-30", "90",   "-30", "90",   {1408, 1409}, {1438, 1439}},
    {"R(V5)",           "mV",    "RV5S",      "RV5E",      "0",   "2.5",  "0",   "2.5",  {1396, 1397}, {1426, 1427}},
    {"S(V1)",           "mV",    "SV1S",      "SV1E",      "0",   "1.0",  "0",   "1.0",  {1410, 1411}, {1440, 1441}},
    {"R(V5) + S(V1)",   "mV",    "RV5ASV1S",  "RV5ASV1E",  "0",   "4.0",  "0",   "3.5",  {1398, 1399}, {1428, 1429}},
    {"Cornell voltage", "mV",    "CORNELLVS", "CORNELLVE", "0",   "2.8",  "0",   "2.0",  {1400, 1401}, {1430, 1431}},
    {"Cornell product", "mm*ms", "CORNELLPS", "CORNELLPE", "0",   "2440", "0",   "2440", {1402, 1403}, {1432, 1433}},
};
// clang-format on

const char* CAbnormalParams::SectionForSexCode(const std::string& sexCode)
{
    return sexCode == "1" ? kSections[Female] : kSections[Male];
}

bool CAbnormalParams::Load(const std::string& programDir)
{
    const CIniFile ini(programDir + kFileName);
    for (int sex = Male; sex <= Female; ++sex) {
        for (int i = 0; i < kMeasurementCount; ++i) {
            const Measurement& m = kMeasurements[i];
            // PR interval is row 1, so PRS lands at index 2 and PRE at index 3; if [FEMALE] lacks
            // both keys they read as "120" and "200".
            m_values[sex][2 * i] = ini.GetString(kSections[sex], m.lowKey, sex == Male ? m.maleLow : m.femaleLow);
            m_values[sex][2 * i + 1] =
                ini.GetString(kSections[sex], m.highKey, sex == Male ? m.maleHigh : m.femaleHigh);
        }
    }
    // Defaults fill m_values for missing keys and for an unreadable file alike, so this result is
    // the caller's only sign of the second case.
    return !ini.HasReadError();
}

bool CAbnormalParams::Save(const std::string& programDir) const
{
    CIniFile ini(programDir + kFileName);
    bool ok = true;
    // Testing ok in the loop condition means that a failed [MALE] section ends the save before
    // [FEMALE] is tried.
    for (int sex = Male; sex <= Female && ok; ++sex) {
        std::vector<std::pair<std::string, std::string>> values;
        for (int i = 0; i < kMeasurementCount; ++i) {
            values.emplace_back(kMeasurements[i].lowKey, m_values[sex][2 * i]);
            values.emplace_back(kMeasurements[i].highKey, m_values[sex][2 * i + 1]);
        }
        ok = ini.WriteSection(kSections[sex], values);
    }
    return ok;
}

const std::string& CAbnormalParams::Get(Sex sex, const std::string& key) const
{
    // The result is a reference, so the text for an unknown key has to outlive the call. For a
    // known key the reference points into m_values, and a later Load changes what it shows.
    static const std::string none;
    for (int i = 0; i < kMeasurementCount; ++i) {
        // Case is ignored, so "hrs" finds HRS. The sex is used as an array index without a test
        // and must be Male or Female.
        if (strcasecmp(key.c_str(), kMeasurements[i].lowKey) == 0)
            return m_values[sex][2 * i];
        if (strcasecmp(key.c_str(), kMeasurements[i].highKey) == 0)
            return m_values[sex][2 * i + 1];
    }
    return none;
}
