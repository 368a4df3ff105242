#pragma once
// One recording part without its window: the serial link, the acquisition
// session and its raw files, Start, Stop and the end of the part (keep,
// discard or report a failed save). The live window owns one and shows what
// it reports; tests drive it directly.

#include <memory>
#include <string>
#include <vector>

#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/cartlink/CollectSession.h"
#include "workstation/cartlink/UsbCom.h"
#include "workstation/casestore/AcquisitionPlan.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/NewCase.h"

class CADODatabase;
class CCartLinkHost;

// The demo playback records into this folder of the case root, never into
// the new case's own folder.
inline constexpr const char* kDemoFolderName = "DemoTempData";

struct PartSetup {
    int part = 0; // 0 Wilson, 1 Frank
    int leads = 12;
    bool demo = false;
    std::string archiveDir; // the case root, no trailing '/'
    std::string programDir; // with a trailing '/'
    std::string caseId;
};

// How a part ended at Exit.
struct PartEnd {
    int state = 0;     // 1 left, 2 too short, 3 saved (also demo), 4 save failed
    bool goOn = true;  // the sequence continues
    std::string error; // why a save failed
};

class CAcquisitionPart {
public:
    // Without a factory the real-time analysis engine runs over the part's
    // folder with `settings`.
    CAcquisitionPart(CCartLinkHost& host, ISampleSink& sink, const PartSetup& setup, const AnalysisSettings& settings,
                     WaveAnalyzeFactory analysis = {});
    ~CAcquisitionPart();

    // The folder the part's files go to (the case's, or the demo folder).
    std::string Folder() const;
    const RawPartPaths& Paths() const { return m_paths; }
    // Creates the folder and the four files empty, deletes the analysis copy.
    bool CreateSampleFiles();
    // Starts the link, the cart and the thread. Results: 1 when it runs.
    int StartSampling();
    // Ends the thread within the session's bounded stop.
    void StopSampling();
    // Start: a recording on empty files. Results: 1 when the thread runs.
    int StartRecording();
    // Stop: the thread ends, the port and the stream stay.
    void StopRecording();
    // Ends the thread, the cart stream and the port.
    void EndSmp();
    // Exit after EndSmp: keeps or discards the part. `recorded`: Start was
    // pressed. The case row goes through `db`; the record's SampleFasion is
    // set on a save.
    PartEnd Finish(CADODatabase& db, CASE_INFO& record, const AcquisitionPlan& plan);

    CCollectSession& Session() { return *m_session; }
    CUsbCom& Link() { return m_link; }
    bool RecordStarted() const { return m_recordStarted; }
    const PartSetup& Setup() const { return m_setup; }

private:
    std::vector<std::string> PartFileNames() const;

    CCartLinkHost& m_host;
    PartSetup m_setup;
    CUsbCom m_link;
    std::unique_ptr<CCollectSession> m_session;
    RawPartPaths m_paths;
    bool m_recordStarted = false;
};

// The other part of the case is saved (its row exists).
bool OtherPartSaved(int part, const AcquisitionPlan& plan);
