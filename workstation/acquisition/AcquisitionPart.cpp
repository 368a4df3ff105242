#include "workstation/acquisition/AcquisitionPart.h"

#include "platform/AdoDatabase.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/LinkLog.h"
#include "workstation/cartlink/LiveWaveAnalysis.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/RecentPatients.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/LeadOffMaps.h"

#include <cstdio>
#include <filesystem>

namespace {

unsigned long long FileBytes(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<unsigned long long>(size);
}

} // namespace

bool OtherPartSaved(int part, const AcquisitionPlan& plan)
{
    if (part == 1)
        return plan.m_wilsonLeadCode != 0 && plan.m_wilsonState == 3;
    return plan.m_frankOn != 0 && plan.m_frankState == 3;
}

CAcquisitionPart::CAcquisitionPart(CCartLinkHost& host, ISampleSink& sink, const PartSetup& setup,
                                   const AnalysisSettings& settings, WaveAnalyzeFactory analysis)
    : m_host(host), m_setup(setup), m_link(host)
{
    const CasePaths paths = MakeCasePaths(Folder());
    m_paths = RawPartPathsOf(paths, setup.part);
    if (!analysis)
        analysis = MakeLiveWaveAnalyzeFactory(paths, settings);
    m_session = std::make_unique<CCollectSession>(host, m_link, sink, std::move(analysis));
    m_session->m_nPart = setup.part;
    m_session->m_nLeads = setup.leads;
    m_session->m_nFilterType = settings.FilterType;
    m_session->m_nFilterMethod = settings.FilterMethod;
    m_session->settings.FilterType = settings.FilterType;
    m_session->settings.FilterMethod = settings.FilterMethod;
    m_session->settings.EmgType = settings.EmgType;
    m_session->m_bBaseFilter = settings.FilterBase;
    m_session->m_bPfFilter = settings.Filter50Hz;
    m_session->m_bEmgFilter = settings.FilterEMG;
    m_session->m_nHrChannel = settings.DetectLeadFor(setup.part, setup.leads);
    m_session->SetPaths(m_paths);
}

CAcquisitionPart::~CAcquisitionPart()
{
    EndSmp();
}

std::string CAcquisitionPart::Folder() const
{
    // The demo never names the new case's folder, so a demo cannot overwrite
    // a case and the case keeps its ID.
    return m_setup.archiveDir + "/" + (m_setup.demo ? std::string(kDemoFolderName) : m_setup.caseId);
}

bool CAcquisitionPart::CreateSampleFiles()
{
    if (!m_setup.demo && !IsCaseIdForm(m_setup.caseId))
        return false;
    // A case folder is marked as a recording until its row is written, so a
    // program that dies meanwhile leaves no folder taken for a case; the
    // marker names this part's files, which start-up takes out of a case
    // whose other part is saved.
    if (!(m_setup.demo ? MakeDirectoryPath(Folder())
                       : BeginRecordingFolder(m_setup.archiveDir, m_setup.caseId, PartFileNames())))
        return false;
    return m_session->CreateSampleFiles();
}

int CAcquisitionPart::StartSampling()
{
    return m_session->StartSampling();
}

void CAcquisitionPart::StopSampling()
{
    m_session->StopSampling();
}

int CAcquisitionPart::StartRecording()
{
    StopSampling();
    m_recordStarted = true;
    m_session->m_bRecording = 1;
    if (!CreateSampleFiles())
        return 0;
    return StartSampling();
}

void CAcquisitionPart::StopRecording()
{
    StopSampling();
    m_session->m_bRecording = 0;
}

void CAcquisitionPart::EndSmp()
{
    LinkLog("进入退出采集(EndSmp)");
    StopSampling();
    LinkLog("ExitCollect 成功");
    if (m_link.IsSampling())
        m_link.StopSample();
    if (m_link.IsPortOpen())
        m_link.ClosePort();
}

std::vector<std::string> CAcquisitionPart::PartFileNames() const
{
    const int p = m_setup.part;
    return {CaseMember::kRaw[p],     CaseMember::kPace[p],     CaseMember::kOverload[p],
            CaseMember::kLeadOff[p], CaseMember::kFiltered[p], CaseMember::kBeatIndex[p]};
}

PartEnd CAcquisitionPart::Finish(CADODatabase& db, CASE_INFO& record, const AcquisitionPlan& plan)
{
    PartEnd end;
    EndSmp();
    const int part = m_setup.part;
    const bool otherSaved = OtherPartSaved(part, plan);
    if (m_setup.demo) {
        end.goOn = m_recordStarted;
        DeleteFolderTree(Folder());
        end.state = 3;
        return end;
    }
    std::string error;
    if (!m_recordStarted) {
        // Leaving without a recording: the part is discarded like a short one.
        FinishRecordedPart(db, m_setup.archiveDir + "/", record, 0, m_setup.leads, plan.m_wilsonLeadCode, part,
                           plan.m_deriveVcg != 0, otherSaved, PartFileNames(), m_setup.programDir, error);
        CCacheInfo::StoreCase(&record, 10);
        end.goOn = otherSaved;
        end.state = 1;
        return end;
    }
    const unsigned long long analysisBytes = FileBytes(m_paths.analysis);
    const PartOutcome outcome =
        FinishRecordedPart(db, m_setup.archiveDir + "/", record, analysisBytes, m_setup.leads, plan.m_wilsonLeadCode,
                           part, plan.m_deriveVcg != 0, otherSaved, PartFileNames(), m_setup.programDir, error);
    switch (outcome) {
    case PartOutcome::Discarded:
        CCacheInfo::StoreCase(&record, 10);
        end.goOn = otherSaved;
        end.state = 2;
        break;
    case PartOutcome::Saved:
        end.state = 3;
        // A review reads the lead-off words in the layout of the cart that
        // recorded them, whichever cart is connected then.
        if (!RecordLeadOffLayout(m_paths.lost, LeadOffLayoutForModel(m_host.m_deviceModel)))
            LinkLog("lead-off layout of %s not recorded", m_paths.lost.c_str());
        break;
    case PartOutcome::SaveFailed:
        // The files stay for another try; the sequence does not go on as if
        // the case were listed.
        end.state = 4;
        end.goOn = false;
        end.error = error;
        LinkLog("case row not saved: %s", error.c_str());
        break;
    }
    return end;
}
