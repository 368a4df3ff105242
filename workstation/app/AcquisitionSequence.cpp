// The application's recording commands: New Patient and its outside input
// program, the sequence of recording parts, the measurement after it,
// Reanalyse and Import. The windows they open come from m_commandWindows.
#include "workstation/app/CQuillon2App.h"

#include "platform/ChildProcess.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/StartCommands.h"
#include "workstation/casestore/CaseFolderFiles.h"
#include "workstation/casestore/CaseInfoXml.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/NewCase.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/CLeadHlpDlg.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/docview.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <chrono>
#include <thread>

namespace {

using Store = CSystemSettingStore;

bool IsRegularFile(const std::string& path)
{
    return PathExists(path) && !DirectoryExists(path);
}

} // namespace

void CQuillon2App::TellKey(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    wxMessageBox(wxString::FromUTF8(text.empty() ? fallback : text), "Corvella", wxOK | wxICON_INFORMATION,
                 m_mainFrame);
}

void CQuillon2App::OnNewPatient(wxCommandEvent&)
{
    NewPatient();
}

void CQuillon2App::OnUpdateReanalyse(wxUpdateUIEvent& event)
{
    // A demo run leaves its case number current with nothing recorded: only
    // a case with a recording, as the start page lists it, is measured again.
    bool recorded = false;
    if (m_acquisitionOpen == 0 && !m_curCase.CaseID.empty()) {
        recorded = CaseFolderHasRecording(m_archiveDir + "/" + m_curCase.CaseID);
    }
    event.Enable(recorded);
}

void CQuillon2App::OnReanalyseCommand(wxCommandEvent&)
{
    Reanalyse();
}

void CQuillon2App::OnImportCommand(wxCommandEvent&)
{
    Import();
}

bool CQuillon2App::RunOutsideInput(const std::string& caseId, CommandWindows::NewCase& result)
{
    const std::string folder = m_archiveDir + "/" + caseId;
    const std::string xmlPath = folder + "/" + caseId + ".xml";
    CChildProcess program;
    std::string error;
    if (m_mainFrame != nullptr)
        m_mainFrame->Hide();
    if (!program.Start({Store::OutExeFile1, xmlPath}, &error)) {
        WriteLog("outside input program: " + error);
        if (m_mainFrame != nullptr)
            m_mainFrame->Show();
        TellKey("IDS_TXT_HISINPUT", "The patient input program could not be started.");
        return false;
    }
    // A program that never ends cannot hold the workstation for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_outsideProgramLimit_s);
    bool ended = false;
    while (!(ended = program.Wait(100)) && std::chrono::steady_clock::now() < deadline) {
    }
    if (!ended) {
        program.Stop(2000);
        WriteLog("outside input program: time limit reached, stopped");
    }
    if (m_mainFrame != nullptr)
        m_mainFrame->Show();
    result.plan = AcquisitionPlan();
    // A program that wrote nothing was left without a patient.
    if (!PathExists(xmlPath)) {
        WriteLog("new patient: the outside input program wrote no case information");
        return false;
    }
    CASE_INFO record;
    std::array<std::string, 4> items;
    std::string why;
    if (ReadCaseInfoXml(xmlPath, record, result.plan, items, &why) != 1) {
        WriteLog("new patient: " + why);
        const std::string text = g_language.GetString("IDS_TXT_CASEINFO_UNREAD");
        wxMessageBox(wxString::FromUTF8((text.empty() ? "The patient's data from the patient input program could "
                                                        "not be read; nothing is recorded:"
                                                      : text) +
                                        "\n" + why),
                     "Corvella", wxOK | wxICON_WARNING, m_mainFrame);
        return false;
    }
    record.CaseID = caseId;
    result.record = record;
    if (Store::UseSmpSel != 0) {
        if (!m_commandWindows.samplingTypeDialog) {
            TellNotAvailable("sampling type dialog");
            return false;
        }
        if (m_commandWindows.samplingTypeDialog(*this, result) != 1)
            return false;
    } else if (result.plan.m_wilsonLeadCode == 0 && result.plan.m_frankOn == 0) {
        TellKey("IDS_TXT_318", "No lead system has been chosen; nothing will be recorded.");
        return false;
    }
    result.leadChosen = true;
    return true;
}

