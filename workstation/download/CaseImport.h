#pragma once
// A case taken from a cart becomes a case of the store: a case folder under
// the archive root and a row of CaseManage.
//
// Rules of the import:
// 1. Every value reaches the database as a bound parameter.
// 2. A case ID names a folder only when it has a case-ID form, and a cart's
//    own key names a file only when it is a plain file name.
// 3. A case is received into a temporary folder beside its final folder;
//    the old folder of a re-download stays whole until the new one is
//    complete, then the two are swapped.
// 4. New case numbers continue from the numeric maximum of the table, and a
//    number whose row or folder exists is passed over.

#include <string>
#include <vector>

#include "workstation/casestore/CaseInfo.h"
#include "workstation/download/DeviceCaseInfo.h"

class CADODatabase;

// Results: the number of the highest case ID in the table's own rows (its
// digits after the prefix); 0 for an empty table; -1 on a database error.
int HighestCaseNumber(CADODatabase& db);
// Results: the case ID of `number`: "%07d", or "%02d-%07d" with the prefix
// setting's number when the setting is not empty.
std::string FormatCaseId(int number, const std::string& caseIdAdd);
// Results: the next free case ID after `number` (which it advances): one
// whose row and folder are both free; empty on a database error.
std::string NextFreeCaseId(CADODatabase& db, const std::string& archiveDir, int& number, const std::string& caseIdAdd);
// Results: the leading number of a case ID with its prefix: 01-0000007 gives
// (1, 7), 0000041 gives (0, 41).
std::pair<int, int> CaseIdOrder(const std::string& caseId);

// Replaces colon-ended statement numbers by their texts from the catalogue.
// Results: false for an empty code text.
bool ExpandStatementCodes(const std::string& catalogue, std::string& codes);
// Fills a case record from a cart's record.
void FillCaseInfoFromDevice(CASE_INFO& info, const tgDEVICECASEINFO& record, const std::string& identity);
// Parses "YYYY-MM-DD[T ]hh:mm:ss[.fff]" (ISO, whatever the locale).
// Results: true with the time set when it is a real date and time.
bool ParseIsoDateTime(const std::string& text, SYSTEMTIME& time);

// Writes the side files remark.kdx and Minnesota12.kdx into `caseFolder`
// (the case's temporary folder), then the row (edited when the record's case
// exists, added otherwise). Results: true when the files and the row were
// written.
bool RegisterDownloadedCase(CADODatabase& db, const std::string& programDir, const std::string& caseFolder,
                            tgDEVICECASEINFO& record, const std::string& identity, const std::string& catalogue,
                            CASE_INFO* registered = nullptr);

// The rows of cart cases already in the store: not deleted, Custom5 the
// identity (NULL for an empty one), Custom6 one of the keys.
// Results: true; false after a database error (with the matches so far).
bool FindLocalCases(CADODatabase& db, const std::vector<tgDEVICECASEINFO>& listed, const std::string& identity,
                    std::vector<tgDEVICECASEINFO>& matches);

// Rule 3. Results: the temporary folder, made empty, beside the final one.
std::string PrepareCaseFolder(const std::string& archiveDir, const std::string& caseId);
// Puts the completed temporary folder in place of the case folder.
// Results: true when the case folder is the new one; on false the old folder
// is as it was and the temporary is removed.
bool CommitCaseFolder(const std::string& archiveDir, const std::string& caseId);
// Removes a temporary folder after a failed or stopped case.
void DiscardCaseFolder(const std::string& archiveDir, const std::string& caseId);
