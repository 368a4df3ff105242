// The case database as start-up finds it, over a fuzzed program folder:
// the check of the database file (its pages, its hidden damage, the copy
// of a damaged file), the clean-up of the case root, and the settling that
// rebuilds, restores from the backup or lists case folders again, every
// question answered Yes, as the program's start runs them. An input is the
// entries of FuzzFiles.h (CaseDatabaseNames): the database and its journal,
// a backup set, and case folders with the digest an import keeps and the
// marks an unfinished recording or import leaves. None may crash, hang,
// leak or read outside a buffer, and a database the settling calls whole
// is one the next start finds sound.
#include "tools/fuzz/FuzzFiles.h"
#include "tools/fuzz/StoreFuzzNames.h"

#include "platform/AdoDatabase.h"
#include "platform/ProgramFolder.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/CLanguage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The start's time, which names the copy of a damaged database.
constexpr SYSTEMTIME kNow {2024, 5, 1, 6, 7, 8, 9, 0};

class YesToAll : public CStartupQuestions {
public:
    Answer Tell(const std::string&) override { return Answer::Yes; }
    Answer Ask(const std::string&) override { return Answer::Yes; }
};

struct StartPlace {
    fuzz::Folder folder;
    std::string programDir;

    StartPlace()
    {
        if (folder.Path().empty())
            return;
        programDir = folder.Path() + "/program/";
        SetProgramFolder(folder.Path() + "/program");
        // The boxes' texts as the user reads them, the finding's words put
        // into them.
        g_languageDir = std::string(WORKSTATION_RESOURCES_DIR) + "/Language";
        g_language.Load("English");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const StartPlace place;
    static const std::vector<std::string> names = fuzz::CaseDatabaseNames();
    if (place.programDir.empty())
        return 0;
    place.folder.Fill("program", fuzz::SplitInput(data, size, names));
    const std::string& programDir = place.programDir;
    const std::string archiveDir = programDir + kArchiveFolder;
    const std::string backupFolder = programDir + "backup";

    // Start-up's order (CQuillon2App, AppStartup): look, open, clean up,
    // settle.
    RemoveDatabaseScratch(programDir);
    RemoveInterruptedStages(archiveDir);
    CaseDatabaseFinding finding = ExamineCaseDatabase(programDir, kNow);
    CaseDatabaseOutcome outcome = CaseDatabaseOutcome::Untrusted;
    {
        CADODatabase db;
        std::string error;
        if (!OpenExaminedCaseDatabase(db, programDir, finding, error) || !AddCustomColumns(db))
            return 0;
        InterruptedWorkReport work;
        if (finding.file == CaseDatabaseFile::Present && !finding.damaged)
            work = RemoveInterruptedWork(db, archiveDir);
        RemoveUnfinishedBackups(backupFolder);
        YesToAll user;
        outcome = SettleCaseDatabase(db, finding, programDir, backupFolder, user);
        TellSetAsideRecordings(work.setAside, user);
    }
    // Whole lets the automatic backup copy it over the last good backup.
    if (outcome == CaseDatabaseOutcome::Whole && ExamineCaseDatabase(programDir, kNow).damaged)
        std::abort();
    return 0;
}
