#include "workstation/analysis/CAnalysisReporter.h"

CAnalysisReporter& NullAnalysisReporter()
{
    static CAnalysisReporter reporter;
    return reporter;
}