void CQuillon2App::NewPatient()
{
    // The start page's task item and the case manager's Resample come here
    // without the menu: a recording that runs goes on alone.
    if (!IsExpressTaskEnabled(kTaskNewPatient, CurrentExpressTaskState())) {
        m_resampleMode = 0;
        return;
    }
    m_sampleFlag = 1;
    if (m_curModule != -1 && m_docManager != nullptr) {
        m_docManager->CloseDocuments(true);
        m_curModule = -1;
    }
    m_newPatientName.clear();
    m_deviceModel = "NORVANEM1";
    const CASE_INFO kept = m_curCase;
    CommandWindows::NewCase result;
    bool outside = false;
    CASE_INFO resampled = kept;
    const bool useProgram = Store::UseExe1 != 0 && IsRegularFile(Store::OutExeFile1);
    // The folder made here for the new case goes with the command when it
    // ends before a recording.
    std::string madeId;
    const auto dropMadeFolder = [&] {
        if (!madeId.empty() && DeleteCaseFolder(m_archiveDir + "/", madeId))
            EndRecordingFolder(m_archiveDir, madeId);
    };
    if (useProgram || m_resampleMode != 0) {
        // The next free number, as the new-case dialog takes it: a database
        // error stops here, never with an empty or used ID.
        std::string caseId, error;
        if (!NextCaseId(m_database, m_archiveDir + "/", Store::CaseIDAdd, caseId, error)) {
            WriteLog("new patient: no case ID: " + error);
            TellKey("IDS_TXT_NOCASEID", "No case number could be given to the new case.");
            m_resampleMode = 0;
            return;
        }
        if (BeginRecordingFolder(m_archiveDir, caseId)) {
            madeId = caseId;
            if (m_resampleMode != 0)
                resampled.CaseID = caseId;
            else
                outside = true;
        }
        if (outside && !RunOutsideInput(caseId, result)) {
            dropMadeFolder();
            return;
        }
    }
    m_plan.m_firstPart = 0;
    if (!outside) {
        if (!m_commandWindows.newCaseDialog) {
            m_resampleMode = 0;
            dropMadeFolder();
            TellNotAvailable("new-case dialog");
            return;
        }
        const int answer = m_commandWindows.newCaseDialog(*this, m_resampleMode != 0 ? &resampled : nullptr,
                                                          resampled.CaseRemark, result);
        m_resampleMode = 0;
        if (answer != 1 || !result.leadChosen) {
            dropMadeFolder();
            return;
        }
        if (!IsCaseIdForm(result.record.CaseID)) {
            dropMadeFolder();
            WriteLog("new patient: the dialog gave no usable case ID");
            TellKey("IDS_TXT_NOCASEID", "No case number could be given to the new case.");
            return;
        }
        result.record.CaseRemark = result.remark;
        DeleteCaseFolder(m_archiveDir + "/", result.record.CaseID);
    }
    m_plan = result.plan;
    m_plan.m_wilsonState = 0;
    m_plan.m_frankState = 0;
    m_calcVcg = m_plan.m_deriveVcg;
    m_curCase = result.record;
    SetCurrentCasePaths();
    m_demoPlayback = outside ? 0 : result.demo;
    m_newPatientName = m_curCase.CaseName;
    if (RunAcquisitionSequence(-1) == 0) {
        std::string signPath;
        CopyCaseInfoFields(m_curCase, kept, m_appDir, signPath);
        m_curCase.CaseID = kept.CaseID;
        m_doctorSignPath = signPath;
        SetCurrentCasePaths();
    }
}

namespace {

// The lead-placement picture. Results: true for OK (also when the setting
// shows no picture).
bool ShowPicture(CQuillon2App& app, bool frank)
{
    if (Store::bShowLeadsHelp == 0)
        return true;
    CLeadHlpDlg dialog(app.GetMainFrame(), app.m_appDir, Store::LeadStandard);
    dialog.m_showFrank = frank ? 1 : 0;
    dialog.m_leadChoice = std::max(0, app.m_plan.m_wilsonLeadCode - 1);
    return dialog.ShowModal() == wxID_OK;
}

} // namespace

