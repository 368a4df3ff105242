#pragma once

// The jobs that the wait dialog runs on its worker thread. They touch no
// window; the dialog only starts one and shows its result.

#include <functional>
#include <string>

enum WaitJobKind {
    kWaitJobPortSearch = 0, // find a cart's serial port for case download
    kWaitJobCaseIdPrefix = 1,
    kWaitJobMergeDatabase = 2,
};

// Result of a job that could not run (unknown kind, no thread).
inline constexpr int kWaitJobError = -1;

// Settings.ini section and key of the port tried first: the port search
// reads it and writes the port it found back under the same key.
inline constexpr const char* kComSection = "COM";
inline constexpr const char* kLastPortKey = "LastCom1";

// What the jobs call; supplied by the caller so that the dialog needs
// neither the case database nor the download library.
struct WaitJobServices {
    // Results: the number of a port on which a cart answers (the preferred
    // one tried first), 0 when none.
    std::function<int(int preferredPort)> findPort;
    // Results: true when done.
    std::function<bool(const std::string& oldPrefix, const std::string& newPrefix)> applyCaseIdPrefix;
    std::function<bool(const std::string& archiveFolder, const std::string& databaseFolder)> mergeDatabase;
};

// Runs one job.
// Results: kind 0 the port found, 0 when none; kinds 1 and 2: 1 when the job
// succeeded, 0 when it failed; kWaitJobError for another kind or a missing
// service.
int RunWaitJob(int kind, const std::string& firstText, const std::string& secondText,
               const std::string& settingsIniPath, const WaitJobServices& services);
