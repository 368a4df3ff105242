/*
 * Arrow keys pressed in the notebook go through RemapKey, which hands Left and Right to the parent
 * view and turns Up and Down into tab changes. CPropertyPagePro wraps a panel that picks its own
 * tab title when added.
 */
#include "workstation/controls/ui/CMyTabCtrl.h"

CMyTabCtrl::CMyTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxNotebook(parent, id, pos, size, style)
{
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Skipping passes a key that was not taken on to normal handling.
        if (!RemapKey(event.GetKeyCode(), 1))
            event.Skip();
    });
}

bool CMyTabCtrl::RemapKey(int keyCode, int repeat)
{
    // Only the direct parent is asked; with a panel in between, the arrows would not be remapped.
    auto* view = dynamic_cast<CStepKeyTarget*>(GetParent());
    if (!view)
        return false;
    switch (keyCode) {
    case WXK_LEFT:
        view->OnStepKey('P', repeat);
        return true;
    case WXK_RIGHT:
        view->OnStepKey('N', repeat);
        return true;
    case WXK_UP:
        AdvanceSelection(false);
        return true;
    case WXK_DOWN:
        AdvanceSelection(true);
        return true;
    default:
        return false;
    }
}

CPropertyPagePro::CPropertyPagePro(wxWindow* parent, int templateId, const std::string& caption)
    : wxPanel(parent, templateId), m_strCaption(caption), m_templateId(templateId), m_ownTitle(true)
{}

CPropertyPagePro::CPropertyPagePro(wxWindow* parent)
    : wxPanel(parent, kCaseInfoTemplate), m_templateId(kCaseInfoTemplate), m_ownTitle(false)
{}

bool CPropertyPagePro::AddTo(wxNotebook* notebook, bool select)
{
    const wxString title = m_ownTitle ? wxString::FromUTF8(m_strCaption) : GetLabel();
    return notebook->AddPage(this, title, select);
}
