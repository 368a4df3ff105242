#pragma once

// The QT-dispersion module's document: the QT data of the open case (the
// marks of every beat, the five measured beats, their result and tables),
// loaded when the view loads its data and saved by the view on close.

#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/repolarisation/QtCaseData.h"

#include <memory>
#include <string>

class CQTDoc : public CModuleDoc {
public:
    CQTDoc() = default;

    // Reads the case again (opening, and after a re-analysis), all of it
    // from one state of the folder: the QT data, the conclusion and the
    // files the waves and the colour map read afterwards. Results: false
    // when the case has no summary to measure from.
    bool LoadCase();
    // Null before LoadCase.
    CQtCaseData* Data() const { return m_data.get(); }
    const CasePaths& Paths() const { return m_paths; }
    // The files the window reads after LoadCase (never null).
    std::shared_ptr<const CCaseFileSet> Files() const { return m_files; }
    // The conclusion (QT.diag) as LoadCase found it.
    const std::string& Conclusion() const { return m_conclusion; }
    std::string CaseFolder() const;

private:
    CasePaths m_paths;
    std::unique_ptr<CQtCaseData> m_data;
    std::shared_ptr<const CCaseFileSet> m_files = std::make_shared<CCaseFileSet>();
    std::string m_conclusion;

    wxDECLARE_DYNAMIC_CLASS(CQTDoc);
};
