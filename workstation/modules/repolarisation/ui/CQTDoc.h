#pragma once

// The QT-dispersion module's document: the QT data of the open case (the
// marks of every beat, the five measured beats, their result and tables),
// loaded when the view loads its data and saved by the view on close.

#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/repolarisation/QtCaseData.h"

#include <memory>
#include <string>

class CQTDoc : public CModuleDoc {
public:
    CQTDoc() = default;

    // Reads the case again (opening, and after a re-analysis), all of it
    // from the state the view's load read (CaseState()): the QT data and
    // the conclusion; the waves and the colour map read that state too.
    // Results: false when the case has no summary to measure from.
    bool LoadCase();
    // Null before LoadCase.
    CQtCaseData* Data() const { return m_data.get(); }
    // The conclusion (QT.diag) as LoadCase found it.
    const std::string& Conclusion() const { return m_conclusion; }

private:
    std::unique_ptr<CQtCaseData> m_data;
    std::string m_conclusion;

    wxDECLARE_DYNAMIC_CLASS(CQTDoc);
};
