// The measurement after a recording and the review's re-analysis take their
// settings from one reading of the store: before, the recording's copy left
// out the reclassification limits and the conclusion switches, so a user's
// "Beat Premature(%)" or "Pause Time(ms)" counted only on re-analysis.
#include "workstation/acquisition/AnalysisStoreSettings.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Store = CSystemSettingStore;

// Sets store numbers for one test and puts the old values back after it.
class StoreValues {
public:
    void Set(Store::Number& member, int32_t value) { m_saved.emplace_back(&member, member.exchange(value)); }
    ~StoreValues()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->first->store(it->second);
    }

private:
    std::vector<std::pair<Store::Number*, int32_t>> m_saved;
};

} // namespace

TEST(AnalysisStoreSettings, EveryAnalysisSettingComesFromTheStore)
{
    StoreValues store;
    // Values other than the factory ones, each its own.
    store.Set(Store::FilterPerRate, 85);
    store.Set(Store::FilterLongRR, 1500);
    store.Set(Store::FilterType, 1);
    store.Set(Store::FilterMethod, 1);
    store.Set(Store::Filter50Hz, 0);
    store.Set(Store::FilterEMG, 0);
    store.Set(Store::FilterBase, 0);
    store.Set(Store::BaseLineType, 1);
    store.Set(Store::EmgType, 1);
    store.Set(Store::bCalVCG, 1);
    store.Set(Store::FilterWilsonChan12, 7);
    store.Set(Store::FilterWilsonChan15, 8);
    store.Set(Store::FilterWilsonChan18, 9);
    store.Set(Store::FilterFrankChan, 2);

    const AnalysisSettings s = AnalysisSettingsFromStore();
    EXPECT_EQ(s.FilterPerRate, 85);
    EXPECT_EQ(s.FilterLongRR, 1500);
    EXPECT_EQ(s.FilterType, 1);
    EXPECT_EQ(s.FilterMethod, 1);
    EXPECT_EQ(s.Filter50Hz, 0);
    EXPECT_EQ(s.FilterEMG, 0);
    EXPECT_EQ(s.FilterBase, 0);
    EXPECT_EQ(s.BaseLineType, 1);
    EXPECT_EQ(s.EmgType, 1);
    EXPECT_EQ(s.bCalVCG, 1);
    EXPECT_EQ(s.FilterWilsonChan12, 7);
    EXPECT_EQ(s.FilterWilsonChan15, 8);
    EXPECT_EQ(s.FilterWilsonChan18, 9);
    EXPECT_EQ(s.FilterFrankChan, 2);
}

TEST(AnalysisStoreSettings, EveryInterpretationSettingComesFromTheStore)
{
    StoreValues store;
    store.Set(Store::Bradycardia, 55);
    store.Set(Store::Tachycardia, 110);
    store.Set(Store::SetConclusion, 0);
    store.Set(Store::DeviceParam, 1);
    store.Set(Store::DavaConclusion, 1);

    const InterpretationSettings s = InterpretationSettingsFromStore("1");
    EXPECT_EQ(s.Bradycardia, 55);
    EXPECT_EQ(s.Tachycardia, 110);
    EXPECT_EQ(s.SetConclusion, 0);
    EXPECT_EQ(s.DeviceParam, 1);
    EXPECT_EQ(s.DavaConclusion, 1);
    EXPECT_EQ(s.PatientSex, "1");
}
