// Converting a downloaded 10-s 12-lead case: the cart's 400 Hz samples to
// ecg.kdx at 1000 Hz in a temporary folder, the row with bound values, and
// the folder swapped into place. Target: under 20 ms a case.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/AdoDatabase.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/download/CartDownloadLink.h"
#include "workstation/download/CaseImport.h"

namespace fs = std::filesystem;

// Times one case from cart samples to committed folder. Building the source file and opening the
// database happen before the loop and are not timed.
static void BM_ConvertDownloadedCase(benchmark::State& state)
{
    state.counters["mark_ms"] = 20;
    fs::path root = fs::temp_directory_path() / "corvella-download-bench";
    // Cases left by a run that ended early would change the numbers given.
    fs::remove_all(root);
    const std::string programDir = (root / "program").string() + "/";
    const std::string archiveDir = programDir + "Archive";
    fs::create_directories(archiveDir);
    const std::string source = (root / "cart.raw").string();
    {
        // The inner block closes the file, so the samples are written out before the first
        // conversion reads them.
        std::ofstream out(source, std::ios::binary);
        // 4000 frames at 400 Hz are 10 s; 12 leads of 2 bytes make 96000 bytes.
        for (int f = 0; f < 4000; ++f)
            for (int c = 0; c < 12; ++c) {
                int16_t v = static_cast<int16_t>(500 * std::sin(f * 0.05 + c));
                out.write(reinterpret_cast<const char*>(&v), 2);
            }
    }
    CADODatabase db;
    if (!OpenCaseDatabase(db, programDir)) {
        state.SkipWithError("no case database");
        return;
    }
    int number = 0;
    for (auto _ : state) {
        tgDEVICECASEINFO record;
        record.szID = "0001";
        record.szName = "Bench";
        record.szDateTime = "2024-03-05T14:07:09";
        record.RowIndex = 0;
        // A committed case keeps its number, so each iteration needs the next free one.
        record.LocalCaseID = NextFreeCaseId(db, archiveDir, number, "");
        std::string folder = PrepareCaseFolder(archiveDir, record.LocalCaseID);
        // Samples go into the prepared folder, then the row is written, then the folder is moved
        // into place; a failed step stops the ones after it.
        bool ok = ConvertCartSamples(source, folder + "/ecg.kdx", 12, 400) &&
                  RegisterDownloadedCase(db, programDir, folder, record, "ECG-100", "") &&
                  CommitCaseFolder(archiveDir, record.LocalCaseID);
        if (!ok)
            state.SkipWithError("conversion failed");
    }
    fs::remove_all(root);
}
BENCHMARK(BM_ConvertDownloadedCase)->Unit(benchmark::kMillisecond);
