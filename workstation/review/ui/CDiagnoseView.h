#pragma once

// The diagnosis page of the review: the averaged beat with its wave points,
// the axis dial, the parameter list and the per-lead measurement table of
// the case model, and the term dialog that edits the interpretation.

#include <wx/panel.h>

#include <functional>

class CReviewModel;
class CEmbedView;
class CardicalElectricAxis;
class ClistCtrlEx;
class wxChoice;
class wxToggleButton;
class wxButton;
class wxListEvent;

class CDiagnoseView : public wxPanel {
public:
    CDiagnoseView(wxWindow* parent, CReviewModel& model);

    // Fills every control from the model (after the case opened).
    void LoadFromModel();
    // After a moved wave point: measurement, rules, lists and dial.
    void Remeasure();
    void OnSelectLead(int index); // 0 .. 17, or 18 for ALL
    void FillParamList();
    void FillMeasureList();
    int CurrentLead() const { return m_nCurLead; }
    CEmbedView* GetEmbedView() const { return m_embed; }
    ClistCtrlEx* GetParamList() const { return m_listParams; }

    // The interpretation text being edited (the advice pane's).
    std::function<wxString()> getAdviceText;
    std::function<void(const wxString&)> setAdviceText;
    std::function<void()> onRecordsChanged;

private:
    void OnDiagnose();
    void OnEndEdit(wxListEvent& event);

    CReviewModel& m_model;
    wxChoice* m_comboSpeed = nullptr;
    wxChoice* m_comboGain = nullptr;
    wxToggleButton* m_leadButtons[19] = {};
    CEmbedView* m_embed = nullptr;
    CardicalElectricAxis* m_axis = nullptr;
    ClistCtrlEx* m_listParams = nullptr;
    ClistCtrlEx* m_listMeasure = nullptr;
    wxButton* m_btnDiagnose = nullptr;
    int m_nGain = 3;
    int m_nSpeed = 1;
    int m_nCurLead = 10;
    bool m_bSingleLead = true;
    double m_axisAngles[2] = {};
};
