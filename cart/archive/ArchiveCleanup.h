// Removal of cases whose recording is too short to be a case.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct sqlite3;

// The smallest sample file of a real case: 48000 bytes.
inline constexpr long long kMinCaseSampleBytes = 48000;

// Removes every case of the patients table whose sample file (".ecg", or
// ".recg" when there is no ".ecg") is missing or shorter than
// kMinCaseSampleBytes: first the rows, in one transaction, then the files
// through deleteCaseFiles. A case identity that is not a bare name is left
// alone. usbArchive picks the USB archive's folder, else the internal one.
// Results: the number of cases removed; -1 when the database failed (no row
// and no file removed).
int CheckPatientsNotNormalsec(sqlite3* db, bool usbArchive,
                              const std::function<void(const char* caseId)>& deleteCaseFiles);

// Runs one statement, logging SQLite's message when it fails. Results: true
// when it ran.
bool ExecPatientsSql(sqlite3* db, const char* sql);

// Deletes the rows of the given case identities in one transaction; on a
// failure none is deleted. Results: true when done.
bool DeletePatientRows(sqlite3* db, const std::vector<std::string>& caseIds);
