// What a print job reads of the current patient through the archive: the
// case number the user typed, for the report's ID line, and the filter code
// of the case's stored row.
#include "cart/archive/PatientDatabase.h"
#include "cart/archive/PrintCaseStore.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/PrintLabels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

TEST(PrintCaseStore, APrintTakesTheTypedCaseNumberAndTheRowsFilter)
{
    CartFolder folder;
    const PatientInfo saved = g_Patient;
    ASSERT_EQ(OpenDatabase(), 0);
    g_Settings.ecgac = 1;
    g_Settings.ecgemg = 3;
    g_Settings.ecgdft = 2;
    g_Settings.lowpassfilter = 2;
    PatientInfo patient {};
    std::snprintf(patient.szID, sizeof patient.szID, "20261216121157");
    std::snprintf(patient.szCaseID, sizeof patient.szCaseID, "p1");
    patient.iNum = 1;
    ASSERT_EQ(SaveNewPatientInfo(&patient), 1);
    g_Patient = patient;
    InstallPrintCaseHooks();

    const PrintPatientFields fields = PrintPatient();
    EXPECT_EQ(fields.caseNumber, "p1");
    EXPECT_TRUE(fields.hasRow);
    EXPECT_EQ(fields.filterCode, 1332);
    char lines[29][128] = {};
    std::snprintf(lines[25], sizeof lines[25], " ID:    ______________");
    FillReportPatientFields(lines);
    EXPECT_STREQ(lines[25], " ID:    p1            ");

    SetPrintCaseHooks({});
    CloseDatabase();
    g_Patient = saved;
    g_Settings = DeviceSettings();
}

} // namespace
