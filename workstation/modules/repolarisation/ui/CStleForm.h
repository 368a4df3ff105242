#pragma once

// The ST-level module's form: the case's sample information, the page
// tabs of the trend, the trend pane with a lead scroll bar when the case
// has more than six leads, beside the common commands (conclusion,
// Preview, Print, print style, Close). The conclusion and the cursor beat
// are kept in stle.kdx.

#include "workstation/modules/common/ui/CModuleFormView.h"

class CSTLEWaveView;
class wxNotebook;
class wxScrollBar;
class wxTextCtrl;

class CStleForm : public CModuleFormView {
public:
    static constexpr int kVisibleLeads = 6;
    enum : int { kIdTabs = 1346, kIdLeadScroll = 2307 };

    CStleForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount);
    ~CStleForm() override;

    // Reads the case. On the first load the conclusion comes from
    // stle.kdx; after a re-analysis the typed one stays.
    void ShowCase(bool firstLoad);
    // Writes stle.kdx: the cursor beat and the conclusion, onto the case as
    // the form read it (SaveStleResult); a case changed since is told.
    // Results: true when written; false (why says why) otherwise.
    bool SaveResult(std::string& why);

    // Lead scrolling as the scroll bar's requests do (wxEVT_SCROLL_*).
    void ScrollLeads(wxEventType request, int thumb = 0);
    // The tab text of page `page` (from 0).
    static wxString PageTabText(int page);

    CSTLEWaveView* Trend() const { return m_trend; }
    wxNotebook* Tabs() const { return m_tabs; }
    wxScrollBar* LeadScroll() const { return m_leadScroll; }
    // The read-outs, in the order start time, length, frequency, lead
    // mode, total beats, average heart rate, filter.
    wxTextCtrl* ReadOut(int i) const { return i >= 0 && i < 7 ? m_readOuts[i] : nullptr; }

    // What a test answers instead of a message box (null: the box).
    std::function<void(const wxString& text)> onMessage;

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;
    bool ConclusionFits(const ModuleReportJob& job) const override;

private:
    void SetPageTabs(int pages);
    void ShowSampleInfo();

    CSTLEWaveView* m_trend = nullptr;
    wxNotebook* m_tabs = nullptr;
    wxScrollBar* m_leadScroll = nullptr;
    wxTextCtrl* m_readOuts[7] = {};
    bool m_settingTabs = false;
};
