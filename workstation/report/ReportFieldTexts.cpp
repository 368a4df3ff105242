/*
 * Fills a local table of numbered texts from the case record, the settings and the measurement
 * records, then appends the whole table to the caller's list. Some entries come from the record
 * passed in and others from the current case, which are the same record when the context names no
 * current case. The small helpers turn one raw value into display text, with dashes for a missing
 * one. Entries that no branch sets stay empty, so every later number keeps its place. The case's
 * files serve only the recording length.
 */
#include "workstation/report/ReportFieldTexts.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/BodyAmplitude.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/report/ReportPlaceholders.h"
#include "workstation/report/ReportTemplatePrep.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <cstdlib>

namespace {

// Code 2 gives an empty text, and a code outside 0 to 2 is shown as stored.
std::string SexText(const std::string& code, const CLanguage& language)
{
    if (code == "0") {
        return language.GetString("IDS_TXT_MALE");
    }
    if (code == "1") {
        return language.GetString("IDS_TXT_FEMALE");
    }
    if (code == "2") {
        return "";
    }
    return code;
}

// Zero and negative values count as missing and get no unit: 72 with " bpm" gives "72 bpm", 0
// gives "--".
std::string Count(int value, const char* unit)
{
    return value < 1 ? std::string("--") : IntToText(value) + unit;
}

// Gives the left-hand parts of slash-joined texts, where the unit follows only the last value.
std::string CountBare(int value)
{
    return value < 1 ? std::string("--") : IntToText(value);
}

// Takes tenths of a degree, 0 meaning no value. With SetAxis on, negative angles are shown on the
// 0 to 360 scale: -300 is -30 degrees and becomes 330.
std::string Axis(int tenths)
{
    if (tenths == 0) {
        return "--";
    }
    double degrees = tenths / 10.0;
    if (tenths < 0 && CSystemSettingStore::SetAxis != 0) {
        degrees += 360.0;
    }
    return DoubleToText(degrees, 2) + "°";
}

// Too small to be measured, or more than a body gives (a damaged file).
bool Missing(int64_t uV)
{
    return (uV >= -9 && uV <= 9) || !IsBodyAmplitude(uV);
}

// Adds no unit, so callers can join two values before one " mV". 1250 is shown as 1.25.
std::string Millivolts(int64_t uV)
{
    return Missing(uV) ? std::string("-- ") : DoubleToText(static_cast<double>(uV) / 1000.0, 2);
}

// The recording length in seconds from the case summary; computed in
// memory when the summary file is missing or damaged (rule 1).
int RecordingSeconds(const CasePaths& paths, int leadCount)
{
    // Without the filtered recording there is nothing to compute from; the 0 ends up as "--"
    // through Count.
    if (!PathExists(paths.filtered[kWilsonLeads])) {
        return 0;
    }
    std::string data;
    // The size must match exactly before decoding, because Decode gets a bare pointer and no
    // length. A short or overlong file takes the computed path below.
    if (ReadWholeFile(paths.summary[kWilsonLeads], data, nullptr, 64) == FileReadResult::Ok &&
        data.size() == CaseSummary::kSize) {
        return CaseSummary::Decode(reinterpret_cast<const uint8_t*>(data.data())).m_nSeconds;
    }
    CCalcCom calc(leadCount, paths);
    calc.Calc(paths.beats[kWilsonLeads], paths.filtered[kWilsonLeads], "Wilson");
    return calc.Summary().m_nSeconds;
}

// Years, months and days are each left out when not above 0. The flag also drops the days once
// there are years: 2 years, 3 months and 10 days keeps all three parts with false, but only years
// and months with true.
std::string AgeText(const CASE_INFO& c, const CLanguage& language, bool daysOnlyWithoutYears)
{
    std::string age;
    const int years = LeadingInt(c.CaseAge);
    if (years > 0) {
        age += c.CaseAge + language.GetString("IDS_TXT_380");
    }
    if (LeadingInt(c.CaseAgeMonth) > 0) {
        age += c.CaseAgeMonth + language.GetString("IDS_TXT_381");
    }
    if (LeadingInt(c.CaseAgeDay) > 0 && (!daysOnlyWithoutYears || years == 0)) {
        age += c.CaseAgeDay + language.GetString("IDS_TXT_382");
    }
    return age;
}

} // namespace

int CaseLeadCount(const CASE_INFO& caseInfo)
{
    // Integer division drops the last digit: 21 gives 2 and so 15 leads, 30 gives 3 and so 18. A
    // single digit gives 0 and falls to 12.
    switch (LeadingInt(caseInfo.SampleFasion) / 10) {
    case 2:
        return 15;
    case 3:
        return 18;
    default:
        return 12;
    }
}

