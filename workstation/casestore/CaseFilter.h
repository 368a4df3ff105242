#pragma once

#include "platform/SystemTime.h"

#include <string>
#include <vector>

// Saved case filters: one ini file per filter in the CaseFilter folder
// (section CASEFILTER), and the file "Default" (section DEFAULT, key NAME)
// naming the default filter.
//
// Rules:
// 1. A filter name is a plain file name of 1 to 10 characters without the
//    characters a file name on any system cannot hold, and never "Default"
//    in any letter case (that name is the marker file).
// 2. A filter whose date check is on but whose dates are no valid dates
//    gets the caller's default dates.
// 3. Save and rename report what the file system did; a rename never
//    replaces another filter.

inline constexpr const char* kFilterFolder = "CaseFilter";
inline constexpr const char* kDefaultFilterFile = "Default";
inline constexpr int kFilterNameChars = 10;
inline constexpr size_t kFilterRemarkChars = 250;

struct CaseFilter {
    std::string name; // patient name
    int sex = -1;     // combo index, -1 none
    std::string snMin, snMax, office, doctor;
    std::string custom[4];
    std::string remark;
    bool checkAge = false;
    std::string ageMin = "40", ageMax = "50";
    bool checkTime = false;
    SYSTEMTIME timeMin, timeMax; // year, month, day
    int fasion = 3;              // 0 Wilson, 1 Frank, 2 both, 3 all
    std::string hisId;
};

enum class FilterNameCheck { Ok, Empty, Invalid, Exists };

// Checks a typed name (trimmed by the caller) for a new or renamed filter
// of `folder` (ending in '/'); `initialName` is the filter's own name, which
// it may keep.
FilterNameCheck CheckFilterName(const std::string& folder, const std::string& name, const std::string& initialName);

// Result: true when the name could name a filter file (rule 1).
bool IsFilterName(const std::string& name);

// The filters of the folder (file names except "Default"), sorted.
std::vector<std::string> ListCaseFilters(const std::string& folder);

// Reads a filter; a missing file or key gives the defaults, and dates that
// are not valid give `today` (rule 2). The remark is cut to 250 characters.
CaseFilter ReadCaseFilter(const std::string& folder, const std::string& name, const SYSTEMTIME& today);

// Writes the filter keys (ages and dates only while their checks are on,
// the earlier date as the minimum). Result: true when the file holds them;
// false for a name refused by rule 1 or a failed write.
bool WriteCaseFilter(const std::string& folder, const std::string& name, const CaseFilter& filter);

bool FilterExists(const std::string& folder, const std::string& name);

// Renames a saved filter, never over another file, and moves the default
// mark with it. Result: true when renamed.
bool RenameCaseFilter(const std::string& folder, const std::string& from, const std::string& to);

// Deletes a saved filter and the default mark when it names it.
bool DeleteCaseFilter(const std::string& folder, const std::string& name);

std::string ReadDefaultFilterName(const std::string& folder);
bool WriteDefaultFilterName(const std::string& folder, const std::string& name);
bool DeleteDefaultFilter(const std::string& folder);
