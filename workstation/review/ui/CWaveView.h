#pragma once

// The base wave view: the stored samples of one case as ECG strips on a
// millimetre grid with the detected beats marked above them, the ruler,
// the magnifier and beat editing. The 12-lead review's wave pane and the
// module wave panes derive from it.
//
// The view paints only in its paint handler, composing grid, waves and
// texts in back buffers that follow the window's size, and copies the
// result to the screen in one transfer. A drag holds the mouse capture and
// lets it go when the capture is lost. In a page of the main window the
// view takes the keyboard when the page opens, and the page's window that
// had it last gets it back when the page comes to the front, so the keys
// work without a click first.

#include "workstation/core/CaseDataReads.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/ui/CDrawnTexts.h"
#include "workstation/review/WaveStyle.h"
#include "workstation/review/WaveViewModel.h"

#include <wx/bitmap.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCaseReadState;
class wxDC;

class CWaveView : public wxWindow, public CDrawnTexts {
public:
    // Notifications to the owner: heart rate, selected beat, selection changed.
    enum Notify { kHeartRate = 2051, kBeatIndex = 2052, kSelectionChanged = 2053 };

    CWaveView(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~CWaveView() override;

    // The files of the case shown: the Wilson (more than 3 leads) or Frank
    // analysis copy and beat file of `paths`; the settings file of the wave
    // layout. They are read from one state of the case folder: `files` when
    // given (opened with the owner's other reads of the case), else opened
    // here; an analysis put in place later is shown once the view opens
    // them again (after a beat edit of its own).
    void Setup(const CasePaths& paths, int leadCount, const std::string& settingsIni, int leadSort,
               std::shared_ptr<const CCaseFileSet> files = nullptr);
    // The same for a module window, of the case as it read it
    // (casestore/CaseReadState.h): a beat edit goes in place onto that
    // state, and the view then shows the state with its edit.
    void Setup(std::shared_ptr<CCaseReadState> state, int leadCount, const std::string& settingsIni, int leadSort);
    // The files shown: those of Setup, or those opened after the view's own
    // beat edit.
    std::shared_ptr<const CCaseFileSet> Files() const { return m_files; }

    // Virtual operations of the derived views.
    virtual int SetLeadPosition(double fraction, int row, const wxColour& colour);
    virtual int SetLeadVisible(int row, int show);
    virtual void ArrangeLeads(int* shown, double* positions, int equalSpacing, int redraw);
    virtual wxRect GetWaveRect() const; // screen coordinates, below the label band
    // Height of the leads' area: the client area below the label band.
    virtual int WaveAreaHeight() const;
    virtual void ClearLeadHighlight();
    virtual void SelectAdjacentBeat(int forward);
    virtual int SelectBeat(int index, int align);
    virtual void NotifyFrame(int kind, int value);
    virtual void OnScrollPosChanged(int leadSort);
    virtual void SaveWaveStyle(const WaveStyle& style, int n);
    virtual void SetWaveStyle(const WaveStyle& style);
    virtual void LoadWaveStyle(int n);
    virtual WaveStyle GetWaveStyle() const { return m_waveStyle; }

    // Rule of the model: offsets past the end are refused.
    bool ScrollToPos(uint64_t offset);
    uint64_t GetStartOffset() const { return m_nStartOffset; }
    void SetSpeedIndex(int index);
    void SetGainIndex(int index);
    int GetSpeedIndex() const { return m_nSpeedIndex; }
    int GetGainIndex() const { return m_nGainIndex; }
    int GetShowFlags() const { return m_nShowFlags; }
    void SetShowFlags(int flags);
    void SetStandard12(int on) { m_bStandard12 = on; }
    void SetRulerLines(int on) { m_bRulerLines = on; }
    int GetRulerMode() const { return m_bRuler; }
    int GetEditMode() const { return m_bEdit; }
    int GetMagnifierMode() const { return m_bMagnifier; }
    void ToggleRuler();
    void ToggleEdit();
    void ToggleMagnifier();
    // A pixel below the label band as a share of the leads' area.
    double PixelToRatio(int y) const;
    int GetSelectedBeat() const { return m_nSelectedBeat; }
    // The records of the beat file shown.
    int GetBeatCount() const { return static_cast<int>(m_nBeatFileLength / kBeatRecordBytes); }
    int GetLeadCount() const { return m_nLeadCount; }
    const wave::BeatWindow& GetBeatWindow() const { return m_beatWindow; }
    const double* GetLeadPositions() const { return m_leadPos; }
    const int* GetLeadShown() const { return m_leadShow; }

    // The ruler's last measurement (for the owner's result box).
    std::function<void(const wave::RulerResult&)> onRuler;
    std::function<void(int kind, int value)> onNotify;
    std::function<void(int leadSort)> onScrollPosChanged;
    std::function<void(const wxPoint& screenPoint)> onMouseMove;
    // A refused beat insertion: the language key of its message.
    std::function<void(const char* key)> onRefusal;
    // Files a beat edit's refresh could not write.
    std::function<void(const std::vector<std::string>& files)> onSaveFailed;
    // After an accepted beat-edit key, once the summary is counted again.
    std::function<void()> onBeatsEdited;

    // Draws the whole picture on `dc` (the paint handler's back buffer).
    void DrawAll(wxDC& dc, const wxSize& size);
    // The boxes of the time axis's labels and the traces of the last
    // DrawAll (client pixels).
    const std::vector<wxRect>& TimeLabelRects() const { return m_timeLabelRects; }
    const std::vector<std::vector<wxPoint>>& DrawnTraces() const { return m_drawnTraces; }

    // The ruler measurement of a drag from `start` to `end` (client pixels).
    wave::RulerResult MeasureDrag(const wxPoint& start, const wxPoint& end) const;
    // Beat editing by key (U N V S L M R D O) at screen x. Results: true when
    // the beat file changed.
    bool EditBeatAt(char key, int x);

protected:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // The page (main-window tab) holding the view came to the front: the
    // window of the page that had the keyboard last takes it again, the
    // view when none did.
    void OnPageActivate(wxActivateEvent& event);
    void OnPageChildFocus(wxChildFocusEvent& event);
    void TakeKeyboard();

    void UpdateScrollRange(bool keepStart);
    // Scrolls to `position` (tenths of the client width), kept within the
    // scroll range.
    void ScrollToPosition(int position);
    void RebuildBuffers(const wxSize& size);
    void DrawGrid(wxDC& dc, const wxRect& rect, int zoom) const;
    void DrawWaves(wxDC& dc, const wxRect& rect);
    void DrawBeatLabels(wxDC& dc);
    void DrawTimeAxis(wxDC& dc, const wxRect& rect);
    int SampleY(const wave::SampleBlock& block, int column, int lead, int baseline, bool inverted) const;
    // Opens the case's files shown again, from the folder's state now.
    void ReloadFiles();

    std::string m_strSamplePath;
    std::string m_strBeatPath;
    std::string m_strPacePath;
    std::string m_strRawPath;
    std::string m_strLeadOffPath;
    std::string m_strOverloadPath;
    LeadOffLayout m_leadOffLayout = LeadOffLayout::Workstation;
    std::string m_settingsIni;
    std::shared_ptr<const CCaseFileSet> m_files;
    uint64_t m_nStartOffset = 0;
    uint64_t m_nSampleFileLength = 0;
    uint64_t m_nBeatFileLength = 0;
    int m_nShowFlags = 11;
    std::vector<std::vector<wxPoint>> m_drawnTraces;
    std::vector<wxRect> m_timeLabelRects;
    int m_nSpeedIndex = 1;
    int m_nGainIndex = 1;
    int m_nSelectedBeat = 0;
    wave::BeatWindow m_beatWindow;
    int m_bRuler = 0;
    int m_nRulerState = 0;
    int m_bRulerLines = 0;
    int m_bEdit = 0;
    int m_bSelect = 0;
    int m_bMagnifier = 0;
    wxRect m_rcMagnifier;
    int m_nMagnifierWidth = 400;
    int m_nMagnifierHeight = 200;
    int m_nMagnifierZoom = 2;
    int m_nLeadSort = 1;
    int m_leadShow[19] = {};
    double m_leadPos[18] = {};
    int m_bStandard12 = 0;
    wxPoint m_ptRulerStart {-100, -100};
    wxPoint m_ptMouse {30, 30};
    int m_rowMax[18] = {};
    int m_rowMin[18] = {};
    int m_nHighlightLead = -1;
    wxColour m_crHighlight;
    int m_nLeadCount = 12;
    WaveStyle m_waveStyle;
    wxRect m_rcRhythmSel[3];
    int m_nRhythmStrip = 0;
    int m_scrollMaximum = 0;
    int m_notifiedRate = -1;
    int m_notifiedBeat = -1;
    wxBitmap m_grid;                 // the millimetre grid of the current size
    wxBitmap m_composed;             // the picture before it goes to the screen
    wxWeakRef<wxWindow> m_pageFocus; // the page's window that had the keyboard last

private:
    CasePaths m_paths;
    std::shared_ptr<CCaseReadState> m_case; // a module window's, when it set up from one
};
