/*
 * Picks the ID for a new case, offers earlier patients' details for reuse, and turns a finished
 * recording into a table row or throws it away. The case table and the folders under the archive
 * root are the shared state, and a number counts as free only when neither holds it.
 * FinishRecordedPart closes a recording: it checks the length, then either removes the part's
 * files or saves through SaveCasePart, and takes the recording marker away last. The two-character
 * lead code that SampleFashionCode builds is what LeadChoiceFromCode reads back. Archive paths are
 * joined by plain concatenation, so the archive directory must end in '/'.
 */
#include "workstation/casestore/NewCase.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/NumberUtils.h"

#include <cstdio>
#include <limits>

namespace {

// Case numbers stay within "%07d" of an int, the widest the ID forms allow.
constexpr long long kLargestCaseNumber = std::numeric_limits<int>::max();
// Numbers tried past the maximum before giving up on finding a free one.
constexpr int kFreeNumberTries = 1000;

// Pads to seven digits but does not cut: number 42 gives "0000042", or "05-0000042" with prefix 5,
// and a number above 9999999 simply makes a longer ID.
std::string FormatCaseId(bool prefixed, int prefix, long long number)
{
    char text[32];
    if (prefixed)
        std::snprintf(text, sizeof text, "%02d-%07lld", prefix, number);
    else
        std::snprintf(text, sizeof text, "%07lld", number);
    return text;
}

// The number of an ID of the wanted form, or -1 for any other text.
long long CaseNumberOf(const std::string& caseId, bool prefixed, const std::string& prefixText)
{
    if (!IsCaseIdForm(caseId))
        return -1;
    std::string digits;
    if (prefixed) {
        // The dash must sit at index 2, so with prefix text "12" the ID "12-0000042" yields 42,
        // while "13-0000042" and "0000042" yield -1 and do not raise this prefix's maximum.
        if (caseId.size() < 3 || caseId[2] != '-' || caseId.compare(0, 2, prefixText) != 0)
            return -1;
        digits = caseId.substr(3);
    } else {
        if (caseId.find('-') != std::string::npos)
            return -1;
        digits = caseId;
    }
    long long number = 0;
    for (char digit : digits) {
        number = number * 10 + (digit - '0');
        // Stopping here inside the loop also keeps the next multiplication by ten far from
        // overflowing long long, however many digits follow.
        if (number > kLargestCaseNumber)
            return -1;
    }
    return number;
}

// The return value tells whether the query ran, and `exists` carries the answer; on failure
// `exists` is left as it was.
bool CaseRowExists(CADODatabase& db, const std::string& caseId, bool& exists)
{
    CADOParameter count;
    if (!db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage WHERE CaseID = ?", {caseId}, count))
        return false;
    exists = count.AsInteger() != 0;
    return true;
}

} // namespace

// Nothing is reserved here: until the caller creates the folder or the row, a second call can
// return the same ID. `caseId` is set only on success, `error` only on failure.
bool NextCaseId(CADODatabase& db, const std::string& archiveDir, const std::string& caseIdAdd, std::string& caseId,
                std::string& error)
{
    const bool prefixed = !caseIdAdd.empty();
    const int prefix = prefixed ? LeadingInt(caseIdAdd) : 0;
    // CaseNumberOf expects exactly two prefix digits before the dash, so a prefix of 100 would
    // produce IDs that it could not read back.
    if (prefixed && (prefix < 0 || prefix > 99)) {
        error = "Case number prefix out of range: " + caseIdAdd;
        return false;
    }
    char prefixText[8];
    std::snprintf(prefixText, sizeof prefixText, "%02d", prefix);

    // The table's own rows: an index that lacks some would give a number
    // the table holds again.
    CADORecordset rs(db);
    if (!rs.Open("SELECT CaseID FROM CaseManage NOT INDEXED")) {
        error = rs.GetLastError();
        return false;
    }
    long long rows = 0;
    long long highest = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++rows;
        std::string id;
        rs.GetFieldValue("CaseID", id);
        const long long number = CaseNumberOf(id, prefixed, prefixText);
        if (number > highest)
            highest = number;
    }
    // A read that broke off partway would leave the maximum too low, so no number is given out
    // from it.
    if (!rs.GetLastError().empty()) {
        error = rs.GetLastError();
        return false;
    }
    rs.Close();

