/*
 * Copies the settings store's static values into plain structs that the analysis, the
 * interpretation and the painter take as arguments, so later changes in the store do not reach a
 * struct already filled. Only the preview colour is converted on the way.
 */
#include "workstation/acquisition/StoreSettings.h"

#include "workstation/settings/CSystemSettingStore.h"

using Store = CSystemSettingStore;

AnalysisSettings AnalysisSettingsFromStore()
{
    AnalysisSettings s;
    s.FilterType = Store::FilterType;
    s.FilterMethod = Store::FilterMethod;
    s.Filter50Hz = Store::Filter50Hz;
    s.FilterEMG = Store::FilterEMG;
    s.FilterBase = Store::FilterBase;
    s.BaseLineType = Store::BaseLineType;
    s.EmgType = Store::EmgType;
    s.bCalVCG = Store::bCalVCG;
    s.FilterWilsonChan12 = Store::FilterWilsonChan12;
    s.FilterWilsonChan15 = Store::FilterWilsonChan15;
    s.FilterWilsonChan18 = Store::FilterWilsonChan18;
    s.FilterFrankChan = Store::FilterFrankChan;
    s.FilterPerRate = Store::FilterPerRate;
    s.FilterLongRR = Store::FilterLongRR;
    return s;
}

// The sex belongs to the patient and not to the store, so the caller passes it in.
InterpretationSettings InterpretationSettingsFromStore(const std::string& patientSex)
{
    InterpretationSettings s;
    s.Bradycardia = Store::Bradycardia;
    s.Tachycardia = Store::Tachycardia;
    s.SetConclusion = Store::SetConclusion;
    s.DeviceParam = Store::DeviceParam;
    s.DavaConclusion = Store::DavaConclusion;
    s.PatientSex = patientSex;
    return s;
}

// demo and frankTitles are not read from the store and keep their defaults.
PainterSettings PainterSettingsFromStore()
{
    PainterSettings s;
    s.SmpBkNetPlan = Store::SmpBkNetPlan;
    s.bCustomColor = Store::bCustomColor;
    // The stored colour is a Windows colour value: red in the low byte.
    const uint32_t stored = static_cast<uint32_t>(Store::PreColor.load());
    // Red and blue change places for the painter's 0x00RRGGBB: stored 0x00336699 becomes
    // 0x00996633.
    s.PreColor = Rgb(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
    s.FrankStandard = Store::FrankStandard;
    return s;
}
