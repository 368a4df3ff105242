#pragma once

// Patient data of imported files: the aECG document's own patient fields
// and the companion info file ("otherparam") that travels with it.

#include "platform/SystemTime.h"
#include "workstation/casestore/CaseInfo.h"

#include <string>

// One importable file of the import source.
struct case_info_dev {
    std::string strID;
    std::string strName;
    std::string strSex;
    std::string strAge;
    std::string strBirthday;  // "%Y-%m-%d"
    std::string strCheckTime; // "%Y-%m-%d %H:%M:%S"
    std::string strFileName;  // the name (local folder) or remote path (FTP)
};

// Whole years from `birth` to `reference`; a 29 February birthday counts on
// 28 February in other years.
int AgeInYears(const SYSTEMTIME& birth, const SYSTEMTIME& reference);

// Texts of a document that cannot be taken as text: neither valid UTF-8
// (no declaration, or UTF-8 declared) nor valid in the declared encoding.
inline constexpr int kInfoBadEncoding = -3;

// Reads ID, name, sex, birthday, age and check time of an aECG document.
// Texts come out as UTF-8: a document without an encoding declaration is
// UTF-8, one declared GBK or GB2312 is converted (a byte invalid there
// becomes a replacement character), one declared in another encoding iconv
// knows (ISO-8859-1, windows-1252 ...) is converted strictly; bytes that
// are not valid in the document's encoding refuse it, so that no raw bytes
// reach the case table. The subject's id is taken from whichever trial
// subject carries one, and the check time from effectiveTime "low" or,
// when there is none, "center". Results: 0 when read (fields missing from
// the document keep their content), -1 not loaded, -2 not an AnnotatedECG,
// kInfoBadEncoding.
int ReadAecgPatientInfo(const std::string& path, case_info_dev& record);
int ReadOtherDeviceInfo(int dataType, int subType, const std::string& path, case_info_dev& record);
// The same for a document already read: one declared UTF-8 (or without a
// declaration) is taken as parsed, any other is converted and parsed once
// more. -1 when the document is not loaded.
class CAecgDocument;
int ReadAecgPatientInfo(const CAecgDocument& document, case_info_dev& record);
// Results: true when the bytes are valid UTF-8 and declare no other
// encoding, so the document is that text as it stands.
bool IsUtf8XmlText(const std::string& bytes);
int ReadOtherDeviceInfo(int dataType, int subType, const CAecgDocument& document, case_info_dev& record);

// Reads the companion info file (root "otherparam") into the new case's
// record; missing items leave their fields as they were. Nothing else, in
// particular not the case open in the workstation, is touched. Texts are
// converted as for the aECG document. Results: 1 when read; 0 when the file
// is missing, unreadable, not XML or has another root; kInfoBadEncoding
// (nothing is then taken).
int ReadImportedCaseInfo(const std::string& path, CASE_INFO& record);
