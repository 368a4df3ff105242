#pragma once

#include "platform/SystemTime.h"
#include "workstation/casestore/AcquisitionPlan.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/core/ProgramFiles.h"

#include <array>
#include <cstddef>
#include <string>

// The case-information XML that an outside HIS-input program writes into a
// new case's folder: root element "CaseInfo" with optional child elements.
// A file that declares a GBK, GB2312 or GB18030 encoding, or that is not
// valid UTF-8, is converted from GBK before it is parsed.

// Files larger than this are not case-information files (a few kilobytes
// of patient fields); such a file, and anything that is not a regular
// file, is not read (ProgramFiles.h).
inline constexpr size_t kMaxCaseInfoXmlBytes = kCaseInformationFileLimit;

// Time limits of a part given in the file, in seconds.
inline constexpr int kMinPartLimit_s = 3;
inline constexpr int kMaxPartLimit_s = 14400;

// Reads the file into the new case's record, the recording plan and the
// case's four custom-item values (`caseItems`, from Custom1 .. Custom4 of
// the record). Elements that are missing leave their fields as the caller
// set them; a Birthday that is not a real date of birth on or before `now`
// is ignored (the Age element then stands). Result: 1 when read; 0 when the
// file is missing, cannot be loaded (see kMaxCaseInfoXmlBytes) or parsed or
// its root is not "CaseInfo", and then nothing has changed and `why` (when
// given) says which, naming the file and the parser's reason.
int ReadCaseInfoXml(const std::string& path, CASE_INFO& record, AcquisitionPlan& plan,
                    std::array<std::string, 4>& caseItems, const SYSTEMTIME& now, std::string* why = nullptr);
int ReadCaseInfoXml(const std::string& path, CASE_INFO& record, AcquisitionPlan& plan,
                    std::array<std::string, 4>& caseItems, std::string* why = nullptr);

// The "CaseID" child of the root "CaseInfo", blanks around it dropped.
// Result: "" when the file is missing or unreadable, has another root, has
// no such child, or the text has no case-ID form ("%07d" or "%02d-%07d"),
// so the result can safely name files and folders.
std::string GetCaseIdFromXml(const std::string& path);
