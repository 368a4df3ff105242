/*
 * Turns data received from a cart into a stored case, made of a folder under the archive root and
 * a CaseManage row. For a new case the caller takes a free ID, prepares a temporary folder, fills
 * it, registers the row and then commits the folder; a failure before the commit is answered by
 * discarding the temporary one. The folder functions share no state: each derives the same paths
 * from the archive root and the case ID. The remaining code converts cart fields to store fields
 * and finds cart cases that are already stored.
 */
#include "workstation/download/CaseImport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"

namespace fs = std::filesystem;

namespace {

std::string FolderOf(const std::string& archiveDir, const std::string& caseId)
{
    return archiveDir + "/" + caseId;
}
// The leading dot and the suffix keep this name apart from a case folder: 0000041 is received in
// ".0000041.download".
std::string TemporaryOf(const std::string& archiveDir, const std::string& caseId)
{
    return archiveDir + "/." + caseId + ".download";
}

// Reads digits from `at` and leaves `at` on the first character not taken. The limit is tested
// before each step, so the value ends at 999999999 at most and cannot overflow an int. The result
// -1 means no digit was there, which keeps it distinct from a real 0.
int Digits(const std::string& text, size_t& at)
{
    int value = 0;
    bool any = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 100000000) {
        value = value * 10 + (text[at] - '0');
        ++at;
        any = true;
    }
    return any ? value : -1;
}

bool WriteSideFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the state is tested only afterwards; a full disk may not show
    // before that.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

// Missing parts count as 0: "02-" gives (2, 0) and a text without digits gives (0, 0). The pair
// compares by prefix first, then by number.
std::pair<int, int> CaseIdOrder(const std::string& caseId)
{
    size_t at = 0;
    int first = Digits(caseId, at);
    if (at < caseId.size() && caseId[at] == '-') {
        ++at;
        int number = Digits(caseId, at);
        return {first < 0 ? 0 : first, number < 0 ? 0 : number};
    }
    return {0, first < 0 ? 0 : first};
}

int HighestCaseNumber(CADODatabase& db)
{
    // The table's own rows: an index that lacks some would give a number
    // the table holds again.
    CADORecordset rs(db);
    if (!rs.Open("SELECT CaseID FROM CaseManage NOT INDEXED"))
        return -1;
    int highest = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string id;
        rs.GetFieldValue("CaseID", id);
        // Only the part after the prefix counts, so 02-0000003 and 0000041 give 41. The numbers
        // are compared as integers because the text order of mixed forms would put the prefixed ID
        // last.
        highest = std::max(highest, CaseIdOrder(id).second);
    }
    return highest;
}

std::string FormatCaseId(int number, const std::string& caseIdAdd)
{
    char text[32];
    if (caseIdAdd.empty()) {
        std::snprintf(text, sizeof text, "%07d", number);
    } else {
        size_t at = 0;
        int prefix = Digits(caseIdAdd, at);
        // The prefix keeps its last two digits, so a setting of 123 gives "23-", and a setting
        // that starts with no digit gives "00-". The seven digits are a minimum width; a longer
        // number is not cut.
        std::snprintf(text, sizeof text, "%02d-%07d", prefix < 0 ? 0 : prefix % 100, number);
    }
    return text;
}

// The number is advanced before each try and stays advanced for the caller, so a rejected
// candidate is not tried again. If 42 has a row and 43 only a folder, a call with 41 returns the
// ID of 44. The result is also empty after 100000 candidates without a free one.
std::string NextFreeCaseId(CADODatabase& db, const std::string& archiveDir, int& number, const std::string& caseIdAdd)
{
    for (int guard = 0; guard < 100000; ++guard) {
        ++number;
        std::string id = FormatCaseId(number, caseIdAdd);
        CADOParameter found;
        bool taken = db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage WHERE CaseID = ?", {id}, found);
        // The flag tells whether the query ran; the row count itself is in `found`.
        if (!taken)
            return {};
        if (found.AsInteger() == 0 && !PathExists(FolderOf(archiveDir, id)) && !HasSetAsideRecording(archiveDir, id))
            return id;
    }
    return {};
}

// With the catalogue "str7=Normal;\r\nstr9=Left axis\r\n", the codes "7:9:5" become
// "Normal;\r\nLeft axis ". The 5 is dropped because no colon ends it. The codes are replaced even
// when no number was found, so the result can be empty and still return true.
bool ExpandStatementCodes(const std::string& catalogue, std::string& codes)
{
    if (codes.empty())
        return false;
    std::string text;
    size_t start = 0;
    for (size_t colon; (colon = codes.find(':', start)) != std::string::npos; start = colon + 1) {
        std::string token = codes.substr(start, colon - start);
        size_t at = 0;
        int number = Digits(token, at);
        if (number <= 0)
            continue;
        // The closing "=" keeps number 1 from matching the entry of str12.
        std::string key = "str" + std::to_string(number) + "=";
        size_t found = catalogue.find(key);
        if (found == std::string::npos)
            continue; // a statement the catalogue lacks adds nothing
        size_t begin = found + key.size();
        size_t semicolon = catalogue.find(';', begin);
        size_t line = catalogue.find("\r\n", begin);
        if (line == std::string::npos)
            line = catalogue.find('\n', begin);
        // A semicolon ends the text only when it comes before the line break; a later one belongs
        // to another entry.
        if (semicolon != std::string::npos && (line == std::string::npos || semicolon < line))
            text += catalogue.substr(begin, semicolon - begin) + ";\r\n";
        else
            text += catalogue.substr(begin, (line == std::string::npos ? catalogue.size() : line) - begin) + " ";
    }
    codes = text;
    return true;
}