    // Rows of every ID form are counted, but only the wanted form sets `highest`. IDs 1, 2 and 7
    // give 8; three unprefixed rows and a prefix 12 not used before give 12-0000004.
    long long number = (highest > rows ? highest : rows) + 1;
    for (int tries = 0; tries < kFreeNumberTries && number <= kLargestCaseNumber; ++tries, ++number) {
        const std::string candidate = FormatCaseId(prefixed, prefix, number);
        bool rowExists = true;
        if (!CaseRowExists(db, candidate, rowExists)) {
            error = db.GetLastError();
            return false;
        }
        // A recording set aside under this number keeps it: a new case of
        // the same number would be taken for it.
        if (!rowExists && !PathExists(archiveDir + candidate) && !HasSetAsideRecording(archiveDir, candidate)) {
            caseId = candidate;
            return true;
        }
    }
    error = "No free case number";
    return false;
}

// The form check comes before the path is built, so text that is not a case ID never reaches the
// recursive delete. A folder that is already gone counts as deleted.
bool DeleteCaseFolder(const std::string& archiveDir, const std::string& caseId)
{
    if (!IsCaseIdForm(caseId) || archiveDir.empty())
        return false;
    const std::string folder = archiveDir + caseId;
    if (!PathExists(folder))
        return true;
    return DeleteFolderTree(folder);
}

// Appends to what the list already holds; when reading fails, the rows read up to then stay in it.
bool ReadNameSuggestions(CADODatabase& db, std::vector<NameSuggestion>& suggestions)
{
    CADORecordset rs(db);
    if (!rs.Open("SELECT CaseName, CheckTime FROM CaseManage ORDER BY CaseID"))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        NameSuggestion suggestion;
        rs.GetFieldValue("CaseName", suggestion.name);
        SYSTEMTIME checkTime {};
        // RecallPatient looks the row up by this same text, so both depend on the format that
        // FormatSqlDateTime writes.
        if (rs.GetFieldValue("CheckTime", checkTime) && IsValidSystemTime(checkTime))
            suggestion.checkTime = FormatSqlDateTime(checkTime);
        suggestions.push_back(std::move(suggestion));
    }
    return rs.GetLastError().empty();
}

// Of several rows with the same name and time, the one with the lowest case ID in sort order is
// taken. The row is read into a local first, so `record` is unchanged on failure; on success only
// the patient and physician details are copied, and its own CaseID and lead code stay.
bool RecallPatient(CADODatabase& db, const NameSuggestion& which, CASE_INFO& record)
{
    CADORecordset rs(db);
    if (!rs.Open("SELECT * FROM CaseManage WHERE CaseName = ? AND CheckTime = ? ORDER BY CaseID",
                 {which.name, which.checkTime}) ||
        rs.IsEOF())
        return false;
    CASE_INFO row;
    if (!ReadCaseRecord(rs, row))
        return false;
    // The stored age as it stands; the dialog recomputes it from the birthday.
    rs.GetFieldValue("CaseAge", row.CaseAge);

    record.CaseName = row.CaseName;
    record.CaseSex = row.CaseSex;
    record.CaseBirthday = row.CaseBirthday;
    record.CaseAge = row.CaseAge;
    record.CaseHeight = row.CaseHeight;
    record.CaseWeight = row.CaseWeight;
    record.Office = row.Office;
    record.CaseDoorID = row.CaseDoorID;
    record.CaseBedID = row.CaseBedID;
    record.CaseHistoryID = row.CaseHistoryID;
    record.CaseInHospitalID = row.CaseInHospitalID;
    record.CaseIDCard = row.CaseIDCard;
    record.CasePace = row.CasePace;
    record.CaseInsureID = row.CaseInsureID;
    record.CaseTel = row.CaseTel;
    record.CaseAddress = row.CaseAddress;
    record.PhysicianName = row.PhysicianName;
    record.PhysicianTel = row.PhysicianTel;
    record.Custom1 = row.Custom1;
    record.Custom2 = row.Custom2;
    record.Custom3 = row.Custom3;
    record.Custom4 = row.Custom4;
    return true;
}

// With lead code 2: a second part of a saved case gives "21", a first part alone "01", and any
// other part "20", or "21" when the VCG is derived. Lead code 0 keeps "00" even then. The lead
// code must be a single digit, since LeadChoiceFromCode accepts two characters only.
std::string SampleFashionCode(int wilsonLeadCode, int part, bool deriveVcg, bool otherPartSaved)
{
    if (otherPartSaved)
        return std::to_string(wilsonLeadCode) + "1";
    if (part == 1)
        return "01";
    std::string code = std::to_string(wilsonLeadCode) + "0";
    if (deriveVcg && wilsonLeadCode > 0)
        code[code.size() - 1] = '1';
    return code;
}

