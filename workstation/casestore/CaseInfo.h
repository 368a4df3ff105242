#pragma once

#include "platform/SystemTime.h"

#include <cstdint>
#include <string>

// The in-memory record of one case: every column of its row in the case
// table plus the data that a HIS request, the recording cart and reports
// attach to the case being worked on. A value type: construction, copy and
// assignment cover every field.
struct CASE_INFO {
    // Every text empty except CasePace "0"; CheckTime the local time now;
    // CaseBeDelete 0; CaseSource -1. CaseBirthday is all zero (not a date)
    // until a path sets it.
    CASE_INFO();

    // Columns 1 to 5 of the table (CaseAgeMonth and CaseAgeDay have none).
    std::string CaseID;
    std::string CaseName;
    std::string CaseSex; // "0" male, "1" female, "2" not stated
    SYSTEMTIME CaseBirthday;
    std::string CaseAge;      // whole years, decimal
    std::string CaseAgeMonth; // months beyond the whole years; no column
    std::string CaseAgeDay;   // days since the last birthday; no column
    // Columns 6 to 23, in table order.
    std::string CaseHeight;
    std::string CaseWeight;
    std::string Office;
    std::string CaseDoorID;
    std::string CaseBedID;
    std::string CaseHistoryID;
    std::string CaseInHospitalID;
    std::string CaseIDCard;
    std::string CasePace; // "0" none, "1" pacemaker
    std::string CaseInsureID;
    std::string CaseTel;
    std::string CaseFax;
    std::string CaseAddress;
    std::string CaseEmail;
    std::string HospitalName;
    std::string PhysicianName;
    std::string PhysicianTel;
    std::string PhysicianFax;
    // Columns 24 to 36.
    SYSTEMTIME CheckTime;
    int32_t CaseBeDelete = 0; // 1 once the case is soft-deleted
    std::string SampleFasion; // lead-system code, "10" .. "31"
    std::string CaseRemark;
    std::string Custom1;
    std::string Custom2;
    std::string Custom3;
    std::string Custom4;
    std::string Custom5; // source of a downloaded case
    std::string Custom6; // that source's key of the case
    std::string Custom7;
    std::string Custom8;
    std::string Custom9;
    // Request data; never read from or written to the table.
    std::string Collector;
    std::string ClinicalDiagnosis;
    std::string ChiefComplaint;
    std::string MedicalHistory;
    std::string RequestNo;
    int32_t CaseSource = -1; // 2 marks an inpatient; -1 none given
    std::string SickRoom;
    std::string DeviceModel;
};
