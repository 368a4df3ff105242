#pragma once
// The four panels across the top of the acquisition window: time and lamp,
// heart-rate band, heart-rate dot plot and alarms. Each keeps its state and
// draws it in its paint handler only; the setters change state and ask for
// a repaint.

#include "workstation/acquisition/AcquisitionRules.h"

#include <wx/timer.h>
#include <wx/window.h>

#include <string>

class wxDC;

// Black face inside a raised and a sunken edge. Results: the inner rectangle.
wxRect DrawPanelFrame(wxDC& dc, const wxRect& client);

class CSmptimeInfo : public wxWindow {
public:
    explicit CSmptimeInfo(wxWindow* parent);
    void SetText(const std::string& text);
    void SetClock(int hour, int minute, int second);
    // Shows the flash frame of the mode; 100 ms later the idle frame.
    void SetLamp(int mode);
    int LampFrame() const { return m_lampFrame; }
    const std::string& Text() const { return m_text; }

private:
    void OnPaint(wxPaintEvent& event);
    wxTimer m_timer;
    int m_lampFrame = 0;
    int m_lampMode = 0;
    int m_glyphs[8] = {0, 0, 10, 0, 0, 10, 0, 0};
    std::string m_text;
};

class CHRBandStatic : public wxWindow {
public:
    explicit CHRBandStatic(wxWindow* parent);
    void SetCaption(const std::string& text);
    void SetRateText(const std::string& text);
    void SetBeatText(const std::string& text);
    void SetElapsed(int64_t seconds);
    void SetHistory(const int history[20]);
    const std::string& RateText() const { return m_rate; }
    const std::string& BeatText() const { return m_beats; }

private:
    void OnPaint(wxPaintEvent& event);
    std::string m_caption, m_rate, m_beats;
    int m_glyphs[5] = {0, 0, 10, 0, 0};
    int m_history[20] = {};
};

class CHRDotStatic : public wxWindow {
public:
    explicit CHRDotStatic(wxWindow* parent);
    // With `clear` all counts go; else a rate of 1 .. 180 is counted.
    void AddPoint(int rate, bool clear);
    int Count(int rate) const { return rate >= 1 && rate <= 180 ? m_counts[rate - 1] : 0; }
    // The dots a paint draws for a rate (rates from 40 on are drawn).
    int DotsDrawn(int rate) const { return rate >= 40 && rate <= 180 ? m_counts[rate - 1] : 0; }

private:
    void OnPaint(wxPaintEvent& event);
    int m_counts[180] = {};
    int m_lastRate = 0;
};

class CSmpAlarmInfo : public wxWindow {
public:
    explicit CSmpAlarmInfo(wxWindow* parent);
    void SetCaption(const std::string& text);
    void SetSpeedText(const std::string& text);
    void SetGainText(const std::string& text);
    void SetStateText(int index, const std::string& text);
    // Builds and shows the alarm (kinds 0 lead-off, 1 overload, 3 link lost).
    void SetAlarm(int flags, bool iconOn, bool active, int kind);
    void ShowAlarmIcon(int flags, bool iconOn);
    const std::string& ShownAlarm() const { return m_alarm.text; }
    int AlarmCount() const { return m_alarm.count; }
    const std::string& ShownCaption() const { return m_shownCaption; }

    // What the alarm text reads (set by the window from the program).
    std::string model = "NORVANEM1";
    int leadStandard = 0;
    int wilsonLeadCode = 1;

private:
    void OnPaint(wxPaintEvent& event);
    std::string m_caption, m_shownCaption, m_speed, m_gain, m_state;
    int m_stateIndex = -1;
    ::AlarmText m_alarm;
    int m_flags = 0;
    int m_kind = 0;
    bool m_iconOn = false;
    bool m_active = false;
    int m_toggle = 0;
};