int CQuillon2App::RunAcquisitionSequence(int phase)
{
    AcquisitionPlan& p = m_plan;
    const bool wilson = p.m_wilsonLeadCode != 0;
    const bool frank = p.m_frankOn != 0;
    const auto endSequence = [this] {
        if (m_demoPlayback != 1)
            RunCaliperMeasurement();
        if (m_startFrame != nullptr) {
            m_startFrame->RefreshCaseList();
            m_startFrame->SelectCurrentCase();
        }
    };
    switch (phase) {
    case -1: {
        if (!wilson && !frank)
            return 1;
        const bool frankFirst = frank && (!wilson || p.m_firstPart == 1);
        if (!ShowPicture(*this, frankFirst))
            return 0;
        StartAcquisitionPart();
        return 1;
    }
    case 0:
        if (frank && p.m_frankState == 0) {
            if (ShowPicture(*this, true)) {
                StartAcquisitionPart();
                return 1;
            }
            endSequence();
            return 2;
        }
        if (p.m_wilsonState == 3 || p.m_frankState == 3) {
            if (m_calcVcg != 0 && m_commandWindows.deriveVcg)
                m_commandWindows.deriveVcg(*this);
            endSequence();
            if (Store::bFastHM != 0 && !(m_curCase.SampleFasion.size() == 2 && m_curCase.SampleFasion[1] == '1')) {
                if (m_commandWindows.review)
                    m_commandWindows.review(*this);
            }
        }
        return 2;
    case 1:
        if (wilson && p.m_wilsonState == 0) {
            if (ShowPicture(*this, false)) {
                StartAcquisitionPart();
                return 1;
            }
            endSequence();
            return 2;
        }
        if (p.m_wilsonState == 3 || p.m_frankState == 3)
            endSequence();
        return 2;
    default:
        return 1;
    }
}

void CQuillon2App::StartAcquisitionPart()
{
    m_busy = 1;
    if (m_demoPlayback == 1)
        m_curCase.CaseName = m_newPatientName;
    if (!m_commandWindows.acquisitionPart) {
        m_busy = 0;
        TellNotAvailable("live acquisition");
        return;
    }
    if (!m_commandWindows.acquisitionPart(*this)) {
        m_busy = 0;
        return;
    }
    // Posted: the start page may be the window whose command runs here.
    // The recording's own window tells whether it still runs: the end of
    // the first part clears m_busy after this part has begun, and the start
    // page left open then offered its commands beside the recording.
    CallAfter([this] {
        if (m_startFrame != nullptr && m_acquisitionOpen != 0)
            m_startFrame->Close(true);
    });
}

void CQuillon2App::RunCaliperMeasurement()
{
    if (m_commandWindows.caliperDialog)
        m_commandWindows.caliperDialog(*this, 0);
    else if (m_commandWindows.measurement)
        m_commandWindows.measurement(*this);
}

void CQuillon2App::Reanalyse()
{
    // The recording's case is measured when the recording ends.
    if (m_acquisitionOpen != 0)
        return;
    // The analysis copies are rebuilt by the re-analysis itself when it
    // runs; nothing is deleted before, so a Cancel leaves every file.
    if (!m_commandWindows.caliperDialog) {
        TellNotAvailable("reanalysis");
        return;
    }
    if (m_curModule > 0 && m_commandWindows.saveModule)
        m_commandWindows.saveModule(*this);
    m_reanalysing = 1;
    const bool ok = m_commandWindows.caliperDialog(*this, 1);
    if (m_commandWindows.removeEmptyBeatFiles)
        m_commandWindows.removeEmptyBeatFiles(*this);
    if (!ok && m_curModule == -1 && m_startFrame != nullptr)
        m_startFrame->RefreshCaseList();
    // An open analysis module shows the new measurement: its views load
    // their data again (their windows stay).
    if (ok && m_curModule > 0 && m_commandWindows.refreshModule)
        m_commandWindows.refreshModule(*this);
    m_reanalysing = 0;
}

void CQuillon2App::Import()
{
    if (!IsExpressTaskEnabled(kTaskImport, CurrentExpressTaskState()))
        return;
    if (!m_commandWindows.importDialog) {
        TellNotAvailable("import");
        return;
    }
    const std::string tmp = m_appDir + "tmp";
    MakeDirectoryPath(tmp);
    m_commandWindows.importDialog(*this);
    DeleteFolderTree(tmp);
    if (m_curModule == -1 && m_startFrame != nullptr)
        m_startFrame->RefreshCaseList();
}
