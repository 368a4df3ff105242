#pragma once

// The HFECG module's document: the case's hfe.kdx loaded once when the
// module opens (made when the case has none, recovered when stale, in the
// window's own copy of the case: opening writes nothing), held in memory
// while the module is open, and written back whole, conclusion
// included, when the form saves (closing, or before a re-analysis). Marks
// change only here; the views read them at every paint.

#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/spectral/HfeResult.h"

#include <memory>
#include <string>

class CHFECGDoc : public CModuleDoc {
public:
    CHFECGDoc() = default;

    // Refuses when the result cannot be loaded (for instance one made for
    // another lead count).
    bool OnNewDocument() override;

    // Every read of the case's state (the opening, each re-analysis) loads
    // hfe.kdx from it, a missing or stale one made first in the window's
    // copy. Results: false when the state cannot be read; Loaded() tells
    // whether the result could.
    bool OpenCaseState(std::string* why = nullptr) override;
    bool Loaded() const { return m_result->IsLoaded(); }

    // Empty (not loaded) when the document has no result. The windows share
    // it: they may outlive the document by a moment while they are taken
    // down, and a reload keeps the same object.
    CHfeResult& Result() { return *m_result; }
    const CHfeResult& Result() const { return *m_result; }
    const std::shared_ptr<CHfeResult>& SharedResult() const { return m_result; }

private:
    std::shared_ptr<CHfeResult> m_result = std::make_shared<CHfeResult>(0, std::shared_ptr<CCaseReadState>());

    wxDECLARE_DYNAMIC_CLASS(CHFECGDoc);
};
