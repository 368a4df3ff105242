// How the analysis engine reports to the user without touching a window.
// The calls mirror the main window's status-progress message (show or hide
// the bar, range, status text, position, step), the OK-only message box
// and the program log. The engine names texts by their language key; the
// window side looks them up. Every call may come from the analysing thread.
#pragma once

#include <string>

class CAnalysisReporter {
public:
    virtual ~CAnalysisReporter() = default;

    virtual void ShowProgressBar(bool /*show*/) {}
    virtual void SetProgressRange(int /*low*/, int /*high*/) {}
    // key empty: clear the status text; else the text of the key, formatted
    // with arg ("%s") when arg is not empty.
    virtual void SetStatusText(const std::string& /*key*/, const std::string& /*arg*/) {}
    virtual void SetProgressPos(int /*pos*/) {}
    virtual void SetProgressStep(int /*step*/) {}
    // A message box with an OK button showing the text of a language key.
    virtual void ShowMessage(const std::string& /*key*/) {}
    // One line for the program log (WriteLog unless overridden).
    virtual void Log(const std::string& text);
};

// The reporter used when a caller gives none: it shows nothing and writes
// its log lines to the program log.
CAnalysisReporter& NullAnalysisReporter();
