/*
 * Gathers the page renderer's inputs from CSystemSettingStore and finds the text of its language
 * keys. PrintContextFromStore takes the settings from PrintSettingsFromStore, then adds the
 * hospital name, the language and LanguagePageText as the text lookup. A key passes through up to
 * three sources: the loaded language, the map in EnglishPageText, then EnglishTableText.
 */
#include "workstation/reportpages/PrintContext.h"

#include "workstation/core/CLanguage.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <map>

// Stored numbers become bools by != 0, so any nonzero value means on. waveIndex, printTimeType and
// bkNetIndex keep their numbers and are not range-checked here. The values are loaded one by one,
// so a store changed during the call can give a mix of old and new settings.
PrintSettings PrintSettingsFromStore()
{
    using S = CSystemSettingStore;
    PrintSettings p;
    p.waveIndex = S::WaveIndex.load();
    p.b5 = S::A4.load() != 0;
    p.showRange = S::ShowRange.load() != 0;
    p.autoGain = S::AutoGain.load() != 0;
    p.printStyle = S::PrintStyle.load() != 0;
    p.leadsAdjust = S::_12LeadsAdjust.load() != 0;
    p.leadsData = S::_12LeadsData.load() != 0;
    p.singleAdjust = S::SignleAdjust.load() != 0;
    p.singlePara = S::SinglePara.load() != 0;
    p.singleData = S::SingleData.load() != 0;
    p.printTime = S::PrintTime.load() != 0;
    p.printTimeType = S::PrintTimeType.load();
    p.bkNetIndex = S::BKNetIndex.load();
    p.smallBk = S::SmallBk.load() != 0;
    p.agePre = S::AgePre.load() != 0;
    p.setAxis = S::SetAxis.load() != 0;
    p.filter50Hz = S::Filter50Hz.load() != 0;
    p.filterBase = S::FilterBase.load() != 0;
    p.filterEmg = S::FilterEMG.load() != 0;
    p.useSelfTitle = S::UseSelfTitle.load() != 0;
    // ReportTitle1 .. ReportTitle14 sit at their numbers.
    for (size_t i = 0; i < p.reportTitles.size() && i + 1 < static_cast<size_t>(S::kReportTitleSlots); ++i)
        p.reportTitles[i] = S::ReportTitle[i + 1];
    p.printRptType = S::PrintRptType.load() != 0;
    p.printSN = S::PrintSN.load() != 0;
    p.printSelfAdvTip = S::PrintSelfAdvTip.load() != 0;
    p.selfAdvTip = S::SelfAdvTip;
    p.printSelfPhyName = S::PrintSelfPhyName.load() != 0;
    p.selfPhyName = S::SelfPhyName;
    p.doubleSign = S::DoubleSign.load() != 0;
    p.doctorSignPath = S::DoctorSignPath;
    return p;
}

PrintContext PrintContextFromStore()
{
    // Fields not set below keep the struct's defaults, such as dateOrder -1 and ranges null.
    PrintContext context;
    context.settings = PrintSettingsFromStore();
    context.hospitalName = CSystemSettingStore::HospitalName;
    context.language = CSystemSettingStore::Language;
    context.text = LanguagePageText;
    return context;
}

std::string EnglishPageText(const std::string& key)
{
    // Built on the first call and kept; C++ makes this initialisation thread-safe, and the map is
    // const afterwards.
    static const std::map<std::string, std::string> texts = {
        {"IDS_TXT_109", "Name"},
        {"IDS_TXT_110", "Sex"},
        {"IDS_TXT_111", "Age"},
        {"IDS_TXT_112", "Outpatient No."},
        {"IDS_TXT_113", "Department"},
        {"IDS_TXT_114", "Case ID"},
        {"IDS_TXT_115", "Inpatient No."},
        {"IDS_TXT_116", "Bed No."},
        {"IDS_TXT_117", "Time"},
        {"IDS_TXT_118", "Physician:"},
        {"IDS_TXT_SHDCOTOR", "Reviewer:"},
        {"IDS_TXT_REPORTDIAG", "Diagnosis:"},
        {"IDS_TXT_380", "Y"},
        {"IDS_TXT_382", "D"},
        {"IDS_TXT_MALE", "Male"},
        {"IDS_TXT_FEMALE", "Female"},
        {"IDS_TXT_REPORTADVICE", "For reference only; the diagnosis is the physician's."},
        {"IDS_TXT_LEADFALLTIP", "Lead off"},
        {"IDS_TXT_LEADOVERTIP", "Overload"},
        {"IDS_TXT375", "Pacing:"},
        {"IDC_UNIT_SPEED", "mm/s"},
        {"IDC_UNIT_GAIN", "mm/mV"},
    };
    const auto found = texts.find(key);
    return found == texts.end() ? EnglishTableText(key) : found->second;
}

std::string LanguagePageText(const std::string& key)
{
    // An empty string counts as a missing entry, so a language file cannot blank a label on
    // purpose.
    const std::string text = g_language.GetString(key);
    return text.empty() ? EnglishPageText(key) : text;
}