void BuildReportFieldTexts(std::vector<std::string>& texts, const CASE_INFO& caseInfo, const std::string& text,
                           int titleIndex, const LeadMeasure* leads, const GlobalMeasure* global, int,
                           const ReportFieldContext& context)
{
    const CLanguage& language = context.language ? *context.language : g_language;
    const CASE_INFO& current = context.currentCase ? *context.currentCase : caseInfo;
    // The current case's files, its folder held while they are read.
    CCaseFolderRead held;
    // The holder is declared outside this test because paths may refer into it until the function
    // returns. It stays unopened when the caller supplies paths.
    if (context.paths == nullptr)
        held.Open(CurrentCaseFolder());
    const CasePaths& paths = context.paths ? *context.paths : held.Paths();
    std::vector<std::string> f(kReportFieldCount);

    f[0] = caseInfo.CaseName;
    f[1] = SexText(caseInfo.CaseSex, language);
    // Unlike entries 53 and 58, this age needs a year count above 0 and never shows months; days
    // follow only when AgePre is 1.
    if (LeadingInt(current.CaseAge) > 0) {
        f[2] = current.CaseAge + language.GetString("IDS_TXT_380");
        if (CSystemSettingStore::AgePre == 1 && LeadingInt(current.CaseAgeDay) > 0) {
            f[2] += current.CaseAgeDay + language.GetString("IDS_TXT_382");
        }
    }
    f[3] = FormatDateByLanguage(caseInfo.CaseBirthday);
    f[4] = BodyMeasureText(caseInfo.CaseHeight);
    f[5] = BodyMeasureText(caseInfo.CaseWeight);
    f[6] = caseInfo.CaseID;
    f[7] = caseInfo.CaseHistoryID;
    f[8] = caseInfo.CaseSource == 2 ? std::string() : caseInfo.CaseDoorID;
    f[9] = caseInfo.CaseSource == 2 ? caseInfo.CaseDoorID : caseInfo.CaseInHospitalID;
    f[10] = caseInfo.CaseBedID;
    f[11] = caseInfo.Office;
    // For source 2, CaseDoorID moves to entry 9 in place of CaseInHospitalID and entry 8 stays
    // empty, so the number shows under one label only.
    f[12] = caseInfo.PhysicianName;
    f[14] = caseInfo.Collector;
    f[15] = caseInfo.CaseInsureID;
    f[16] = caseInfo.CaseIDCard;
    f[17] = caseInfo.CaseTel;
    f[18] = caseInfo.CaseFax;
    f[19] = caseInfo.CaseAddress;
    f[20] = caseInfo.CaseEmail;

    std::string title = context.hospitalName;
    // Slots lie one above titleIndex, so index 0 reads slot 1. The range test keeps the read
    // inside the array; otherwise the hospital name stands.
    if (CSystemSettingStore::UseSelfTitle != 0 && titleIndex >= 0 &&
        titleIndex + 1 < CSystemSettingStore::kReportTitleSlots) {
        title = CSystemSettingStore::ReportTitle[titleIndex + 1];
    }
    // Done after the title is chosen, so the lead count is filled into either kind of title.
    ReplaceAll(title, "{LD}", IntToText(CaseLeadCount(current)));
    f[21] = title;
    f[22] = caseInfo.PhysicianTel;
    f[23] = caseInfo.PhysicianFax;
    f[24] = caseInfo.Custom1;
    f[25] = caseInfo.Custom2;
    f[26] = caseInfo.Custom3;
    f[27] = caseInfo.Custom4;
    f[28] = text;

    if (global) {
        const int seconds = RecordingSeconds(paths, CaseLeadCount(current));
        f[30] = Count(global->m_nHR, " bpm");
        f[31] = Count(seconds, " s");
        f[32] = Count(global->m_nPR, " ms");
        f[33] = Axis(global->m_nPAxis);
        f[34] = Axis(global->m_nQRSAxis);
        // The second part already carries its unit: a QT of 400 and a QTc of 420 give "400/420
        // ms".
        f[35] = Axis(global->m_nTAxis);
        f[36] = f[33] + "/" + f[34] + "/" + f[35];
        f[37] = Count(global->m_nQTDur, " ms");
        f[38] = Count(global->m_nQTCDur, " ms");
        f[39] = CountBare(global->m_nQTDur) + "/" + f[38];
        f[40] = Count(global->m_nPDur, " ms");
        f[41] = Count(global->m_nQRSDur, " ms");
        f[42] = Count(global->m_nTDur, " ms");
        f[43] = CountBare(global->m_nPDur) + "/" + CountBare(global->m_nQRSDur) + "/" + f[42];
    }
    if (leads) {
        // The records follow the lead order with the six limb leads first, so index 6 is V1 and
        // index 10 is V5.
        const LeadMeasure& v1 = leads[6];
        const LeadMeasure& v5 = leads[10];
        const int v5r = v5.m_nRAmp; // byte 20
        const int v1r = v1.m_nRAmp;
        const int v5s = v5.m_nSAmp; // byte 24
        const int v1s = v1.m_nSAmp;
        const auto withUnit = [](int uV) { return Missing(uV) ? std::string("-- ") : Millivolts(uV) + " mV"; };
        // Adds sizes, not signed values, so a negative S wave does not cancel an R wave: 1200 and
        // -800 give 2 mV. One missing part makes the whole sum missing.
        const auto sum = [](int32_t a, int32_t b) {
            return Missing(a) || Missing(b)
                       ? std::string("-- ")
                       : DoubleToText(static_cast<double>(AmplitudeMagnitude(a) + AmplitudeMagnitude(b)) / 1000.0, 2) +
                             " mV";
        };
        // Shows sizes without sign. A size of 9 or less passes the original value on, which
        // Millivolts then shows as missing, so one side can be dashes while the other has a
        // number.
        const auto pair = [](int32_t a, int32_t b) {
            const int64_t ma = AmplitudeMagnitude(a), mb = AmplitudeMagnitude(b);
            return Millivolts(ma > 9 ? ma : a) + "/" + Millivolts(mb > 9 ? mb : b) + " mV";
        };
        f[44] = withUnit(v5r);
        f[45] = withUnit(v1r);
        f[46] = withUnit(v5s);
        f[47] = withUnit(v1s);
        f[48] = sum(v5r, v1s);
        f[49] = sum(v1r, v5s);
        f[50] = pair(v5r, v1s);
        f[51] = pair(v5r, v1r);
        f[52] = pair(v5s, v1s);
    }
    f[53] = AgeText(current, language, false);
    f[56] = current.ClinicalDiagnosis;
    f[57] = current.SickRoom;
    f[58] = AgeText(current, language, true);
    // Appends and never clears: if texts already holds entries, field N lands at the old size plus
    // N.
    texts.insert(texts.end(), f.begin(), f.end());
}
