#pragma once

#include "workstation/casestore/CaseInfo.h"

#include <string>
#include <vector>

class CADODatabase;

// What New Patient needs from the case store before and after a recording:
// the next free case number, the recall of a known patient, and keeping or
// discarding a recorded part. No windows; callers show the messages.

// The next case ID of the case table. With a prefix setting (`caseIdAdd`
// not empty) the form is "%02d-%07d" of (its leading integer, n + 1), else
// "%07d" of n + 1, where n is the larger of the numeric maximum of the rows
// of that same form and prefix and the table's row count, both read from the
// table's own rows (an index that lacks some hides no number). Numbers whose
// row or folder Archive/<id> already exists are skipped. `archiveDir` ends in
// '/'. Result: true with `caseId` set; false with `error` set and `caseId`
// untouched when the table cannot be read or no free number is found, so a
// failure never hands out an empty or used ID.
bool NextCaseId(CADODatabase& db, const std::string& archiveDir, const std::string& caseIdAdd, std::string& caseId,
                std::string& error);

// Deletes the case folder Archive/<caseId> with everything in it. Refused
// (false, nothing deleted) when the ID has no case-ID form, so an empty or
// odd ID can never name Archive itself or a place outside it. Result: true
// when the folder is gone (also when it never existed).
bool DeleteCaseFolder(const std::string& archiveDir, const std::string& caseId);

// One name suggestion of the new-case dialog: a stored case's name and its
// check time as "YYYY-MM-DD HH:MM:SS".
struct NameSuggestion {
    std::string name;
    std::string checkTime;
};

// The suggestions of every row in CaseID order. Reads only; nothing is
// written back to the table. Result: false when the table cannot be read
// (the list then holds the rows read so far).
bool ReadNameSuggestions(CADODatabase& db, std::vector<NameSuggestion>& suggestions);

// Fills the patient fields of `record` from the first row whose name and
// check time are those of the suggestion (values bound, the name compared
// literally): name, sex and pace as codes, birthday, age, height, weight,
// office, door, bed, history, in-hospital, ID-card and insurance numbers,
// phone, address, physician and Custom1 to Custom4. Other fields stay.
// Result: false (record untouched) when no row matches or on a database
// error.
bool RecallPatient(CADODatabase& db, const NameSuggestion& which, CASE_INFO& record);

// The sample-fashion code of a saved part: part 0 (Wilson) gives the Wilson
// lead code followed by "0", or "1" when the X/Y/Z leads are derived; part 1
// (Frank) gives "01". When the other part is already saved the code is the
// Wilson lead code followed by "1".
std::string SampleFashionCode(int wilsonLeadCode, int part, bool deriveVcg, bool otherPartSaved);

// Result: true when an analysis copy of `analysisBytes` bytes holds at least
// eight seconds of `leads` channels, the shortest recording kept.
bool IsRecordingLongEnough(unsigned long long analysisBytes, int leads);

// Keeps a recorded part in the table: when the other part is saved, the
// existing row of the case gets the new code; otherwise a row is added from
// the record (its SampleFasion set to the code first). Result: true when the
// row is written; false with `error` set otherwise. The caller keeps the
// part's files on failure so that the save can be tried again.
bool SaveCasePart(CADODatabase& db, CASE_INFO& record, int wilsonLeadCode, int part, bool deriveVcg,
                  bool otherPartSaved, const std::string& programDir, std::string& error);

// How a recorded part ended at Exit.
enum class PartOutcome {
    Discarded = 2,  // too short: its files (or the whole case) are gone
    Saved = 3,      // row written
    SaveFailed = 4, // row not written; the files stay for another try
};

// Exit after a recording: a part whose analysis copy is shorter than eight
// seconds is discarded (only `partFiles`, names inside the case folder, when
// the other part is saved; otherwise the whole case folder); any other part
// is saved with SaveCasePart. `error` is set for SaveFailed. The folder's
// recording mark (InterruptedWork.h, rule 5) goes once the part is saved or
// discarded, and stays while a failed save keeps its files.
PartOutcome FinishRecordedPart(CADODatabase& db, const std::string& archiveDir, CASE_INFO& record,
                               unsigned long long analysisBytes, int leads, int wilsonLeadCode, int part,
                               bool deriveVcg, bool otherPartSaved, const std::vector<std::string>& partFiles,
                               const std::string& programDir, std::string& error);

// The lead systems a stored case was recorded with, from its sample-fashion
// code: a tens digit 1 to 3 is Wilson with 12, 15 or 18 leads (list entry
// 0 to 2), a units digit 1 is Frank. Other codes choose nothing.
struct LeadChoice {
    bool wilson = false;
    int wilsonEntry = 0;
    bool frank = false;
};
LeadChoice LeadChoiceFromCode(const std::string& sampleFashion);
