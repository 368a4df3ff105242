/*
 * Runs import passes on one thread and waits between them on a condition variable that Stop can
 * cut short. The threads share the settings and the stop flag, which is also handed to the running
 * pass; m_mutex guards the settings and ties the flag to the wait. The text functions at the end
 * fill placeholders and share no state with the worker.
 */
#include "workstation/interchange/AutoImportWorker.h"

#include <algorithm>

CAutoImportWorker::CAutoImportWorker(std::string programDir, ImportSettings settings, CCaseImporter::StatusFn status,
                                     PassDoneFn passDone, CSetAsideLog* logged)
    : m_programDir(std::move(programDir)), m_settings(std::move(settings)), m_status(std::move(status)),
      m_passDone(std::move(passDone)), m_logged(logged ? logged : &m_ownLog)
{}

CAutoImportWorker::~CAutoImportWorker()
{
    Stop();
}

void CAutoImportWorker::Start(std::chrono::milliseconds interval)
{
    // Assigning to a std::thread that is still joinable ends the program, so a former thread is
    // joined first.
    Stop();
    m_stop = false;
    m_thread = std::thread([this, interval] { Run(interval); });
}

void CAutoImportWorker::Stop()
{
    {
        // Under the lock the flag cannot change between the worker's test of it and its wait,
        // which would lose the wake-up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CAutoImportWorker::IsRunning() const
{
    return m_thread.joinable() && !m_stop;
}

void CAutoImportWorker::SetSettings(const ImportSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
}

void CAutoImportWorker::Run(std::chrono::milliseconds interval)
{
    while (!m_stop) {
        ImportSettings settings;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The pass works on a copy, so SetSettings need not wait for a long pass to end.
            settings = m_settings;
        }
        CCaseImporter importer(m_programDir, settings);
        const ImportPassResult result = importer.RunPass(m_status, &m_stop, m_logged);
        if (m_passDone)
            m_passDone(result);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait_for(lock, interval, [this] { return m_stop.load(); });
    }
}

std::string FillImportText(const std::string& text,
                           std::initializer_list<std::pair<std::string_view, std::string>> values)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto placeholder = [&](std::string_view name) {
            return text[i] == '{' && text.compare(i + 1, name.size(), name) == 0 &&
                   text.compare(i + 1 + name.size(), 1, "}") == 0;
        };
        const auto found =
            std::find_if(values.begin(), values.end(), [&](const auto& v) { return placeholder(v.first); });
        if (found == values.end()) {
            out += text[i++];
            continue;
        }
        out += found->second;
        // The 2 stands for the braces: "{count}" advances 5 + 2 = 7 characters.
        i += found->first.size() + 2;
    }
    return out;
}

std::string FormatImportProgress(const std::string& text, int count, int index)
{
    return FillImportText(text, {{"count", std::to_string(count)}, {"index", std::to_string(index)}});
}
