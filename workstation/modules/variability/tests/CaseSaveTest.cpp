// What the HRV and HRT windows save, beside a reader of the case (a report
// or a print): the file goes in place through a stage of the case folder
// once the reader lets go, the reader sees the file as it was, and a save
// that cannot write says which file and why, leaving the case as it was.
#include "platform/AtomicFile.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using beatfiles::Case;

namespace {

std::string Bytes(const std::string& path)
{
    std::string data;
    ReadWholeFile(path, data);
    return data;
}

// One window's save: the member it writes, and the save of the case at
// `paths`, with the bytes it should leave in that member.
struct WindowSave {
    const char* what;
    std::string CasePaths::*member;
    std::function<bool(const CasePaths& paths, std::string& expected, std::string* why)> save;
};

std::vector<WindowSave> Saves()
{
    return {
        {"HRV", &CasePaths::hrv,
         [](const CasePaths& paths, std::string& expected, std::string* why) {
             CCalcHRV calc(12, paths);
             calc.Calculate();
             expected = EncodeHrvFile(calc, "typed conclusion");
             CCaseReadState state;
             return state.Open(CaseFolderOf(paths), why) &&
                    SaveHrvFile(calc, state, "typed conclusion", why) == CaseSaveOutcome::Saved;
         }},
        {"HRT", &CasePaths::hrt,
         [](const CasePaths& paths, std::string& expected, std::string* why) {
             CCaseReadState state;
             if (!state.Open(CaseFolderOf(paths), why))
                 return false;
             HrtFileContents contents;
             contents.eventIndex = 1;
             contents.eventCount = 2;
             contents.event.to = -0.025;
             contents.eventRR.fill(812);
             uint8_t bytes[HrtFileContents::kSize];
             contents.Encode(bytes);
             expected.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
             return SaveHrtFile(state, contents, why) == CaseSaveOutcome::Saved;
         }},
        // The opening reads the case's state and writes the file it had to
        // compute onto it.
        {"HRT at opening", &CasePaths::hrt,
         [](const CasePaths& paths, std::string& expected, std::string* why) {
             CCaseReadState state;
             if (!state.Open(CaseFolderOf(paths), why))
                 return false;
             CCalcHRT calc;
             HrtFileContents contents;
             calc.Init(12, state);
             const HrtFileOutcome found = FindHrtFile(calc, state, contents);
             if (found != HrtFileOutcome::Written)
                 return false;
             const bool stored = StoreHrtFile(state, found, contents, why) == CaseSaveOutcome::Saved;
             // What a fresh calculation of the case writes elsewhere.
             const TempFolder scratch;
             if (MakeHrtFile(12, scratch.Path() + "/hrt.kdx", paths) == HrtFileOutcome::Written)
                 ReadWholeFile(scratch.Path() + "/hrt.kdx", expected);
             return stored;
         }},
    };
}

} // namespace

// The windows wrote their file straight into the case folder while a report
// read it.
TEST(VariabilityCaseSave, EachSaveWaitsForTheReadersAndLandsInTheCaseFolder)
{
    for (const WindowSave& s : Saves()) {
        SCOPED_TRACE(s.what);
        Case c;
        c.Write(beatfiles::RecordingWithPrematureBeats(240));
        const std::string& file = c.paths.*s.member;
        ASSERT_TRUE(WriteFileAtomically(file, "as the report read it"));
        std::string expected, seen, why;
        bool saved = false;
        const bool waited = WriteWaitsForReaders(
            c.folder.Path(), [&] { saved = s.save(c.paths, expected, &why); }, [&] { seen = Bytes(file); });
        EXPECT_TRUE(waited) << "the save wrote into the folder while it was read";
        EXPECT_EQ(seen, "as the report read it");
        ASSERT_TRUE(saved) << why;
        EXPECT_EQ(Bytes(file), expected);
    }
}

// A save that cannot write (a file size limit below the file) keeps what
// the case held and names the file and the reason.
TEST(VariabilityCaseSave, AFailedSaveSaysWhyAndKeepsTheFile)
{
    for (const WindowSave& s : Saves()) {
        SCOPED_TRACE(s.what);
        Case c;
        c.Write(beatfiles::RecordingWithPrematureBeats(240));
        const std::string& file = c.paths.*s.member;
        ASSERT_TRUE(WriteFileAtomically(file, "kept"));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            ::signal(SIGXFSZ, SIG_IGN);
            constexpr rlim_t kLimit = 200; // above the stage's owner tag, below either file
            const rlimit limit {kLimit, kLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(3);
            std::string expected, why;
            const bool saved = s.save(c.paths, expected, &why);
            const ssize_t put = ::write(pipeFds[1], why.data(), why.size());
            ::_exit(saved ? 0 : (put == static_cast<ssize_t>(why.size()) ? 1 : 2));
        }
        ::close(pipeFds[1]);
        std::string why;
        char buffer[512];
        for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            why.append(buffer, static_cast<size_t>(got));
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(Bytes(file), "kept");
        const std::string name = file.substr(file.rfind('/') + 1);
        EXPECT_NE(why.find(name), std::string::npos) << why;
        EXPECT_NE(why.find("File too large"), std::string::npos) << why;
        EXPECT_NE(why.find(c.folder.Path()), std::string::npos) << why;
    }
}
