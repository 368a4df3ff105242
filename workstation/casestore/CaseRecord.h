#pragma once

#include "platform/SystemTime.h"
#include "workstation/casestore/CaseInfo.h"

#include <string>

class CADORecordset;

// Moving a case between its row of CaseManage and a CASE_INFO, and the codes
// and limits every reader and writer of the table relies on.

// Byte limits of the table's texts (UTF-8 bytes, cut at whole characters).
inline constexpr int kCaseNameBytes = 30;
inline constexpr int kOfficeBytes = 21;
inline constexpr int kCaseDoorIdBytes = 15;
inline constexpr int kCaseBedIdBytes = 10;
inline constexpr int kNumberIdBytes = 21; // history, in-hospital, insurance
inline constexpr int kCaseAddressBytes = 201;
inline constexpr int kCaseRemarkBytes = 254;

// The date the new-case dialog stores for "no birthday given".
inline constexpr int kNoBirthdayYear = 1799;

// Old words to codes. Sex: "男"/"Male" "0", "女"/"Female" "1", "" "2";
// pacemaker: "无"/"No" "0", "有"/"Yes" "1", "" "0"; lead system: "Wilson"
// "10", "Frank" "01", "WilsonFrank" "11". Other texts come back unchanged.
std::string SexCodeFromText(const std::string& text);
std::string PaceCodeFromText(const std::string& text);
std::string LeadCodeFromText(const std::string& text);

// Display text of a lead-system code: "Wilson12", "Wilson15" or "Wilson18"
// for a first digit 1 to 3, then "+Frank" when the second digit is not 0;
// just "Frank" when the first digit is 0. Other texts come back unchanged.
std::string LeadCodeDisplayText(const std::string& code);

// Result: true when the text has one of the case-ID forms, seven or more
// digits ("%07d") or a two-digit prefix, a hyphen and seven or more digits
// ("%02d-%07d"), so that it can name a folder under Archive.
bool IsCaseIdForm(const std::string& caseId);

// Result: true when the block holds a real date of birth: a valid date, not
// the "no birthday" date 1799-01-01, and not after `today`.
bool IsUsableBirthday(const SYSTEMTIME& birthday, const SYSTEMTIME& today);

// The age rule: last birthday A on or before `now` (a 29 February birthday
// counts on 28 February in other years), whole years from birth to A and
// whole days from A to `now`. Result: false (outs untouched) when the
// birthday is not usable.
bool ComputeAge(const SYSTEMTIME& birthday, const SYSTEMTIME& now, int& years, int& days);

// "%d" of the leading integer of a text (blanks, optional sign, digits; 0
// when there are none): how heights and weights are stored.
std::string LeadingIntegerText(const std::string& text);
// Height or weight as shown: the table keeps a field left empty as "0",
// which shows as nothing rather than as a measurement of 0.
std::string BodyMeasureText(const std::string& stored);

// Reads the current row of a recordset open on CaseManage with all columns
// into the record: texts, CaseBeDelete as 0 or 1, the two dates (a NULL or
// unreadable date leaves the field as it was), then old words to codes and
// the age recomputed from the birthday as of `now`. A birthday that is not
// usable (see IsUsableBirthday) or was not read from this row keeps the
// stored CaseAge and empties CaseAgeDay; an empty CaseAge empties CaseAgeDay.
// Nothing is written to the table. Fields that are no columns are left
// alone. Result: true when every column was read; false when the recordset
// has no current row or lacks a column (the fields read so far keep their
// new values).
bool ReadCaseRecord(CADORecordset& rs, CASE_INFO& record, const SYSTEMTIME& now);
bool ReadCaseRecord(CADORecordset& rs, CASE_INFO& record);

// Writes the record into the row being added or edited (the caller has
// called AddNew or Edit and calls Update afterwards): texts cut to their
// byte limits at whole characters, height and weight as "%d" of their
// leading integer, empty texts as NULL, an unset date as NULL. The cut and
// reformatted texts are stored back into the record. Then, when the picture
// Physign/<PhysicianName>/DoctorSign.bmp exists in the program folder,
// `doctorSignPath` is set to it (otherwise left as it was). Result: true
// when every column was set; false when the CaseID has no case-ID form
// (nothing is set then) or a column is missing.
bool WriteCaseRecord(CADORecordset& rs, CASE_INFO& record, const std::string& programDir, std::string& doctorSignPath);

// The physician's signature picture Physign/<name>/DoctorSign.bmp in the
// program folder. Result: its path when the file exists; "" when it does
// not, when the name is empty, or when the name is not a plain folder name
// (a separator, "." or ".." never lead outside Physign).
std::string FindDoctorSignPicture(const std::string& programDir, const std::string& physicianName);

// Copies the table's columns and CaseAgeDay from one record into another
// (of the dates year to second only), and points `doctorSignPath` at the
// physician's signature picture, or "" when there is none. CaseAgeMonth
// and the request fields of the destination stay as they were.
void CopyCaseInfoFields(CASE_INFO& dest, const CASE_INFO& src, const std::string& programDir,
                        std::string& doctorSignPath);
