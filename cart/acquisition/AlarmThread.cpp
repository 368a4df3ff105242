/*
 * Runs a worker thread that posts timed messages to the acquisition screen and sounds the board's
 * alarm tone, and formats the patient line. Start stores the options and callbacks and launches
 * Run, which alternates posts with Sleep calls. The mutex guards m_running, which Sleep and Post
 * both check, so Stop ends a wait early and holds back later posts.
 */
#include "cart/acquisition/AlarmThread.h"

#include "cart/base/CartLog.h"
#include "cart/base/InputCodes.h"
#include "cart/base/UiTextTable.h"

#include <chrono>
#include <cstdio>
#include <cstring>

bool HeartRateAlarms(int rate, int tachycardia, int bradycardia)
{
    // The limits themselves stay silent: with 100 and 60, rates 101 and 59 alarm but 100 and 60 do
    // not. The floor of 30 also silences the -100 that Run uses without a rate source.
    return rate >= 30 && (rate > tachycardia || rate < bradycardia);
}

namespace {

// A translated label may carry a blank ("Name____") that its value fills.
void AppendField(std::string& line, const char* indent, const char* key, const std::string& value)
{
    std::string piece = indent;
    const size_t labelAt = piece.size();
    piece += UiText(TextGroup::Patient, key);
    piece += ':';
    // The value replaces the last underscore and what follows it: "Name____:" is cut to "Name___".
    // Comparing with labelAt ignores underscores in the indent.
    const size_t blank = piece.rfind('_');
    if (blank != std::string::npos && blank >= labelAt)
        piece.resize(blank);
    line += piece;
    line += value;
}

} // namespace

std::string BuildPatientLine(const std::tm& now, bool colon, const PatientInfo& patient)
{
    char clock[48];
    std::snprintf(clock, sizeof clock, colon ? "%d-%02d-%02d %02d:%02d  " : "%d-%02d-%02d %02d %02d  ",
                  now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);
    std::string line = clock;
    const auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    const std::string caseId = text(patient.szCaseID, sizeof patient.szCaseID);
    const std::string name = text(patient.szName, sizeof patient.szName);
    if (!caseId.empty())
        AppendField(line, "  ", "ID", caseId);
    if (!name.empty())
        AppendField(line, "    ", "Name", name);
    if (patient.iSex != 0)
        AppendField(line, "    ", "Sex", UiText(TextGroup::Patient, patient.iSex == 1 ? "Male" : "Female"));
    if (patient.iAge != 0)
        AppendField(line, "    ", "Age", std::to_string(patient.iAge));
    return line;
}

CAlarmThread::~CAlarmThread()
{
    Stop();
}

void CAlarmThread::Start(const AlarmOptions& options, PostFunction post, std::function<int()> heartRate)
{
    // A running thread is joined first, because the members below are written without the lock.
    Stop();
    m_options = options;
    m_post = std::move(post);
    m_heartRate = std::move(heartRate);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = true;
    }
    m_thread = std::thread([this] { Run(); });
}

void CAlarmThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = false;
    }
    // The flag changed under the lock, so a sleeper cannot miss this wake between its check and
    // its wait. The join needs the lock released, or Sleep could not return.
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CAlarmThread::SetReviewOpen(bool open)
{
    m_reviewOpen = open;
}

bool CAlarmThread::Sleep(int units)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(int64_t(units) * m_options.unitMs),
                            [this] { return !m_running; });
}

void CAlarmThread::Post(unsigned message, uintptr_t wParam)
{
    // Nothing reaches a screen that is being torn down.
    std::lock_guard<std::mutex> lock(m_lock);
    // The callback runs with the lock held, so it must not call Start or Stop, which take the same
    // mutex.
    if (m_running && m_post)
        m_post(message, wParam, 0);
}

void CAlarmThread::Run()
{
    CART_LOG("AlarmThread\n");
    int colon = 0;
    for (;;) {
        if (m_options.patientLine && !m_reviewOpen.load()) {
            Post(MSG_GATHER_PATIENTLINE, uintptr_t(colon));
            colon ^= 1;
        }
        if (!Sleep(5))
            return;
        if (m_reviewOpen.load()) {
            while (m_reviewOpen.load()) {
                if (!Sleep(10))
                    return;
            }
            continue;
        }
        const int rate = m_heartRate ? m_heartRate() : -100;
        if (!m_options.heartSound && m_options.boardCommand &&
            HeartRateAlarms(rate, m_options.tachycardia, m_options.bradycardia)) {
            for (int i = 0; i < 3; ++i) {
                m_options.boardCommand(kBoardAlarmOn);
                // A stop cuts the tones short but still reaches the alarm-off command; the Sleep
                // that ends the turn then ends the thread.
                if (!Sleep(8))
                    break;
            }
            m_options.boardCommand(kBoardAlarmOff);
        }
        if (!m_options.demo)
            Post(MSG_GATHER_LEADOFFSECOND, 0);
        if (!Sleep(5))
            return;
    }
}
