#pragma once

// The tab control of the step-through views: inside such a view the Left
// and Right arrows step the view back and forth (the view gets the letter
// P or N, as a key of its own) and Up and Down switch the tabs. Under any
// other parent it is a plain tab control.
// CPropertyPagePro is a page that carries its tab caption, chosen at run
// time from the language texts.

#include <wx/notebook.h>
#include <wx/panel.h>

#include <string>

// Implemented by a view whose tab control steps it with the arrows.
class CStepKeyTarget {
public:
    virtual ~CStepKeyTarget() = default;
    // key: 'P' (back) or 'N' (forward); repeat: the key's repeat count.
    virtual void OnStepKey(int key, int repeat) = 0;
};

class CMyTabCtrl : public wxNotebook {
public:
    CMyTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0);

    // The key-down remapping. Results: true when the key was taken.
    bool RemapKey(int keyCode, int repeat);
};

class CPropertyPagePro : public wxPanel {
public:
    static constexpr int kCaseInfoTemplate = 137;

    CPropertyPagePro(wxWindow* parent, int templateId, const std::string& caption);
    explicit CPropertyPagePro(wxWindow* parent);

    int GetTemplateId() const { return m_templateId; }
    bool HasOwnTitle() const { return m_ownTitle; }
    // Adds the page to a notebook under its caption.
    bool AddTo(wxNotebook* notebook, bool select = false);

    std::string m_strCaption;

private:
    int m_templateId;
    bool m_ownTitle;
};
