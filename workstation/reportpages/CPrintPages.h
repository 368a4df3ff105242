#pragma once

// The pages of the renderer (CPrint.h): what reads the case's files to draw
// them. The pages are made for the report device in CPrint.cpp; other code
// includes CPrint.h.

#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/reportpages/CPrint.h"

#include "workstation/reportpages/CPrintFrame.inl"
#include "workstation/reportpages/CPrintHeader.inl"
#include "workstation/reportpages/CPrintBlocks.inl"
#include "workstation/reportpages/CPrintAnnotations.inl"
#include "workstation/reportpages/CPrintEcgPage.inl"
#include "workstation/reportpages/CPrintReports.inl"
#include "workstation/reportpages/CPrintBoxes.inl"
#include "workstation/reportpages/CPrintTvcg.inl"
// Pages of the FCG module.
#include "workstation/reportpages/CPrintFcg.inl"
// End of the FCG module's pages.
// Pages of the HFECG module.
#include "workstation/reportpages/CPrintHfcg.inl"
// End of the HFECG module's pages.
// Pages of the HRV module.
#include "workstation/reportpages/CPrintHrv.inl"
// End of the HRV module's pages.
// Pages of the HRT module.
#include "workstation/reportpages/CPrintHrt.inl"
// End of the HRT module's pages.
// Pages of the QT dispersion module.
#include "workstation/reportpages/CPrintQtd.inl"
// End of the QT dispersion module's pages.
// Pages of the ST level module.
#include "workstation/reportpages/CPrintStle.inl"
// End of the ST level module's pages.
// Pages of the pacemaker ECG module.
// End of the pacemaker ECG module's pages.
// Pages of the VCG module.
#include "workstation/reportpages/CPrintVcg.inl"
// End of the VCG module's pages.
// Pages of the TVCG module.
// End of the TVCG module's pages.
// Pages of the SAECG module.
#include "workstation/reportpages/CPrintSaecg.inl"
// End of the SAECG module's pages.
