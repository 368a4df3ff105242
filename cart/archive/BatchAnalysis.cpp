/*
 * Analyses the ECG recordings in the ecgdata folder of a disk and writes the results back to that
 * disk as two CSV tables and one text file per diagnosed recording. Imort_CSV checks for the USB
 * disk, turns the cart's settings into ResultSettings and calls RunBatchAnalysis. That function
 * collects and sorts the names, analyses them one by one, gathers the table rows in memory and
 * writes both tables after the last recording.
 */
#include "cart/archive/BatchAnalysis.h"

#include "cart/archive/ArchiveCopy.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLeadNames[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
constexpr int kTableLeads[] = {0, 1, 6, 7, 8, 9, 10, 11};

std::string Format(const char* format, auto... values)
{
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

bool MakeFolder(const std::string& path)
{
    // Creates one level only, so the parent must exist. EEXIST counts as success so that a
    // repeated run can reuse the folder.
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

} // namespace

bool IsBatchRecordingName(const std::string& name)
{
    // The size test rejects a bare ".ecg", so the stem is never empty. The match is
    // case-sensitive: "a.ecg" passes, "a.ECG" does not.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".ecg") == 0 && name.find('/') == std::string::npos;
}

BatchAnalysisReport RunBatchAnalysis(const std::string& diskRoot, const ResultSettings& settings)
{
    BatchAnalysisReport report;
    std::string root = diskRoot;
    if (root.empty() || root.back() != '/')
        root += '/';
    const std::string dataDir = root + "ecgdata/";
    DIR* dir = opendir(dataDir.c_str());
    if (dir == nullptr) {
        CART_LOG("%s not exist\n", dataDir.c_str());
        return report;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (IsBatchRecordingName(name) && stat((dataDir + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes the row order repeatable. It compares
    // characters, so "r10.ecg" comes before "r2.ecg".
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        CART_LOG("No ecg file to analyze.\n");
        return report;
    }
    if (!MakeFolder(root + "diag")) {
        CART_LOG("mkdir -p %sdiag failed\n", root.c_str());
        return report;
    }

    std::string table1 = "RECORD,P,PQ,QRS,QT,\r\n";
    std::string table2 = "RECORD,Lead,P,Q,R,S,ST,T,Qd,Rd,Sd\r\n";
    for (const std::string& name : names) {
        const std::string stem = name.substr(0, name.size() - 4);
        CART_LOG("Analysing %s\n", name.c_str());
        CaseResult result;
        ResultPatient patient;
        const int code = AnalyseAndInterpretCase(dataDir + stem, settings, patient, result);
        // Recorded before the check below, so the report also holds failed recordings with their
        // code.
        report.recordings.push_back({stem, code});
        if (code != kAnalysisOk || !result.haveResult) {
            CART_LOG("%s: analysis failed (%d)\n", stem.c_str(), code);
            // A failed recording keeps its place in both tables, with as many commas as a measured
            // row, so the columns stay aligned.
            table1 += stem + ",,,,,\r\n";
            for (int i = 0; i < 8; ++i)
                table2 += (i == 0 ? stem : std::string()) + "," + kLeadNames[kTableLeads[i]] + ",,,,,,,,,,\r\n";
        } else {
            const EcgGlobalMeasure& global = result.app.global;
            table1 += Format("%s,%d,%d,%d,%d,\r\n", stem.c_str(), global.pDuration, global.prInterval,
                             global.qrsDuration, global.qtInterval);
            for (int i = 0; i < 8; ++i) {
                const int lead = kTableLeads[i];
                const EcgLeadMeasure& m = result.app.lead[lead];
                // Only the first of a recording's eight rows carries its name.
                const char* record = i == 0 ? stem.c_str() : "";
                if (!LeadMeasured(m)) { // a lead without signal has no amplitude
                    table2 += Format("%s,%s,,,,,,,,,,\r\n", record, kLeadNames[lead]);
                    continue;
                }
                const int p = std::max(std::max(m.pAmp[0], m.pAmp[1]), std::max(m.pAmp[2], m.pAmp[3]));
                const int t = std::max(std::max(m.tAmp[0], m.tAmp[1]), std::max(m.tAmp[2], m.tAmp[3]));
                table2 += Format("%s,%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,\r\n", record, kLeadNames[lead], p, m.qAmp, m.rAmp,
                                 m.sAmp, m.st60, t, m.qDur, m.rDur, m.sDur);
            }
            std::string diag;
            // Always 14 lines: three texts give three lines and eleven empty ones, and texts past
            // the fourteenth are dropped.
            for (size_t line = 0; line < 14; ++line)
                diag += (line < result.texts.size() ? result.texts[line] : std::string()) + "\n";
            if (!WriteFileAtomically(root + "diag/" + stem + ".txt", diag))
                CART_LOG("can not open or create %sdiag/%s.txt\n", root.c_str(), stem.c_str());
        }
        // Runs after success and failure alike; the .ecg recording itself stays.
        for (const char* extension : {".app", ".all", ".qrs", ".tmp"})
            unlink((dataDir + stem + extension).c_str());
    }
    if (!WriteFileAtomically(root + "result_1.csv", table1)) {
        CART_LOG("can not open or create result_1.csv\n");
        return report;
    }
    if (!WriteFileAtomically(root + "result_2.csv", table2)) {
        CART_LOG("can not open or create result_2.csv\n");
        return report;
    }
    // Reached only when both tables were written; a diagnosis file that failed is just logged.
    report.written = true;
    return report;
}

int Imort_CSV()
{
    if (!UsbDiskMounted()) {
        CART_LOG("no USB disk mounted\n");
        return 0;
    }
    ResultSettings settings;
    settings.firstLead = 10;
    settings.bradycardia = g_Settings.analybrady;
    settings.tachycardia = g_Settings.analytachg;
    settings.arrhythmia = g_Settings.analyarrhythmia != 0;
    settings.conclusionFile = ConclusionFilePath();
    settings.rhythmConclusionFile = RhythmConclusionFilePath();
    return RunBatchAnalysis(CartPath(CartPathId::UsbMountPoint), settings).written ? 1 : 0;
}
