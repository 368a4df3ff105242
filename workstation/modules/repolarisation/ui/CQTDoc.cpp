/*
 * Reads the conclusion and the QT data from one case state; without a state the conclusion is
 * empty.
 */
#include "workstation/modules/repolarisation/ui/CQTDoc.h"

#include "workstation/casestore/CaseReadState.h"
#include "workstation/modules/repolarisation/QtConclusion.h"

wxIMPLEMENT_DYNAMIC_CLASS(CQTDoc, CModuleDoc);

bool CQTDoc::LoadCase()
{
    m_conclusion = CaseState() != nullptr ? ReadQtConclusion(*CaseState()) : std::string();
    m_data = std::make_unique<CQtCaseData>(LeadCount(), CaseState());
    return m_data->Open();
}
