/*
 * Sends the default reporter's lines to the program log and holds its shared instance.
 */
#include "workstation/analysis/CAnalysisReporter.h"

#include "workstation/core/ProgramLog.h"

void CAnalysisReporter::Log(const std::string& text)
{
    WriteLog(text);
}

CAnalysisReporter& NullAnalysisReporter()
{
    static CAnalysisReporter reporter;
    return reporter;
}
