/*
 * Runs the import worker on a real folder and checks its results from the test's thread. The
 * worker reports through callbacks, which store each result under a mutex and wake the test
 * through a condition variable. The test waits for two passes, stops the worker and only then
 * reads the results without the lock. The last test calls the functions that fill message texts
 * directly, with no worker.
 */
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/AutoImportWorker.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

TEST(AutoImportWorker, PassesRunOnTheWorkerUntilStopped)
{
    TempFolder temp;
    const std::string source = temp.Path() + "/src";
    const std::string programDir = temp.Path() + "/prog/";
    fs::create_directories(source);
    fs::create_directories(programDir);
    for (const char* name : {"a", "b"})
        ASSERT_NO_FATAL_FAILURE(MakeStampedAecg(source + "/" + name + ".aECG", name));
    ImportSettings settings;
    settings.localPath = source;

    // Declared before the worker, so they are destroyed after it: its callbacks hold references to
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ImportPassResult> passes;
    std::vector<std::pair<int, int>> progress;
    const std::thread::id testThread = std::this_thread::get_id();
    bool onWorker = true;
    CAutoImportWorker worker(
        programDir, settings,
        [&](const std::string&, int index, int count) {
            std::lock_guard<std::mutex> lock(mutex);
            // One call on the test's thread makes this false for good.
            onWorker = onWorker && std::this_thread::get_id() != testThread;
            // Reports with a count of 0 concern no numbered file and are left out, so exactly {1,
            // 2} and {2, 2} remain.
            if (count)
                progress.emplace_back(index, count);
        },
        [&](const ImportPassResult& result) {
            std::lock_guard<std::mutex> lock(mutex);
            passes.push_back(result);
            changed.notify_all();
        });
    worker.Start(std::chrono::milliseconds(50));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The 30 s are a limit, not a delay. The condition is also checked before waiting, so
        // passes that ended earlier count. The block frees the mutex before Stop, as a callback
        // may still need it to finish.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return passes.size() >= 2; }));
    }
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(passes[0].imported, 2);
    // The first pass moved both files into done, so the second finds none.
    EXPECT_EQ(passes[1].listed, 0);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>> {{1, 2}, {2, 2}}));
    EXPECT_TRUE(fs::exists(source + "/done/0000001_a.aECG"));
    EXPECT_TRUE(fs::exists(source + "/done/0000002_b.aECG"));
}

// "<a>]" in the import folder ended the workstation some 10 s after every
// start: the pass's reading of it threw where nothing caught it, on the
// worker's thread. The pass sets it aside, naming why, imports the files
// beside it and the passes go on.
TEST(AutoImportWorker, AFileNoReaderTakesIsSetAsideAndThePassesGoOn)
{
    TempFolder temp;
    const std::string source = temp.Path() + "/src";
    const std::string programDir = temp.Path() + "/prog/";
    fs::create_directories(source);
    fs::create_directories(programDir);
    ASSERT_NO_FATAL_FAILURE(MakeStampedAecg(source + "/good.aECG", "g"));
    WriteText(source + "/bracket.aECG", "<a>]");
    ImportSettings settings;
    settings.localPath = source;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ImportPassResult> passes;
    CAutoImportWorker worker(programDir, settings, {}, [&](const ImportPassResult& result) {
        std::lock_guard<std::mutex> lock(mutex);
        passes.push_back(result);
        changed.notify_all();
    });
    worker.Start(std::chrono::milliseconds(50));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return passes.size() >= 2; }));
    }
    worker.Stop();
    // The refused file stays in the folder, so each pass sets it aside anew, while the pass itself
    // reports no error.
    for (const ImportPassResult& pass : passes) {
        ASSERT_EQ(pass.setAside.size(), 1u);
        EXPECT_EQ(pass.setAside[0].fileName, "bracket.aECG");
        EXPECT_EQ(pass.setAside[0].reason, "the document ends early: the element <a> begun on line 1 is not closed");
        EXPECT_EQ(pass.setAside[0].fault, ImportFault::CutShort);
        EXPECT_EQ(pass.error, "");
    }
    // Only the first pass is sure to import the good file, which is then moved to done.
    EXPECT_EQ(passes[0].imported, 1);
    EXPECT_TRUE(fs::exists(source + "/done/0000001_good.aECG"));
    EXPECT_EQ(ReadText(source + "/bracket.aECG"), "<a>]");
}

TEST(AutoImportWorker, ProgressTextUsesOnlyOurPlaceholders)
{
    // The count comes before the index in the arguments. Percent signs stay as they are, since the
    // text is no printf format.
    EXPECT_EQ(FormatImportProgress("Found {count}, importing {index} %s %n%d", 4, 2), "Found 4, importing 2 %s %n%d");
    // A brace that opens no placeholder is kept.
    EXPECT_EQ(FormatImportProgress("{index}/{count}{", 3, 1), "1/3{");
    // A file's name is shown as it is, never read for placeholders.
    EXPECT_EQ(FillImportText("{file}: {reason} {case}", {{"file", "{reason}%s.aECG"}, {"reason", "bad"}}),
              "{reason}%s.aECG: bad {case}");
}

} // namespace
