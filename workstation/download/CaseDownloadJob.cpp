/*
 * Carries out the two long jobs of the download dialog: copying chosen cart cases into the store
 * and deleting cases on the cart. A download takes one case at a time through a temporary folder,
 * an optional vector derivation, the CaseManage row and last the folder swap. That order lets a
 * failure be undone for the case in hand while earlier cases stay stored. Both jobs address a cart
 * case by its record's RowIndex and update the caller's records as they go.
 */
#include "workstation/download/CaseDownloadJob.h"

#include <algorithm>
#include <cstdlib>

#include "platform/AdoDatabase.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/analysis/FrankDerivation.h"
#include "workstation/download/CaseImport.h"

bool DeriveDownloadedVcg(bool calculateVcg, const std::string& folder, tgDEVICECASEINFO& record)
{
    // Empty or non-numeric style text also reads as 0 and counts as a 12-lead case.
    if (!calculateVcg || std::atoi(record.samplestyle.c_str()) != 0)
        return true;
    if (DeriveVcgFromEcg(12, folder + "/ecg.kdx", folder + "/vcg.kdx") != 1)
        return false;
    // This must precede RegisterDownloadedCase, which stores "4" as SampleFasion "11" and "0" as
    // "10".
    record.samplestyle = "4";
    return true;
}

int DownloadSelectedCases(CCartDownloadLink& link, CADODatabase& db, std::vector<tgDEVICECASEINFO>& records,
                          const std::vector<int>& selected, const DownloadJobSettings& settings,
                          const std::atomic<bool>& stop, const OverwriteQuestion& ask, const JobProgress& progress,
                          DownloadOutcome& outcome)
{
    outcome = DownloadOutcome();
    if (selected.empty())
        return 0;
    // Read once per run; NextFreeCaseId advances it by reference, so each new case continues after
    // the last number tried.
    int number = HighestCaseNumber(db);
    if (number < 0)
        return 0;
    const float step = 100.0f / static_cast<float>(selected.size());
    for (size_t k = 0; k < selected.size(); ++k) {
        if (stop.load()) {
            outcome.stopped = true;
            return 0;
        }
        if (selected[k] < 0 || static_cast<size_t>(selected[k]) >= records.size())
            return 0;
        tgDEVICECASEINFO& record = records[static_cast<size_t>(selected[k])];
        if (record.RowIndex == -1)
            return 0;
        // The question is put only for a case that already has a local ID and a nonzero state. A
        // new case, or a run without a callback, counts as yes.
        int answer = record.LocalCaseID.empty() || record.LocalState == 0 ? 1 : ask ? ask(record) : 1;
        if (answer == -1)
            break;
        // State 0 makes the row get written below even when the answer was "no", because a new ID
        // has no row yet.
        if (record.LocalCaseID.empty() || !IsCaseIdForm(record.LocalCaseID)) {
            record.LocalState = 0;
            record.LocalCaseID = NextFreeCaseId(db, settings.archiveDir, number, settings.caseIdAdd);
            if (record.LocalCaseID.empty())
                return 0;
        }
        const std::string folder = PrepareCaseFolder(settings.archiveDir, record.LocalCaseID);
        if (folder.empty())
            return 0;
        const int style = std::atoi(record.samplestyle.c_str());
        auto perCase = [&](int percent) {
            if (progress)
                progress(percent, -1);
        };
        if (!link.ReceiveCase(record.RowIndex, style, folder, perCase, record.szID,
                              record.samplestyle == "3" ? 18 : 12)) {
            DiscardCaseFolder(settings.archiveDir, record.LocalCaseID);
            // A stop can surface as a failed receive, so the flag is read again to report it as a
            // stop.
            if (stop.load()) {
                outcome.stopped = true;
                link.Ping();
                return 0;
            }
            return 0;
        }
        DeriveDownloadedVcg(settings.calculateVcg, folder, record);
        // "No" keeps the row as it is and takes the new data only.
        if (answer != 0 || record.LocalState == 0) {
            if (!RegisterDownloadedCase(db, settings.programDir, folder, record, settings.identity,
                                        settings.catalogue)) {
                DiscardCaseFolder(settings.archiveDir, record.LocalCaseID);
                return 0;
            }
        }
        if (!CommitCaseFolder(settings.archiveDir, record.LocalCaseID)) {
            // State 0 here means the row was added in this pass; without its folder it is taken
            // out again.
            if (record.LocalState == 0)
                db.Execute("DELETE FROM CaseManage WHERE CaseID = ?", {record.LocalCaseID});
            return 0;
        }
        // Set only after the commit, since the branch above tells new rows from old ones by state
        // 0.
        record.LocalState = 2;
        outcome.completed.push_back(selected[k]);
        // Prefixes compare before numbers: 01-0000007 ranks above 0000041.
        if (outcome.lastCaseId.empty() || CaseIdOrder(record.LocalCaseID) > CaseIdOrder(outcome.lastCaseId))
            outcome.lastCaseId = record.LocalCaseID;
        if (progress)
            progress(-1, k + 1 == selected.size() ? 100 : static_cast<int>((k + 1) * step));
    }
    return 1;
}

bool DeleteSelectedCases(CCartDownloadLink& link, std::vector<tgDEVICECASEINFO>& records,
                         const std::vector<int>& selected, const JobProgress& progress)
{
    if (selected.empty())
        return false;
    int count = 0;
    if (!link.ReadCaseCount(count) || count == 0)
        return false;
    // The single command is used only when the cart's count, the selection and the list agree in
    // size; otherwise the cart may hold cases the list lacks.
    if (static_cast<int>(selected.size()) == count && selected.size() == records.size()) {
        if (!link.DeleteAllCartCases())
            return false;
        records.clear();
        return true;
    }
    // Highest cart number first, so the numbers still to come stay valid.
    std::vector<int> numbers;
    // The whole selection is checked before the first deletion, so a bad index leaves the cart
    // untouched.
    for (int index : selected) {
        if (index < 0 || static_cast<size_t>(index) >= records.size() ||
            records[static_cast<size_t>(index)].RowIndex < 0)
            return false;
        numbers.push_back(records[static_cast<size_t>(index)].RowIndex);
    }
    std::sort(numbers.rbegin(), numbers.rend());
    const float step = 100.0f / static_cast<float>(numbers.size());
    bool all = true;
    for (size_t k = 0; k < numbers.size(); ++k) {
        int n = numbers[k];
        if (!link.MarkCartCase(n))
            return false;
        if (!link.DeleteMarkedCases()) {
            all = false;
            continue;
        }
        records.erase(
            std::remove_if(records.begin(), records.end(), [n](const tgDEVICECASEINFO& r) { return r.RowIndex == n; }),
            records.end());
        // With cases 1 to 5 and 4 and 2 selected, deleting 4 turns 5 into 4; deleting 2 then turns
        // 3 into 2 and 4 into 3.
        for (tgDEVICECASEINFO& r : records)
            if (r.RowIndex > n)
                --r.RowIndex;
        if (progress)
            progress(100, k + 1 == numbers.size() ? 100 : static_cast<int>((k + 1) * step));
    }
    return all;
}
