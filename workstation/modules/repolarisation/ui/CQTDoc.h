#pragma once

// The QT-dispersion module's document: the QT data of the open case (the
// marks of every beat, the five measured beats, their result and tables),
// loaded when the view loads its data and saved by the view on close.

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/repolarisation/QtCaseData.h"

#include <memory>

class CQTDoc : public CModuleDoc {
public:
    CQTDoc() = default;

    // Reads the case again (opening, and after a re-analysis). Results:
    // false when the case has no summary to measure from.
    bool LoadCase();
    // Null before LoadCase.
    CQtCaseData* Data() const { return m_data.get(); }
    const CasePaths& Paths() const { return m_paths; }
    std::string CaseFolder() const;

private:
    CasePaths m_paths;
    std::unique_ptr<CQtCaseData> m_data;

    wxDECLARE_DYNAMIC_CLASS(CQTDoc);
};
