// The restore of a case archive (.ctb) over fuzzed archive bytes: the
// directory, the case record and the zipped case files are checked before
// anything is put in place; a damaged archive is refused, never a crash or
// a case half restored.
#include "tools/fuzz/FuzzFiles.h"

#include "platform/AdoDatabase.h"
#include "platform/ProgramFolder.h"
#include "workstation/casestore/CaseArchiveTransfer.h"
#include "workstation/casestore/CaseTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct RestorePlace {
    fuzz::Folder folder;
    std::string programDir;
    CADODatabase db;
    bool open = false;

    RestorePlace()
    {
        if (folder.Path().empty())
            return;
        programDir = folder.Path() + "/program/";
        std::filesystem::create_directories(programDir + "Archive");
        SetProgramFolder(folder.Path() + "/program");
        open = OpenCaseDatabase(db, programDir);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RestorePlace place;
    if (!place.open)
        return 0;
    const std::string archive =
        place.folder.Fill("in", {{"case.ctb", std::string(reinterpret_cast<const char*>(data), size)}}) + "/case.ctb";
    OverwriteMemory memory;
    std::string caseId, why;
    RestoreCaseArchive(
        place.db, archive, place.programDir + "Archive", memory,
        [](const std::string&, const std::string&) { return OverwriteAnswer::Yes; }, &caseId, &why);
    // Each input restores into an empty store.
    place.db.Execute("DELETE FROM CaseManage", {});
    place.folder.Fill("program/Archive", {});
    return 0;
}
