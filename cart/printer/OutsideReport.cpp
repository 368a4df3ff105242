/*
 * Runs the outside interpretation program on a case and turns its output into a report for the
 * print pages. The paths, language and rate limits come from the cart's settings, the patient's
 * sex and age from the current print job, and only the case id from the caller. A failed run
 * returns early with its status and no statements.
 */
#include "cart/printer/OutsideReport.h"

#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/printer/PrintCaseHooks.h"

#include <cstring>
#include <memory>

OutsideProgramSettings CartOutsideProgram()
{
    OutsideProgramSettings settings;
    settings.archiveDir = PrintCaseDirectory();
    settings.programPath = CartProgramFile("Ganalyzefiles/grianlys");
    settings.statementLibrary = CartProgramFile("Ganalyzefiles/grianlys.src");
    settings.languageText = UiText(TextGroup::MainMenu, "English");
    settings.language = g_Settings.language;
    settings.bradycardia = g_Settings.analybrady;
    settings.tachycardia = g_Settings.analytachg;
    settings.log = [](const std::string& line) { CART_LOG("%s", line.c_str()); };
    return settings;
}

OutsideReport RunOutsideReport(const std::string& szID, int rerun)
{
    OutsideReport report;
    const PrintPatientFields who = PrintPatient();
    OutsidePatient patient;
    patient.caseId = szID;
    patient.sex = who.sex;
    patient.age = who.age;
    constexpr int kSlots = 26;
    auto statements = std::make_unique<OutsideStatement[]>(kSlots);
    // The slots are cleared first, so those the program leaves unused read as empty texts below.
    std::memset(statements.get(), 0, kSlots * sizeof(OutsideStatement));
    GrianMea mea {};
    auto beats = std::make_unique<int16_t[]>(kBeatWindowFrames * kLeadCount);
    EcgWaveMarks leadMarks[kLeadCount] {};
    EcgWaveMarks beatMarks {};
    report.status = ecgAnalyzeAllInOneGrian(patient, CartOutsideProgram(), statements.get(), kSlots, &mea, leadMarks,
                                            &beatMarks, beats.get(), rerun);
    if (report.status != kOutsideOk)
        return report;
    grianMatchMea(&mea, &report.global, report.leads);
    FillLeadResult(&mea, report.leads);
    // The program is given 26 slots, but only the first 16 reach the report.
    for (int k = 0; k < 16; ++k)
        report.statements.emplace_back(statements[k]);
    // Only empty texts at the end are dropped; one between two filled texts keeps its place. With
    // texts in slots 0 and 2, three entries remain.
    while (!report.statements.empty() && report.statements.back().empty())
        report.statements.pop_back();
    return report;
}
