/*
 * Instantiates the page renderer for CReportDC, with the SAECG page named separately because
 * instantiating a class leaves out its member templates.
 */
#include "workstation/reportpages/CPrintPages.h"

#include "workstation/modules/latepotential/CVlpAnalysis.h"

template class CPrint<CReportDC>;
template void CPrint<CReportDC>::DrawSaecgFilterPage<SaecgPageData>(CReportDC*, const ReportRect&,
                                                                    const SaecgPageData&);
