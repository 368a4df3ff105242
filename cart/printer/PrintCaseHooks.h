// What a print job needs of the patient table and the current patient,
// handed in by the archive (which sits above the printer): storing,
// finishing and deleting the case row, and the patient's print texts.
// Without hooks (tools, tests) the case folder follows the storage setting
// and no row is touched.
#pragma once

#include <functional>
#include <string>

struct PrintPatientFields {
    std::string szID;
    std::string name;
    int sex = 0; // 1 male, 2 female
    int age = 0;
    int height = 0;
    int weight = 0;
    int systolic = 0;
    int diastolic = 0;
    bool paced = false;
    // The case number the user typed (szID is the record's own ID).
    std::string caseNumber;
    // The case's patient row: whether there is one and its filter code
    // (decimal digits mains, muscle, drift + 1, low pass).
    bool hasRow = false;
    int filterCode = 0;
};

struct PrintCaseHooks {
    // Stores a new row for the current patient (iInvalid 2). Results: 0.
    std::function<int()> saveNewCase;
    // Sets iInvalid of the current patient's row and stores it. Results: 0.
    std::function<int(int iInvalid)> updateCase;
    // Deletes the row and the files of a case.
    std::function<void(const char* szID)> deleteCase;
    std::function<PrintPatientFields()> patient;
    // The sex text of the interface language for 1 and 2.
    std::function<std::string(int sex)> sexText;
};

void SetPrintCaseHooks(PrintCaseHooks hooks);
const PrintCaseHooks& PrintHooks();

// The archive folder of the chosen storage device, with its trailing '/'.
std::string PrintCaseDirectory();
PrintPatientFields PrintPatient();