bool IsRecordingLongEnough(unsigned long long analysisBytes, int leads)
{
    // The least size grows with the lead count: 8 leads need 128000 bytes. Testing `leads` first
    // keeps a negative count from turning into a huge unsigned value.
    return leads > 0 && analysisBytes >= static_cast<unsigned long long>(leads) * 16000ULL;
}

// Saves either by changing the lead code of the existing row or by adding a new row, depending on
// `otherPartSaved`.
bool SaveCasePart(CADODatabase& db, CASE_INFO& record, int wilsonLeadCode, int part, bool deriveVcg,
                  bool otherPartSaved, const std::string& programDir, std::string& error)
{
    const std::string code = SampleFashionCode(wilsonLeadCode, part, deriveVcg, otherPartSaved);
    if (otherPartSaved) {
        int changed = 0;
        if (!db.Execute("UPDATE CaseManage SET SampleFasion = ? WHERE CaseID = ?", {code, record.CaseID}, &changed)) {
            error = db.GetLastError();
            return false;
        }
        // An UPDATE that matches no row still succeeds in SQL, so the count is what shows that the
        // case is missing. `record` takes the new code only after this check.
        if (changed != 1) {
            error = "Case row not found: " + record.CaseID;
            return false;
        }
        record.SampleFasion = code;
        return true;
    }
    record.SampleFasion = code;
    CADORecordset rs(db);
    std::string signPath;
    // The condition matches no row, so the table is opened just for adding one, without loading
    // existing cases.
    if (!rs.OpenTable("CaseManage", "WHERE 0") || !rs.AddNew()) {
        error = rs.GetLastError();
        return false;
    }
    if (!WriteCaseRecord(rs, record, programDir, signPath)) {
        // WriteCaseRecord can refuse the record without a recordset error, and the caller would
        // then get an empty message.
        error = rs.GetLastError().empty() ? "Case ID not usable: " + record.CaseID : rs.GetLastError();
        return false;
    }
    if (!rs.Update()) {
        error = rs.GetLastError();
        return false;
    }
    return true;
}

// Discarded means too short, and the table is not touched; SaveFailed leaves the files and the
// marker, so the call can be repeated with the same arguments.
PartOutcome FinishRecordedPart(CADODatabase& db, const std::string& archiveDir, CASE_INFO& record,
                               unsigned long long analysisBytes, int leads, int wilsonLeadCode, int part,
                               bool deriveVcg, bool otherPartSaved, const std::vector<std::string>& partFiles,
                               const std::string& programDir, std::string& error)
{
    if (!IsRecordingLongEnough(analysisBytes, leads)) {
        // The folder also holds the part saved earlier, so only the files named for this part may
        // go; a first part takes its whole folder with it.
        if (otherPartSaved) {
            if (IsCaseIdForm(record.CaseID)) {
                for (const std::string& name : partFiles) {
                    // A name with a path in it could reach outside the case folder, so it is
                    // skipped.
                    if (IsPlainFileName(name))
                        std::remove((archiveDir + record.CaseID + "/" + name).c_str());
                }
            }
        } else if (!DeleteCaseFolder(archiveDir, record.CaseID)) {
            return PartOutcome::Discarded; // still marked: the next start clears it
        }
        EndRecordingFolder(archiveDir, record.CaseID);
        return PartOutcome::Discarded;
    }
    // A failed save keeps the folder marked: the files stay for another try,
    // and a program that ends before one sets them aside at its next start.
    if (!SaveCasePart(db, record, wilsonLeadCode, part, deriveVcg, otherPartSaved, programDir, error))
        return PartOutcome::SaveFailed;
    // Must follow the save: a crash between the two leaves a marker beside a written row, which
    // start-up can settle, whereas the reverse order could leave a folder with neither row nor
    // marker.
    EndRecordingFolder(archiveDir, record.CaseID);
    return PartOutcome::Saved;
}

// "21" gives Wilson entry 1 (counted from zero) with Frank, "01" Frank alone, "30" Wilson entry 2
// alone. Any other length returns the default choice, and a first character outside 1 to 3 leaves
// the Wilson fields at their defaults.
LeadChoice LeadChoiceFromCode(const std::string& sampleFashion)
{
    LeadChoice choice;
    if (sampleFashion.size() != 2)
        return choice;
    const char tens = sampleFashion[0];
    if (tens >= '1' && tens <= '3') {
        choice.wilson = true;
        choice.wilsonEntry = tens - '1';
    }
    choice.frank = sampleFashion[1] == '1';
    return choice;
}
