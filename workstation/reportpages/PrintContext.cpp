#include "workstation/reportpages/PrintContext.h"

#include <map>

std::string EnglishPageText(const std::string& key)
{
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
        {"IDS_TXT_052", "Diagnosis:"},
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