bool ParseIsoDateTime(const std::string& text, SYSTEMTIME& time)
{
    int y, mo, d, h, mi, s;
    char separator;
    // The separator is read as a character of its own so it can be tested afterwards, which is why
    // seven conversions are needed. Whatever follows the seconds is ignored.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &separator, &h, &mi, &s) != 7 ||
        (separator != 'T' && separator != ' '))
        return false;
    SYSTEMTIME parsed;
    parsed.wYear = static_cast<uint16_t>(y);
    parsed.wMonth = static_cast<uint16_t>(mo);
    parsed.wDay = static_cast<uint16_t>(d);
    parsed.wHour = static_cast<uint16_t>(h);
    parsed.wMinute = static_cast<uint16_t>(mi);
    parsed.wSecond = static_cast<uint16_t>(s);
    // The signed values are tested as well, because a negative one would have wrapped to a large
    // number in the 16-bit fields.
    if (y < 1 || mo < 1 || d < 1 || h < 0 || mi < 0 || s < 0 || !IsValidSystemTime(parsed))
        return false;
    time = parsed;
    return true;
}

void FillCaseInfoFromDevice(CASE_INFO& info, const tgDEVICECASEINFO& record, const std::string& identity)
{
    info.CaseBeDelete = 0;
    info.CaseID = record.LocalCaseID;
    info.CaseHistoryID = record.szCaseID;
    info.CaseName = record.szName;
    info.CaseSex = SexCodeFromText(record.Sex);
    info.CaseHeight = record.iHeight;
    info.CaseWeight = record.iWeight;
    // On unreadable text the parser leaves its target alone, so CheckTime keeps the value `info`
    // came with.
    ParseIsoDateTime(record.szDateTime, info.CheckTime);
    info.CaseAge = record.iAge;
    int age = std::atoi(record.iAge.c_str());
    if (record.iAge.empty() || age <= 0) {
        info.CaseBirthday = SYSTEMTIME {kNoBirthdayYear, 1, 0, 1, 1, 1, 1, 0};
    } else {
        info.CaseBirthday = info.CheckTime;
        // The birthday is estimated as the recording date moved back by the age, with year 1 as
        // the lower limit. A recording of 2024-02-29 at age 59 lands in 1965, which has no 29
        // February, so the day becomes 28.
        info.CaseBirthday.wYear = static_cast<uint16_t>(std::max(1, info.CheckTime.wYear - age));
        info.CaseBirthday.wMilliseconds = 0;
        if (info.CaseBirthday.wMonth == 2 && info.CaseBirthday.wDay == 29 && !IsLeapYear(info.CaseBirthday.wYear))
            info.CaseBirthday.wDay = 28;
    }
    info.CaseBedID = record.BedID;
    info.CaseDoorID = record.RoomID;
    info.CaseInHospitalID = record.InHospitalID;
    info.Office = record.szSection;
    info.CaseIDCard.clear();
    info.CaseInsureID.clear();
    info.CasePace.clear();
    info.HospitalName.clear();
    info.PhysicianName.clear();
    info.SampleFasion = record.samplestyle == "3" ? "30" : record.samplestyle == "4" ? "11" : "10";
    // Custom5 and Custom6 together identify the cart case; FindLocalCases searches by this pair,
    // so both must be stored unchanged.
    info.Custom5 = identity;
    info.Custom6 = record.szID;
    info.Custom7 = record.szMonita;
    info.Custom1 = record.Custom1;
    info.Custom2 = record.Custom2;
    info.Custom3 = record.Custom3;
    info.Custom8 = record.szOperator;
    info.CaseRemark = record.szDiagnose;
}

