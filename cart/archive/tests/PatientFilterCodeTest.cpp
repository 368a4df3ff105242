// The filter column of a new patient row: mains x 1000 + muscle x 100 +
// (drift + 1) x 10 + low pass, so that a drift index of 0 still leaves its
// digit (the print labels read the drift as that digit - 1).
#include "cart/archive/PatientDatabase.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(PatientFilterCode, DriftIsStoredOneAbove)
{
    CartFolder folder;
    ASSERT_EQ(OpenDatabase(), 0);
    struct Row {
        int ac, emg, dft, lowpass, code;
    } rows[] = {{1, 3, 2, 2, 1332}, {0, 0, 0, 0, 10}, {2, 5, 7, 3, 2583}};
    int number = 0;
    for (const Row& r : rows) {
        g_Settings.ecgac = r.ac;
        g_Settings.ecgemg = r.emg;
        g_Settings.ecgdft = r.dft;
        g_Settings.lowpassfilter = r.lowpass;
        PatientInfo patient {};
        std::snprintf(patient.szID, sizeof patient.szID, "2026010112000%d", number);
        patient.iNum = ++number;
        ASSERT_EQ(SaveNewPatientInfo(&patient), 1);
        const auto stored = GetPatientByID(patient.szID);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->iFilter, r.code);
    }
    CloseDatabase();
    g_Settings = DeviceSettings();
}

} // namespace
