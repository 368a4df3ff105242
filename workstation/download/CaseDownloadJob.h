#pragma once
// The runs of the case-download dialog's worker, without the window:
// downloading the selected cart cases into the store and deleting cases on
// the cart. Progress and the overwrite question go through callbacks that
// the dialog forwards to its own thread.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "workstation/download/CartDownloadLink.h"
#include "workstation/download/DeviceCaseInfo.h"

class CADODatabase;

struct DownloadJobSettings {
    std::string programDir;    // with a trailing '/'
    std::string archiveDir;    // without one
    std::string caseIdAdd;     // the case-number prefix setting
    std::string catalogue;     // the conclusion file's text: the cases' statement codes become its texts
    std::string identity;      // the cart's identity (Custom5 of its cases)
    bool calculateVcg = false; // bCalVCG: derive X/Y/Z for 12-lead cases
};

// With calculateVcg, a 12-lead case (style "0") gets vcg.kdx derived from
// its ecg.kdx and style "4". Results: false only when the derivation was
// due and failed (the case stays a 12-lead case).
bool DeriveDownloadedVcg(bool calculateVcg, const std::string& folder, tgDEVICECASEINFO& record);

// 1 yes, 0 no (data only), -1 cancel the run.
using OverwriteQuestion = std::function<int(const tgDEVICECASEINFO& record)>;
// Per-case and overall percentages; -1 leaves one unchanged.
using JobProgress = std::function<void(int perCase, int overall)>;

struct DownloadOutcome {
    std::vector<int> completed; // indices into the records whose case is in the store
    std::string lastCaseId;     // the highest case ID downloaded
    bool stopped = false;
};

// Downloads the selected records (indices into `records`). A case is
// received into a temporary folder and replaces the case folder only when
// it converted whole; its row is written with bound values.
// Results: 1 when the run ended without failure (also after a cancel), 0 on
// a failure or a stop.
int DownloadSelectedCases(CCartDownloadLink& link, CADODatabase& db, std::vector<tgDEVICECASEINFO>& records,
                          const std::vector<int>& selected, const DownloadJobSettings& settings,
                          const std::atomic<bool>& stop, const OverwriteQuestion& ask, const JobProgress& progress,
                          DownloadOutcome& outcome);

// Deletes the selected records' cases on the cart, the highest number first;
// every case is deleted at once when all are selected. Deleted records leave
// `records`; later ones are renumbered as the cart renumbers them.
// Results: true when every selected case was deleted.
bool DeleteSelectedCases(CCartDownloadLink& link, std::vector<tgDEVICECASEINFO>& records,
                         const std::vector<int>& selected, const JobProgress& progress = {});
