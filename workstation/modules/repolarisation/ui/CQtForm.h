#pragma once

// The QT-dispersion module's form: gain and speed, the lead-name column,
// the wave pane with the marks of the five measured beats, the colour map
// and the ten results, Diagnose (the conclusion from the term tree) and the
// ruler, beside the common commands (conclusion, Preview, Print, print
// style, Send, Close). The conclusion is the case's QT.diag.

#include "workstation/modules/common/ui/CModuleFormView.h"

class CQTColorView;
class CQTDoc;
class CQTWaveView;
class CModuleLeadColumn;
class wxButton;
class wxChoice;
class wxListCtrl;

class CQtForm : public CModuleFormView {
public:
    enum : int {
        kIdRuler = 1276,
        kIdSpeed = 1277,
        kIdGain = 1278,
        kIdDiagnose = 1279,
        kIdResults = 1273,
    };

    CQtForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, CQTDoc& doc);

    // Shows the document's data. On the first load the conclusion is read
    // from QT.diag; after a re-analysis the typed one stays.
    void ShowCase(bool firstLoad);
    // Writes qt.kdx, qrs.kdx and QT.diag (what the conclusion box holds) as
    // one set (CQtCaseData::Save). Results: true when written; false (why
    // says why) otherwise.
    bool SaveCase(std::string& why);
    // The ten results again (the five beats or a mark changed).
    void ShowResults();

    void OnRuler();
    void OnDiagnose();
    void SetGainIndex(int index);
    void SetSpeedIndex(int index);

    CQTWaveView* Wave() const { return m_wave; }
    CQTColorView* ColourMap() const { return m_map; }
    CModuleLeadColumn* Labels() const { return m_labels; }
    wxListCtrl* Results() const { return m_results; }

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;
    bool ConclusionFits(const ModuleReportJob& job) const override;

private:
    void OnCharHook(wxKeyEvent& event);

    CQTDoc& m_doc;
    CQTWaveView* m_wave = nullptr;
    CQTColorView* m_map = nullptr;
    CModuleLeadColumn* m_labels = nullptr;
    wxListCtrl* m_results = nullptr;
    wxChoice* m_gain = nullptr;
    wxChoice* m_speed = nullptr;
    wxButton* m_ruler = nullptr;
};