// The side files come first, so a failed write leaves the table untouched. They go into the folder
// passed in, which has to be the temporary one for the later commit to carry them along.
bool RegisterDownloadedCase(CADODatabase& db, const std::string& programDir, const std::string& caseFolder,
                            tgDEVICECASEINFO& record, const std::string& identity, const std::string& catalogue,
                            CASE_INFO* registered)
{
    if (!IsCaseIdForm(record.LocalCaseID))
        return false;
    CASE_INFO info;
    FillCaseInfoFromDevice(info, record, identity);
    if (!catalogue.empty())
        ExpandStatementCodes(catalogue, info.CaseRemark);
    if (!WriteSideFile(caseFolder + "/Minnesota12.kdx", info.CaseAddress))
        return false;
    if (!info.CaseRemark.empty() && !WriteSideFile(caseFolder + "/remark.kdx", info.CaseRemark))
        return false;
    CADORecordset rs(db);
    if (!rs.OpenTable("CaseManage", "WHERE CaseID = ?", {info.CaseID}))
        return false;
    bool exists = !rs.IsEOF();
    // A known case whose row exists is edited. A missing row is added whatever the state says, so
    // a known case whose row has vanished gets a new one.
    if (record.LocalState != 0 && exists) {
        if (!rs.Edit())
            return false;
    } else if (!exists) {
        if (!rs.AddNew())
            return false;
    } else {
        return false; // a free number's row appeared meanwhile
    }
    std::string signPath;
    if (!WriteCaseRecord(rs, info, programDir, signPath) || !rs.Update())
        return false;
    // The copy is handed out only after Update has succeeded, so on failure the caller's object is
    // unchanged.
    if (registered)
        *registered = info;
    return true;
}

bool FindLocalCases(CADODatabase& db, const std::vector<tgDEVICECASEINFO>& listed, const std::string& identity,
                    std::vector<tgDEVICECASEINFO>& matches)
{
    matches.clear();
    // An empty list would leave the parentheses in the SQL below empty, so it is answered here as
    // a search without matches.
    if (listed.empty())
        return true;
    std::string sql = "SELECT CaseID, Custom6, CaseBeDelete FROM CaseManage WHERE CaseBeDelete = 0 AND ";
    std::vector<CADOParameter> params;
    // SQL's "=" does not match NULL, so rows without an identity need their own condition and take
    // no parameter for it.
    if (identity.empty()) {
        sql += "Custom5 IS NULL AND (";
    } else {
        sql += "Custom5 = ? AND (";
        params.emplace_back(identity);
    }
    // Two keys give "(Custom6 = ? OR Custom6 = ?)". The parameters must follow the order of the
    // question marks: the identity first, if present, then the keys.
    for (size_t i = 0; i < listed.size(); ++i) {
        sql += i ? " OR Custom6 = ?" : "Custom6 = ?";
        params.emplace_back(listed[i].szID);
    }
    sql += ") ORDER BY CaseID";
    CADORecordset rs(db);
    if (!rs.Open(sql, params))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        tgDEVICECASEINFO match;
        int deleted = 0;
        rs.GetFieldValue("Custom6", match.szID);
        rs.GetFieldValue("CaseID", match.LocalCaseID);
        rs.GetFieldValue("CaseBeDelete", deleted);
        // A row whose ID lacks the case-ID form cannot name a folder and is left out.
        if (!IsCaseIdForm(match.LocalCaseID))
            continue;
        match.LocalState = match.szID.empty() ? 0 : deleted == 1 ? 1 : 2;
        matches.push_back(match);
    }
    return true;
}

std::string PrepareCaseFolder(const std::string& archiveDir, const std::string& caseId)
{
    // The form is checked before a path is built from the ID, because the next steps delete that
    // path with all its contents.
    if (!IsCaseIdForm(caseId))
        return {};
    const std::string temporary = TemporaryOf(archiveDir, caseId);
    std::error_code ec;
    // Leftovers of an interrupted download would otherwise mix with the new files. The error code
    // overload reports a failure without throwing.
    fs::remove_all(temporary, ec);
    if (!MakeDirectoryPath(temporary))
        return {};
    return temporary;
}

bool CommitCaseFolder(const std::string& archiveDir, const std::string& caseId)
{
    const std::string folder = FolderOf(archiveDir, caseId);
    const std::string temporary = TemporaryOf(archiveDir, caseId);
    const std::string old = archiveDir + "/." + caseId + ".old";
    std::error_code ec;
    // A leftover from an earlier swap must not occupy the name the current folder may be moved to.
    fs::remove_all(old, ec);
    // A case downloaded again: its readers finish with the folder they hold,
    // and the next one finds the new folder whole.
    const bool placed = PutCaseFolderInPlace(temporary, folder, old, kReplacedByDownload);
    if (!placed)
        WriteLog("Download: the case folder " + folder + " cannot be replaced: " + std::strerror(errno));
    // Cleanup runs after success and failure alike. After a failed swap the received data is gone,
    // and a retry has to receive the case again.
    fs::remove_all(temporary, ec);
    fs::remove_all(old, ec);
    return placed;
}

// Removes only the temporary folder, so the stored folder of a case being downloaded again is
// unaffected.
void DiscardCaseFolder(const std::string& archiveDir, const std::string& caseId)
{
    if (!IsCaseIdForm(caseId))
        return;
    std::error_code ec;
    fs::remove_all(TemporaryOf(archiveDir, caseId), ec);
}
