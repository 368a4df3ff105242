#pragma once

#include "platform/SystemTime.h"

#include <cstdint>
#include <string>

// Bits of CASE_QUERY_INFO::Flags: each switches on one condition; all that
// are on must hold. 0 selects every row.
enum : int32_t {
    CASE_QUERY_CASEID = 0x0001,    // CaseIdFrom .. CaseIdTo
    CASE_QUERY_NAME = 0x0002,      // CaseName contains Name
    CASE_QUERY_SEX = 0x0004,       // CaseSex is Sex
    CASE_QUERY_CHECKTIME = 0x0008, // CheckFrom 00:00:00 .. CheckTo 23:59:59
    CASE_QUERY_HISTORYID = 0x0010, // CaseHistoryID contains HistoryID
    CASE_QUERY_REMARK = 0x0020,    // CaseRemark contains Remark
    CASE_QUERY_LEAD = 0x0040,      // lead system LeadCode
    CASE_QUERY_DELETED = 0x0080,   // CaseBeDelete is Deleted
    CASE_QUERY_AGE = 0x0100,       // AgeMin .. AgeMax whole years
    CASE_QUERY_OFFICE = 0x0200,    // Office contains Office
    CASE_QUERY_ALL_DESC = 0x0400,  // every row, descending; other bits ignored
    CASE_QUERY_PHYSICIAN = 0x0800, // PhysicianName contains Physician
    CASE_QUERY_CUSTOM1 = 0x1000,   // Custom1 .. Custom4 contain their values
    CASE_QUERY_CUSTOM2 = 0x2000,
    CASE_QUERY_CUSTOM3 = 0x4000,
    CASE_QUERY_CUSTOM4 = 0x8000,
};

// A condition over the case table: a bit mask and the values of the
// conditions it switches on. Built by its owner before each use.
struct CASE_QUERY_INFO {
    int32_t Flags = 0;
    std::string CaseIdFrom;
    std::string CaseIdTo;
    std::string Name;
    std::string Sex;    // a sex code, or " " for not stated
    std::string AgeMin; // decimal
    std::string AgeMax;
    SYSTEMTIME CheckFrom; // year, month and day are used
    SYSTEMTIME CheckTo;
    std::string HistoryID;
    std::string Remark;
    std::string LeadCode; // "10", "01" or "11"
    int32_t Deleted = 0;  // 0 or 1
    std::string Office;
    std::string Physician;
    std::string Custom1;
    std::string Custom2;
    std::string Custom3;
    std::string Custom4;
};
