// The aECG import past its integrity check: the document of an input is
// stamped with the key in force, as a cart stamps what it sends, and then
// imported into an empty case store, so that the import reads the
// patient's data, converts the leads into the case's recording, takes the
// info companion's texts in their encodings and writes the case's row,
// which is read back. An input is the entries of FuzzFiles.h: the document
// and its companions (AecgImportNames). None may
// crash, hang, leak or read outside a buffer; a refused import leaves
// neither a row nor a folder, and an imported case has its row, its
// recording of the lead count the row names and no mark of an unfinished
// case.
#include "tools/fuzz/FuzzFiles.h"
#include "tools/fuzz/StoreFuzzNames.h"

#include "aecg/AecgIntegrity.h"
#include "platform/AdoDatabase.h"
#include "platform/AdoParameter.h"
#include "platform/AdoRecordset.h"
#include "platform/ProgramFolder.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/CaseImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ImportPlace {
    fuzz::Folder folder;
    std::string programDir;
    std::string emptyDatabase; // a case database as the program makes it, no case in it
    bool ready = false;

    ImportPlace()
    {
        if (folder.Path().empty())
            return;
        programDir = folder.Path() + "/program/";
        SetProgramFolder(folder.Path() + "/program");
        const std::string made = folder.Fill("empty", {}) + "/";
        CADODatabase db;
        ready = OpenCaseDatabase(db, made);
        db.Close();
        emptyDatabase = made + kCaseDatabaseFile;
    }

    // The program folder with the empty database and no case root.
    bool Reset() const
    {
        std::error_code ec;
        fs::remove_all(programDir, ec);
        fs::create_directories(programDir, ec);
        return fs::copy_file(emptyDatabase, programDir + kCaseDatabaseFile, ec);
    }
};

// The rows of the case table after the import.
std::vector<CASE_INFO> Rows(const std::string& programDir)
{
    std::vector<CASE_INFO> rows;
    CADODatabase db;
    if (!db.Open(programDir + kCaseDatabaseFile, CADODatabase::OpenMode::ReadOnly))
        std::abort(); // the import broke the database
    CADORecordset rs(db);
    if (!rs.Open("SELECT * FROM CaseManage"))
        std::abort();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CASE_INFO record;
        ReadCaseRecord(rs, record);
        rows.push_back(record);
    }
    return rows;
}

int LeadsOf(const std::string& sampleFashion)
{
    return sampleFashion == "30" ? 18 : sampleFashion == "20" ? 15 : sampleFashion == "10" ? 12 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ImportPlace place;
    static const std::vector<std::string> names = fuzz::AecgImportNames();
    if (!place.ready || !place.Reset())
        return 0;
    const std::string source = place.folder.Fill("source", fuzz::SplitInput(data, size, names));
    const std::string document = source + "/" + names[0];
    std::error_code ec;
    if (fs::exists(document, ec))
        StampAecgFile(document, CurrentAecgCodeKey(), kMaxAecgDocumentBytes);

    std::string caseId, reason, note;
    const bool imported = ImportSingleAecgFile(document, place.programDir, caseId, reason, &note);

    const std::vector<CASE_INFO> rows = Rows(place.programDir);
    const std::string archive = place.programDir + kArchiveFolder;
    if (!imported) {
        // Nothing of a refused import stays.
        if (!rows.empty() || (fs::exists(archive, ec) && !fs::is_empty(archive, ec)))
            std::abort();
        return 0;
    }
    if (rows.size() != 1 || rows[0].CaseID != caseId)
        std::abort();
    const std::string caseFolder = archive + "/" + caseId;
    const int leads = LeadsOf(rows[0].SampleFasion);
    const auto recording = fs::file_size(caseFolder + "/ecg.kdx", ec);
    if (leads == 0 || ec || recording == 0 || recording % (2u * static_cast<unsigned>(leads)) != 0 ||
        fs::exists(caseFolder + "/" + kIncompleteCaseMarker, ec))
        std::abort();
    return 0;
}
