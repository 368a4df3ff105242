// A reporter that remembers what the engine reported.
#pragma once

#include "workstation/analysis/CAnalysisReporter.h"

#include <mutex>
#include <string>
#include <vector>

class RecordingReporter : public CAnalysisReporter {
public:
    void ShowProgressBar(bool show) override { Add(show ? "show" : "hide"); }
    void SetProgressRange(int low, int high) override
    {
        Add("range " + std::to_string(low) + " " + std::to_string(high));
    }
    void SetStatusText(const std::string& key, const std::string& arg) override { Add("text " + key + " " + arg); }
    void SetProgressPos(int pos) override { Add("pos " + std::to_string(pos)); }
    void SetProgressStep(int step) override { Add("step " + std::to_string(step)); }
    void ShowMessage(const std::string& key) override { Add("message " + key); }
    void Log(const std::string& text) override { Add("log " + text); }

    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    bool Has(const std::string& prefix) const
    {
        for (const std::string& c : Calls())
            if (c.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

private:
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};
