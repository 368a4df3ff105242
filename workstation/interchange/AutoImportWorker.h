#pragma once

// Automatic import: import passes on a worker thread, one file at a time,
// the next pass a fixed time after the previous one ended, so passes never
// overlap. Progress and pass results go to callbacks on the worker thread;
// a window hands them to its own thread (CallAfter) and never lets the
// worker touch it.

#include "workstation/interchange/CaseImport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <thread>

class CAutoImportWorker {
public:
    using PassDoneFn = std::function<void(const ImportPassResult&)>;

    // `logged` is the program's record of the files set aside that were
    // logged (it outlives the worker); without it the worker keeps its own.
    CAutoImportWorker(std::string programDir, ImportSettings settings, CCaseImporter::StatusFn status,
                      PassDoneFn passDone, CSetAsideLog* logged = nullptr);
    ~CAutoImportWorker();
    CAutoImportWorker(const CAutoImportWorker&) = delete;
    CAutoImportWorker& operator=(const CAutoImportWorker&) = delete;

    // Runs a pass at once, then one every `interval` after the last ended.
    void Start(std::chrono::milliseconds interval = std::chrono::seconds(10));
    // Ends the passes; a file being imported is finished first. Waits.
    void Stop();
    bool IsRunning() const;
    // Settings for the passes that begin after this call.
    void SetSettings(const ImportSettings& settings);

private:
    void Run(std::chrono::milliseconds interval);

    std::string m_programDir;
    ImportSettings m_settings;
    CCaseImporter::StatusFn m_status;
    PassDoneFn m_passDone;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop {false};
    CSetAsideLog m_ownLog;
    CSetAsideLog* m_logged; // the program's, or m_ownLog
    std::thread m_thread;
};

// A language text with our own placeholders filled: each "{name}" of the
// given names is replaced by its value, nothing else is interpreted (a '%'
// in the text stays a '%', a value is never read for placeholders).
std::string FillImportText(const std::string& text,
                           std::initializer_list<std::pair<std::string_view, std::string>> values);

// A progress text: "{count}" and "{index}" filled.
std::string FormatImportProgress(const std::string& text, int count, int index);
