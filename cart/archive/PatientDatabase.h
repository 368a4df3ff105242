// The cart's patient table: one row of "patients" per stored case in
// "patients.db" of the current archive folder (the internal flash, or the
// USB disk when storagedevice is 1), and the case files beside it, named
// after the case identity.
//
// Rules:
// 1. Every value reaches SQL as a bound parameter, never spliced into the
//    statement text.
// 2. A case identity names files only when it is a bare name; any other is
//    left alone, so no row can make the archive delete outside its folder.
// 3. The connection of the current storage device is the only one open; the
//    calls may come from several threads and are serialised here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

// One row of the table (field order as the cart keeps it in memory).
struct PatientInfo {
    char szID[15];
    char szCaseID[17];
    char szName[19];
    char szDateTime[20];
    uint8_t iSex;
    uint8_t iAge;
    uint8_t iRace;
    uint8_t iSys;
    uint8_t iDia;
    uint8_t iHeight;
    uint16_t iWeight;
    int32_t iNum;
    uint8_t iPace;
    int32_t iFilter;
    int32_t iInvalid;
};

// The case being recorded, reviewed or edited.
extern PatientInfo g_Patient;

// The archive folder that prefixes case file names, with its trailing '/'.
std::string GetArchiveDir();
// The database file of the current storage device.
std::string PatientsDatabasePath();

// Opens (creating when missing) the database of the current storage
// device, closing any other. A file that fails SQLite's structure check is
// renamed "patients.db.damaged-<date>-<time>" beside it (the case files
// stay) and a new, empty table is started. Results: 0; -1 when it cannot
// be opened.
int OpenDatabase();
// The name a damaged database was kept under since the last call (empty:
// none); the screen tells the user once.
std::string TakeDamagedDatabaseNotice();
// Closes the open database.
void CloseDatabase();
// Closes the USB archive's database when it is the open one (the disk is
// about to go away).
void CloseUsbDatabase();
// The open connection; null when none.
sqlite3* CurrentPatientsDatabase();

// Results: the number of rows; -1 on error.
int GetPatientCount();
// Removes the rows whose recording file is missing or empty, with their
// files.
void CheckPatients();
// Sets the record's iNum to one more than the largest stored, 1 when none.
// Results: 0.
int GetNextPatientNum(PatientInfo* patient);
// Inserts the record with the filter code of the current settings.
// Results: 1; 0 on error (also for an identity already stored).
int SaveNewPatientInfo(const PatientInfo* patient);
// Rewrites the row of the record's szID (all but szDateTime and iFilter).
// Results: 1; 0 on error.
int UpdatePatientInfo(const PatientInfo* patient);
// Results: the record of szID; null when no single row matches.
std::unique_ptr<PatientInfo> GetPatientByID(const char* szID);
// Copies the identity of the newest case into buffer (size bytes).
// Results: 1; 0 when the table is empty or cannot be read.
int GetLastPatientID(char* buffer, size_t size);
// Deletes a case's files from the current archive folder.
void DeleteCaseFiles(const char* szID);
// Deletes the n oldest cases (smallest iNum) with their files.
void DeleteLastPatients(int n);

// Deletes the row of szID (its files stay; see DeleteCaseFiles).
// Results: 1; 0 on error.
int DeletePatientInfo(const char* szID);
// Deletes every row, their files and any other case file of the folder.
// Results: 1; 0 when the table could not be emptied.
int DeleteAllPatients();
// Removes the case files (identity of digits and a case file extension)
// of the current archive folder; anything else there stays.
void ClearArchiveFolder();
// Replaces the current device's database by an empty one; the old file
// goes only once the new one is complete. The connection is left closed
// (OpenDatabase reopens). Results: 0; -1 with the old file in place.
int RestoreDatabase();
// True for the name of a case file: digits, then one of the case file
// extensions (".ecg", ".recg", ".pace", ".lost", ".over", ".app", ...).
bool IsCaseFileName(const std::string& name);

// A search of the archive screen: the condition text with a placeholder per
// value, and the values (kinds: 0 text, 1 number) bound in that order.
struct PatientQuery {
    std::string where = "1";
    std::vector<std::string> texts;
    std::vector<int> kinds;
};
// The search for a condition record: szID's first byte non-zero joins
// the conditions with OR, else AND; szName and szCaseID match as
// substrings (blank-trimmed, "%", "_" and "\\" as themselves), every
// non-zero number exactly. No condition lists every case.
PatientQuery BuildPatientQuery(const PatientInfo* condition);
// The rows matching query (null: all), newest first; empty on error.
std::vector<PatientInfo> QueryPatients(const PatientQuery* query);

// Results: 1 when stat succeeds on path, else 0.
int StatFileExists(const char* path);
