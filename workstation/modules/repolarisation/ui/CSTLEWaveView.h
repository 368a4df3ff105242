#pragma once

// The ST-level module's trend pane, on black: at the right one band per
// shown lead with a bar per beat (its ST level as the analysis keeps it,
// blue from +100 uV, red below -100 uV, green between), one pixel column a
// beat, one page of beats at a time; at the left four boxes each showing
// one lead of the cursor beat by its own wave points (with the baseline,
// J and ST points) and, when set, a compare beat; a low band leaves out the
// scale values it has no room for. It reads the case files on every paint
// and shows any message only after the paint, once per condition.

#include "workstation/core/ui/CDrawnTexts.h"
#include "workstation/modules/repolarisation/StLevels.h"

#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>

class CSTLEWaveView : public wxWindow, public CDrawnTexts {
public:
    static constexpr int kNoCompare = -2;
    enum : int { kIdSetCompare = 40085, kIdDeleteCompare = 40086, kIdFirstLead = 32806 };
    // Conditions the pane reports in a message.
    enum class Problem { None, NoBeatFile, NoBeatsOnPage };

    CSTLEWaveView(wxWindow* parent, wxWindowID id = wxID_ANY);

    // The case as the window read it: every page and box is of that
    // state; the beats are counted and the pages made for the pane's
    // width. The cursor goes to beat 0.
    void Load(std::shared_ptr<const CCaseReadState> state, int leads);
    // Lead bands: how many at once and the first shown.
    void SetLeadWindow(int leads, int visible, int first);
    void SetFirstLead(int first);

    int BeatCount() const { return m_beats; }
    int BeatsPerPage() const { return m_paging.beatsPerPage; }
    int PageCount() const { return m_paging.pages; }
    int CurrentPage() const { return m_page; }
    int GetCursorBeat() const { return m_cursor; }
    int CompareBeat() const { return m_compare; }
    int FirstLead() const { return m_firstLead; }
    int BoxLead(int box) const { return box >= 0 && box < 4 ? m_boxLeads[box] : -1; }
    int SelectedBox() const { return m_selectedBox; }

    // The commands of the pane (public for the form and tests).
    void ShowPage(int page);
    void SetCursorBeat(int beat);
    // Keys Home, End, N, P.
    void HandleKey(int code);
    void SetCompare(int beat);
    void DeleteCompare();
    // Lead `lead` into box `box`; refused (false) for a lead another box
    // shows or out of range.
    bool SetBoxLead(int box, int lead);
    // The whole picture on dc (the paint handler's buffer), for the
    // pane's client size.
    void Draw(wxDC& dc);
    // The trend's beat under x (client pixels) of the current page.
    int BeatAtX(int x) const;
    wxRect TrendArea() const;
    wxRect LeftArea() const;
    // The levels the last paint drew the trend of.
    const StLevelPage& ShownLevels() const { return m_shownLevels; }

    // The page count changed (tabs), the current page changed by a key (tab
    // selection), a condition to report (after the paint).
    std::function<void(int pages)> onPages;
    std::function<void(int page)> onPageShown;
    std::function<void(Problem problem)> onProblem;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void Paginate();
    void DrawScales(wxDC& dc, const wxRect& left, const wxRect& trend);
    void DrawTrend(wxDC& dc, const wxRect& trend);
    void DrawBox(wxDC& dc, const wxRect& box, int lead);
    wxRect BoxRect(int box) const;
    // Reports a condition once: again only after it cleared.
    void Report(Problem problem);

    // What Load read: paging and paint read this, never a re-analysis put
    // in place since.
    std::shared_ptr<const CCaseReadState> m_case;
    bool m_hasBeatFile = false;
    int m_leads = 12;
    int m_visible = 6;
    int m_firstLead = 0;
    int m_beats = 0;
    StTrendPaging m_paging;
    int m_page = 0;
    int m_cursor = 0;
    int m_compare = kNoCompare;
    int m_boxLeads[4] = {0, 1, 2, 3};
    int m_selectedBox = 0;
    int m_contextBox = -1;
    wxPoint m_contextPoint;
    std::vector<int> m_bandCentres;
    StLevelPage m_shownLevels;
    Problem m_reported = Problem::None;
};
