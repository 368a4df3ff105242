/*
 * Binds the print jobs' hooks to the patient table and to the current patient in g_Patient, so
 * that printing can store, update, delete and read a case.
 */
#include "cart/archive/PrintCaseStore.h"

#include "cart/archive/PatientDatabase.h"
#include "cart/base/UiTextTable.h"
#include "cart/printer/PrintCaseHooks.h"

void InstallPrintCaseHooks()
{
    PrintCaseHooks hooks;
    hooks.saveNewCase = [] {
        // The status and the number go into g_Patient first, because the row is saved from it; the
        // hook turns a result of 1 into 0 and anything else into -1.
        g_Patient.iInvalid = 2;
        GetNextPatientNum(&g_Patient);
        return SaveNewPatientInfo(&g_Patient) == 1 ? 0 : -1;
    };
    hooks.updateCase = [](int invalid) {
        g_Patient.iInvalid = invalid;
        return UpdatePatientInfo(&g_Patient) == 1 ? 0 : -1;
    };
    hooks.deleteCase = [](const char* szID) {
        DeletePatientInfo(szID);
        DeleteCaseFiles(szID);
    };
    hooks.patient = [] {
        PrintPatientFields fields;
        fields.szID = g_Patient.szID;
        fields.name = g_Patient.szName;
        fields.sex = g_Patient.iSex;
        fields.age = g_Patient.iAge;
        fields.height = g_Patient.iHeight;
        fields.weight = g_Patient.iWeight;
        fields.systolic = g_Patient.iSys;
        fields.diastolic = g_Patient.iDia;
        fields.paced = g_Patient.iPace != 0;
        fields.caseNumber = g_Patient.szCaseID;
        // The filter code is taken from the stored row; without a row both fields keep their
        // defaults.
        if (const auto row = GetPatientByID(g_Patient.szID)) {
            fields.hasRow = true;
            fields.filterCode = row->iFilter;
        }
        return fields;
    };
    hooks.sexText = [](int sex) {
        // An empty table text falls back to the English word; a sex other than 1 reads as female.
        const char* text = UiText(TextGroup::Patient, sex == 1 ? "Male" : "Female");
        return std::string(*text ? text : (sex == 1 ? "Male" : "Female"));
    };
    SetPrintCaseHooks(std::move(hooks));
}
