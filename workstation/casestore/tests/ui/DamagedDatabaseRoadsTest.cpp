// Damage the case database's check once took for a whole database (each
// page well-formed, the engine's page check content): a case table emptied
// with its indexes, a case number held by two rows, a number or a deletion
// mark changed on the table's page, counts and a text index that lie, a
// record of imported files pairing a new document with another case. Each
// is met on every road that reads or writes the database: the tool's
// import, export and export-info, the Import dialog's pass, a start
// answered Yes and No, Database Management's list, search, delete and
// Restore Case, and the database backup. A road names the damage and writes nothing; a start
// offers the copy and the backup, or mends what is made from whole rows
// and says so.

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseArchiveTransfer.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/interchange/ImportedCaseInfo.h"
#include "workstation/interchange/ImportedFiles.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

using Answer = CStartupQuestions::Answer;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Puts a path in single quotes for the argument text that RunAecgCase takes. Nothing inside is
// escaped, so the path must hold no single quote of its own.
std::string Quote(const std::string& path)
{
    return "'" + path + "'";
}

// The program folder every damage starts from: FIRST, SECOND and THIRD
// imported as the tool imports them (each folder keeps its document's
// digest), a backup set of the whole database, and NEWCOMER's document
// not yet imported.
class ThreeCases {
public:
    // Made on the first call and shared by every test after that. It is const because each damage
    // is done to a copy: a road that wrote into this folder would change the starting point of all
    // later ones.
    static const ThreeCases& Get()
    {
        static const ThreeCases made;
        return made;
    }
    std::string programDir;  // ends in '/'
    std::string newcomer;    // NEWCOMER's document
    std::string caseArchive; // Backup Case's archive of FIRST
    std::string error;       // why it could not be made; "" when made

private:
    // A step that fails leaves its reason in `error` and the later steps are skipped, since a
    // constructor cannot use the ASSERT macros. SetUp asserts that `error` is empty before a test
    // goes on.
    ThreeCases()
    {
        programDir = m_folder.Path() + "/program/";
        const std::string documents = m_folder.Path() + "/documents/";
        fs::create_directories(programDir + "Backup");
        fs::create_directories(documents);
        const char* const names[] = {"FIRST", "SECOND", "THIRD", "NEWCOMER"};
        for (int n = 0; n < 4; ++n) {
            CASE_INFO record = SyntheticCase("00" + std::to_string(n + 1));
            record.CaseName = names[n];
            MakeStampedAecg(documents + names[n] + ".aECG", record);
        }
        newcomer = documents + "NEWCOMER.aECG";
        // Stops before n = 3, so NEWCOMER has a document but no case. The numbers must come out as
        // 0000001, 0000002 and 0000003, because the damages and the roads below name them
        // literally in SQL and in folder paths.
        for (int n = 0; n < 3 && error.empty(); ++n) {
            std::string caseId, reason;
            if (!ImportSingleAecgFile(documents + names[n] + ".aECG", programDir, caseId, reason) ||
                caseId != "000000" + std::to_string(n + 1))
                error = std::string(names[n]) + " not imported as expected: " + caseId + " " + reason;
        }
        std::string why;
        // The call is given the folder without its closing '/', and 1 is the result for a set that
        // was made. The set is named cmg240101 and holds three cases, which is what the start
        // later offers as "24-01-01, 3 cases".
        if (error.empty() && BackupCaseDatabase(programDir.substr(0, programDir.size() - 1), programDir + "Backup",
                                                "cmg240101", 0, &why) != 1)
            error = "no backup set: " + why;
        // Only the folder is handed to BackupCaseArchive below, so this name has to match the file
        // it writes there for case 0000001. The Restore Case road opens it by this path.
        caseArchive = documents + "0000001.ctb";
        CADODatabase db;
        if (error.empty() &&
            (!OpenCaseDatabase(db, programDir) || BackupCaseArchive(db, "0000001", programDir + kArchiveFolder,
                                                                    documents, &why) != CaseBackupResult::Written))
            error = "no case archive: " + why;
    }
    // Holds the documents and the program folder on disk as long as the static object lives; the
    // public paths above all point into it. As a member it is ready before the constructor's body
    // asks for its path.
    TempFolder m_folder;
};

// The closed database file of a program folder.
std::string DatabaseOf(const std::string& programDir)
{
    // A plain join, so the folder passed in must end in '/'. Callers holding a TempFolder path add
    // the slash themselves.
    return programDir + kCaseDatabaseFile;
}

// Runs statements on the closed database, each on a connection of its own
// (a change of the schema's rows is read by the next connection).
bool RunEach(const std::string& path, const std::vector<std::string>& statements,
             const std::vector<CADOParameter>& params = {})
{
    for (const std::string& sql : statements) {
        CADODatabase db;
        if (!db.Open(path, CADODatabase::OpenMode::ReadWrite) || !db.Execute("PRAGMA writable_schema = ON") ||
            !db.Execute(sql, sql.find('?') != std::string::npos ? params : std::vector<CADOParameter> {}))
            return false;
    }
    return true;
}

// A change of the case table's own page, as an editor of the file makes
// it: its indexes and triggers are unlisted while `sql` runs, so neither
// they nor the counts, the text index and the change log follow.
bool EditTableAlone(const std::string& path, const std::string& sql)
{
    // The schema rows of the indexes and triggers, five values each in the order of the SELECT,
    // which is also the order of the placeholders in the INSERT that puts them back.
    std::vector<std::vector<CADOParameter>> kept;
    {
        // The reading connection lives in a block of its own, so it is gone before the schema it
        // read is changed underneath.
        CADODatabase db;
        CADORecordset rs(db);
        if (!db.Open(path, CADODatabase::OpenMode::ReadOnly) ||
            !rs.Open("SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master WHERE tbl_name = 'CaseManage' "
                     "AND type IN ('index', 'trigger')"))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::vector<CADOParameter> row(5);
            for (int n = 0; n < 5; ++n)
                rs.GetFieldValue(rs.GetFieldName(n), row[static_cast<size_t>(n)]);
            kept.push_back(row);
        }
    }
    // Deleting the rows from sqlite_master does not free the index pages; it only makes the next
    // connection unaware of them. `sql` runs on that next connection. With CaseID of row 1 set to
    // 0000002, the table's page says 0000002 while the pages of CaseManage_CaseID still say
    // 0000001.
    if (!RunEach(path,
                 {"DELETE FROM sqlite_master WHERE tbl_name = 'CaseManage' AND type IN ('index', 'trigger')", sql}))
        return false;
    // Each row goes back with its old rootpage, so an index is again tied to its untouched pages
    // and now contradicts the table. After a failure on the way the file is left without some of
    // them, and false tells DamagedCopy so.
    for (const std::vector<CADOParameter>& row : kept)
        if (!RunEach(path, {"INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES (?, ?, ?, ?, ?)"},
                     row))
            return false;
    return true;
}

// The damages, each made on a closed copy of ThreeCases, and what is said
// of each.
struct Damage {
    // Also used as data: the test's name is made from it, so two texts must still differ once
    // punctuation has become '_', and the start answered Yes looks for "deletion mark" in it.
    const char* what;
    // Takes the program folder with its closing '/' and returns false when the damage could not be
    // made. It must leave no connection open, as the road that follows expects a closed file.
    std::function<bool(const std::string& programDir)> make;
    const char* said;       // what every road that meets it names
    bool seenByTheCheck;    // the database check finds it (else only the import asks)
    bool startAsks;         // a start keeps the copy and offers the backup
    const char* startTells; // a start that asks nothing says this and mends it ("" quiet)
};

const std::vector<Damage>& Damages()
{
    // Filled when the tests are registered, before any of them runs. The entries therefore touch
    // ThreeCases only inside their lambdas, which run later from DamagedCopy.
    static const std::vector<Damage> damages = {
        {"the case table emptied with its three indexes",
         [](const std::string& dir) {
             // Table and indexes are emptied together so that they agree with each other: zero
             // rows on both sides. Only the case counts, still at 3, show that rows are gone.
             bool ok = EmptyTableLeaf(DatabaseOf(dir), "CaseManage");
             for (const char* index : kCaseIndexes)
                 ok = ok && EmptyIndexLeaf(DatabaseOf(dir), index);
             return ok;
         },
         "the case table holds 0 rows where the case counts (CaseCounts) count 3", true, true, ""},
        {"case 0000002 held by two rows, the unique index listing both",
         [](const std::string& dir) {
             // Three steps on separate connections. The schema text first calls the index a plain
             // one, so that the insert of a second 0000002 is accepted and listed in it; then the
             // text says UNIQUE again. The pages stay well-formed, but they break the rule the
             // schema states.
             const std::string path = DatabaseOf(dir);
             if (!RunEach(path, {"UPDATE sqlite_master SET sql = 'CREATE INDEX CaseManage_CaseID ON CaseManage "
                                 "(CaseID)' WHERE name = 'CaseManage_CaseID'"}))
                 return false;
             {
                 CADODatabase db;
                 if (!db.Open(path, CADODatabase::OpenMode::ReadWrite) || !InsertCase(db, MakeCase("0000002", "OTHER")))
                     return false;
             }
             return RunEach(path, {"UPDATE sqlite_master SET sql = 'CREATE UNIQUE INDEX CaseManage_CaseID ON "
                                   "CaseManage (CaseID)' WHERE name = 'CaseManage_CaseID'"});
         },
         "the case table holds 2 rows of case 0000002, where its index CaseManage_CaseID allows one", true, true, ""},
        {"row 1's case number changed to 0000002 on the table's page",
         [](const std::string& dir) {
             // Row 1 is FIRST, case 0000001. Afterwards rows 1 and 2 both say 0000002 in the
             // table, while the index still lists 0000001 and 0000002 once each, so a look through
             // the index alone shows nothing wrong.
             return EditTableAlone(DatabaseOf(dir), "UPDATE CaseManage SET CaseID = '0000002' WHERE rowid = 1");
         },
         "the case table holds 2 rows of case 0000002", true, true, ""},
        {"a bucket of the case counts renamed within its deletion mark",
         [](const std::string& dir) {
             // Only the bucket's label changes. The number in it stays, so the total for
             // CaseBeDelete = 0 still equals the rows of the table, and only a comparison bucket
             // by bucket can tell the difference.
             return RunEach(DatabaseOf(dir),
                            {"UPDATE CaseCounts SET Bucket = '009' WHERE Bucket = '000' AND CaseBeDelete = 0"});
         },
         "the case counts (CaseCounts) count the cases under other case numbers or lead codes than the case table",
         true, false, ""},
        {"the text index taken from a copy of other names",
         [](const std::string& dir) {
             // A second database with the same case numbers 0000001 to 0000003 but the names
             // OTHERNAME1 to OTHERNAME3. It is closed at the end of the inner block, before it is
             // attached. `other` is declared ahead of the later `db`, so the connection goes
             // before the folder does.
             TempFolder other;
             {
                 CADODatabase db;
                 if (!OpenCaseDatabase(db, other.Path() + "/"))
                     return false;
                 for (int n = 1; n <= 3; ++n)
                     if (!InsertCase(db, MakeCase("000000" + std::to_string(n), "OTHERNAME" + std::to_string(n))))
                         return false;
             }
             CADODatabase db;
             if (!db.Open(DatabaseOf(dir), CADODatabase::OpenMode::ReadWrite) ||
                 !db.Execute("ATTACH DATABASE ? AS other", {DatabaseOf(other.Path() + "/")}))
                 return false;
             // The stored content of the text index is swapped as a whole, rows of both tables
             // together. The result is a sound index in itself, but of names that the case table
             // does not hold.
             for (const char* table : {"CaseText_data", "CaseText_idx"})
                 if (!db.Execute(std::string("DELETE FROM main.") + table) ||
                     !db.Execute(std::string("INSERT INTO main.") + table + " SELECT * FROM other." + table))
                     return false;
             return db.Execute("DETACH DATABASE other");
         },
         "the text index CaseText does not agree with the rows of the case table", true, false,
         "the text index CaseText does not agree with the rows of the case table"},
        {"a row of the imported files pairing NEWCOMER's document with case 0000002",
         [](const std::string& dir) {
             // The row claims that NEWCOMER was already imported as case 0000002, whose folder
             // keeps SECOND's digest. The table, its indexes and the counts are untouched, which
             // is why only the import meets this damage.
             return RunEach(DatabaseOf(dir), {"INSERT INTO ImportedFiles (Digest, CaseID) VALUES (?, '0000002')"},
                            {FileDigest(ThreeCases::Get().newcomer)});
         },
         "pairs the document with case 0000002, whose folder keeps the digest of another document", false, false, ""},
        {"case 0000001's deletion mark changed on the table's page",
         [](const std::string& dir) {
             // The table now marks case 0000001 as deleted, while CaseManage_Deleted still lists
             // row 1 under its former mark. The start goes by the table's row, so after the
             // mending the case counts as deleted.
             return EditTableAlone(DatabaseOf(dir), "UPDATE CaseManage SET CaseBeDelete = 1 WHERE rowid = 1");
         },
         "the index CaseManage_Deleted lists row 1 of the case table under other values than the row holds", true,
         false, "the index CaseManage_Deleted lists row 1 of the case table under other values than the row holds"},
    };
    return damages;
}

// What a road may write: the database, the case folders and the backup
// sets, byte for byte (the start's copy of a damaged file and the log are
// what it keeps, not writes into the store).
std::map<std::string, std::string> StoreFiles(const std::string& programDir)
{
    std::map<std::string, std::string> files;
    files[kCaseDatabaseFile] = TempFolder::ReadFile(DatabaseOf(programDir));
    for (const char* folder : {kArchiveFolder, "Backup"}) {
        // With an error code, a folder that is missing gives an empty walk instead of an
        // exception. Folders are entered with the text "folder", so an empty case folder that
        // appears or vanishes also changes the map.
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(programDir + folder, error))
            files[fs::relative(entry.path(), programDir).string()] =
                entry.is_regular_file() ? TempFolder::ReadFile(entry.path().string()) : std::string("folder");
    }
    return files;
}

// Answers every box at once and keeps its text.
class Boxes : public wxModalDialogHook {
public:
    // Registered for the lifetime of the object. The roads declare it before the window, so it is
    // still answering when the window is closed at the end of the road.
    Boxes() { Register(); }
    ~Boxes() override { Unregister(); }
    std::vector<std::string> texts;
    std::string All() const
    {
        std::string all;
        for (const std::string& text : texts)
            all += text + "\n";
        return all;
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            texts.push_back(box->GetMessage().utf8_string());
        // Anything but wxID_NONE keeps wxWidgets from showing the dialog and becomes the result of
        // ShowModal. Dialogs that are not message boxes are answered the same way, but leave no
        // text.
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Answers the start's boxes and keeps their texts.
class StartUser : public CStartupQuestions {
public:
    explicit StartUser(Answer reply) : m_reply(reply) {}
    Answer Tell(const std::string& text) override
    {
        told.push_back(text);
        return Answer::Yes;
    }
    Answer Ask(const std::string& text) override
    {
        asked.push_back(text);
        return m_reply;
    }
    // Kept apart because the roads check which kind came: a notice in `told`, or a question in
    // `asked` whose reply decides what happens to the database.
    std::vector<std::string> told, asked;

private:
    Answer m_reply;
};

// The parameter is an index into Damages(). Each damage is one test, which takes it down all the
// roads in turn.
class DamagedDatabaseRoads : public testing::TestWithParam<size_t> {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test's body, so no road runs on a
        // half-made folder. The program folder is process-wide state; it points to a temporary one
        // until the loop sets it to the road's own copy, and TearDown clears it.
        ASSERT_EQ(ThreeCases::Get().error, "");
        SetProgramFolder(m_log.Path());
    }
    void TearDown() override { SetProgramFolder(""); }

    // A damaged copy of ThreeCases for one road, in "program" of a folder
    // of its own (what a road writes beside it goes there).
    std::string DamagedCopy(const Damage& damage)
    {
        // The copy is owned by the fixture and lasts until the test ends, so the returned path and
        // the files a road puts in "../" stay valid. Every road gets a new one, so that what one
        // road mends or deletes cannot help the next.
        m_copies.push_back(std::make_unique<TempFolder>());
        const std::string dir = m_copies.back()->Path() + "/program/";
        fs::create_directories(dir);
        fs::copy(ThreeCases::Get().programDir, dir, fs::copy_options::recursive);
        // Only an EXPECT, as ASSERT cannot be used in a function that returns a value. The test
        // fails if the damage was not made, but the road still runs.
        EXPECT_TRUE(damage.make(dir)) << damage.what;
        return dir;
    }

    // Database Management on the program folder, as the program opens it.
    std::unique_ptr<CCaseManage, std::function<void(CCaseManage*)>> OpenManager(CADODatabase& db,
                                                                                const std::string& dir)
    {
        EXPECT_TRUE(OpenCaseDatabase(db, dir)) << db.GetLastError();
        // The context keeps bare pointers. `db` belongs to the caller and must be declared before
        // the window so that it outlives it; the registry belongs to the fixture and is replaced
        // here, so the window of an earlier call must be gone by then.
        m_context.db = &db;
        m_context.programDir = dir;
        m_context.currentCase = &m_current;
        m_registry = std::make_unique<CRegistryStore>(dir + "registry");
        m_context.registry = m_registry.get();
        auto* window = new CCaseManage(nullptr, m_context);
        window->Show();
        // A top-level window is not deleted by Destroy() at once but by the event loop later.
        // Running the loop for a moment lets that happen while the database, the context and the
        // box hook still exist.
        return {window, [](CCaseManage* shown) {
                    shown->Hide();
                    shown->Destroy();
                    RunEventLoopFor(50);
                }};
    }

    TempFolder m_log;
    std::vector<std::unique_ptr<TempFolder>> m_copies;
    ShippedEnglish m_english;
    CaseManagerContext m_context;
    CASE_INFO m_current;
    std::unique_ptr<CRegistryStore> m_registry;
};

TEST_P(DamagedDatabaseRoads, EachRoadNamesTheDamageAndWritesNothing)
{
    const Damage& damage = Damages()[GetParam()];
    SCOPED_TRACE(damage.what);
    const std::string said = damage.said;
    const bool seen = damage.seenByTheCheck;

    // Each road is a lambda, so an ASSERT that fails inside one leaves only that road. The loop at
    // the end still makes its own checks and goes on to the next road.
    const struct Road {
        const char* name;
        std::function<void(const std::string& dir)> run;
    } roads[] = {
        {"aecg_case import",
         [&](const std::string& dir) {
             int status = 0;
             const std::string out =
                 RunAecgCase("import " + Quote(ThreeCases::Get().newcomer) + " " + Quote(dir), &status);
             // Refusal is expected for every damage, not just for those the check sees: the false
             // pairing in ImportedFiles lies on the import's own path.
             EXPECT_NE(status, 0) << out;
             EXPECT_TRUE(Contains(out, "aecg_case: the case database " + DatabaseOf(dir) + " is damaged (")) << out;
             EXPECT_TRUE(Contains(out, said)) << out;
         }},
        {"aecg_case export",
         [&](const std::string& dir) {
             int status = 0;
             // Beside the program folder, not in it, so a file that is written does not count as a
             // change of the store.
             const std::string file = dir + "../1.xml";
             const std::string out =
                 RunAecgCase("export " + Quote(dir + "Archive/0000001") + " " + Quote(file), &status);
             // The export must fail exactly when the check sees the damage. The false pairing does
             // not concern case 0000001, so there the export succeeds and the file is read back to
             // show that it is FIRST's.
             EXPECT_EQ(status != 0, seen) << out;
             if (seen) {
                 EXPECT_TRUE(Contains(out, said)) << out;
                 EXPECT_FALSE(fs::exists(file));
             } else {
                 case_info_dev patient;
                 ASSERT_EQ(ReadAecgPatientInfo(file, patient), 0);
                 EXPECT_EQ(patient.strName, "FIRST");
             }
         }},
        {"aecg_case export-info",
         [&](const std::string& dir) {
             int status = 0;
             const std::string file = dir + "../1-info.xml";
             const std::string out =
                 RunAecgCase("export-info " + Quote(dir + "Archive/0000001") + " " + Quote(file), &status);
             EXPECT_EQ(status != 0, seen) << out;
             if (seen) {
                 EXPECT_TRUE(Contains(out, said)) << out;
                 EXPECT_FALSE(fs::exists(file));
             } else {
                 EXPECT_TRUE(Contains(TempFolder::ReadFile(file), "<Name>FIRST</Name>"));
             }
         }},
        {"the Import dialog's pass",
         [&](const std::string& dir) {
             const std::string source = dir + "../incoming";
             fs::create_directories(source);
             fs::copy_file(ThreeCases::Get().newcomer, source + "/NEWCOMER.aECG");
             ImportSettings settings;
             settings.importSource = 1;
             settings.localPath = source;
             const ImportPassResult pass = CCaseImporter(dir, settings).RunPass();
             EXPECT_EQ(pass.imported, 0);
             // The pass may name the damage as its own error, as the reason for a file set aside,
             // or in the log. The three are joined, and it is enough that one of them says it.
             std::string reasons = pass.error;
             for (const SetAsideFile& file : pass.setAside)
                 reasons += "\n" + file.reason;
             reasons += "\n" + TempFolder::ReadFile(dir + "log/Log.txt");
             EXPECT_TRUE(Contains(reasons, said)) << reasons;
             EXPECT_TRUE(fs::exists(source + "/NEWCOMER.aECG")) << "the document waits for the database";
         }},
        {"a start answered Yes",
         [&](const std::string& dir) {
             CADODatabase db;
             // The order matters: the file is examined while closed, then opened according to the
             // finding, and only then settled with the user's answers. All three steps share the
             // one finding.
             CaseDatabaseFinding finding = ExamineCaseDatabase(dir, MakeDate(2024, 5, 6, 7, 8, 9));
             std::string error;
             ASSERT_TRUE(OpenExaminedCaseDatabase(db, dir, finding, error)) << error;
             StartUser user(Answer::Yes);
             const CaseDatabaseOutcome outcome = SettleCaseDatabase(db, finding, dir, dir + "Backup", user);
             // One question for damages that cost or repeat rows, none for the rest. A Yes brings
             // back the backup set, so the outcome is Whole and all three cases are there again.
             ASSERT_EQ(user.asked.size(), damage.startAsks ? 1u : 0u);
             if (damage.startAsks) {
                 EXPECT_TRUE(Contains(user.asked[0], said)) << user.asked[0];
                 EXPECT_TRUE(Contains(user.asked[0], "Restore the newest database backup (24-01-01, 3 cases)"))
                     << user.asked[0];
                 EXPECT_EQ(outcome, CaseDatabaseOutcome::Whole);
             }
             if (*damage.startTells != '\0') {
                 ASSERT_EQ(user.told.size(), 1u);
                 EXPECT_TRUE(Contains(user.told[0], damage.startTells)) << user.told[0];
                 EXPECT_TRUE(Contains(user.told[0], "rebuilt from the 3 cases")) << user.told[0];
             }
             if (!damage.startAsks && *damage.startTells == '\0')
                 EXPECT_TRUE(user.told.empty()) << user.told.front();
             // What the list shows after: the three patients, by name too.
             CASE_QUERY_INFO everyCase;
             everyCase.Flags = CASE_QUERY_DELETED;
             // For the changed deletion mark the table is believed, so case 0000001 is looked for
             // among the deleted: one row. In all other cases three undeleted rows are expected.
             // The renamed bucket's text also contains "deletion mark", but its startTells is
             // empty, so it asks for 0.
             everyCase.Deleted = *damage.startTells != '\0' && Contains(damage.what, "deletion mark") ? 1 : 0;
             std::vector<CASE_INFO> rows;
             ASSERT_TRUE(ReadCasePage(db, everyCase, 1, rows, MakeDate(2024, 5, 6)));
             if (everyCase.Deleted == 0)
                 EXPECT_EQ(rows.size(), 3u);
             else
                 ASSERT_EQ(rows.size(), 1u);
             // Without the CASE_QUERY_DELETED flag the query sets no condition on the mark, so
             // FIRST must be found by name even where it now counts as deleted.
             CASE_QUERY_INFO named;
             named.Flags = CASE_QUERY_NAME;
             named.Name = "FIRST";
             ASSERT_TRUE(ReadCasePage(db, named, 1, rows, MakeDate(2024, 5, 6)));
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0].CaseID, "0000001");
             db.Close();
             std::string why;
             // Any damage the check could see must be gone from the file after the start. For the
             // false pairing, which it does not see, this line demands nothing.
             EXPECT_TRUE(CheckCaseDatabaseForWriting(dir, true, why) || !seen) << why;
         }},
        {"a start answered No",
         [&](const std::string& dir) {
             const auto before = StoreFiles(dir);
             CADODatabase db;
             CaseDatabaseFinding finding = ExamineCaseDatabase(dir, MakeDate(2024, 5, 6, 7, 8, 9));
             std::string error;
             ASSERT_TRUE(OpenExaminedCaseDatabase(db, dir, finding, error)) << error;
             StartUser user(Answer::No);
             const CaseDatabaseOutcome outcome = SettleCaseDatabase(db, finding, dir, dir + "Backup", user);
             // Closed before the files are compared, so that the comparison reads the database as
             // the start left it on disk.
             db.Close();
             // No case folder is offered beside a table that lost or
             // repeats rows, nothing is made down to it.
             ASSERT_EQ(user.asked.size(), damage.startAsks ? 1u : 0u);
             // After a No the store must be unchanged byte for byte, and the kept copy must equal
             // the damaged file. The other branch is met by the renamed bucket alone: seen by the
             // check, no question, no notice, only a line in the log.
             if (damage.startAsks) {
                 EXPECT_TRUE(Contains(user.asked[0], said)) << user.asked[0];
                 EXPECT_TRUE(Contains(user.asked[0], finding.keptCopy)) << user.asked[0];
                 EXPECT_EQ(TempFolder::ReadFile(finding.keptCopy), before.at(kCaseDatabaseFile));
                 EXPECT_EQ(outcome, CaseDatabaseOutcome::Untrusted);
                 EXPECT_TRUE(StoreFiles(dir) == before) << "the start wrote into the damaged store";
             } else if (*damage.startTells == '\0' && seen) {
                 // Counts are made from the whole rows again (rule 7), the log says so.
                 EXPECT_TRUE(Contains(TempFolder::ReadFile(dir + "log/Log.txt"),
                                      "the case counts disagreed with the case table and was made again"));
             }
             if (!damage.startAsks && *damage.startTells == '\0')
                 EXPECT_TRUE(user.told.empty());
         }},
        {"Database Management's list",
         [&](const std::string& dir) {
             const auto before = StoreFiles(dir);
             Boxes boxes;
             CADODatabase db;
             const auto window = OpenManager(db, dir);
             if (seen) {
                 // The box comes from the event loop after the window is shown, so the road waits
                 // for it, 20 seconds at most. Exactly one box is allowed for one damage.
                 EXPECT_TRUE(RunEventLoopUntil([&] { return !boxes.texts.empty(); }, 20000));
                 ASSERT_EQ(boxes.texts.size(), 1u);
                 EXPECT_TRUE(Contains(boxes.texts[0], "The case database is damaged (")) << boxes.texts[0];
                 EXPECT_TRUE(Contains(boxes.texts[0], said)) << boxes.texts[0];
                 EXPECT_EQ(window->DatabaseDamage().empty(), false);
             } else {
                 RunEventLoopFor(200);
                 EXPECT_TRUE(boxes.texts.empty()) << boxes.All();
                 EXPECT_EQ(window->GetList()->GetItemCount(), 3);
             }
             EXPECT_TRUE(StoreFiles(dir) == before);
         }},
        {"Database Management's search",
         [&](const std::string& dir) {
             const auto before = StoreFiles(dir);
             Boxes boxes;
             CADODatabase db;
             const auto window = OpenManager(db, dir);
             // The box the opening shows first.
             if (seen)
                 ASSERT_TRUE(RunEventLoopUntil([&] { return !boxes.texts.empty(); }, 20000));
             // Lets events still waiting from the opening run out before the texts are cleared, so
             // that a box counted below can only come from the search.
             RunEventLoopFor(100);
             boxes.texts.clear();
             auto* name = dynamic_cast<wxTextCtrl*>(window->FindWindow(1182));
             ASSERT_NE(name, nullptr);
             // ChangeValue sends no text event, unlike SetValue, so the only search is the
             // RunQuery call that follows.
             name->ChangeValue("FIRST");
             window->RunQuery();
             if (seen) {
                 ASSERT_EQ(boxes.texts.size(), 1u);
                 EXPECT_TRUE(Contains(boxes.texts[0], said)) << boxes.texts[0];
             } else {
                 EXPECT_TRUE(boxes.texts.empty()) << boxes.All();
                 ASSERT_EQ(window->GetList()->GetItemCount(), 1);
                 EXPECT_EQ(window->GetList()->GetItemText(0, 0), "0000001");
             }
             EXPECT_TRUE(StoreFiles(dir) == before);
         }},
        {"Database Management's delete",
         [&](const std::string& dir) {
             const auto before = StoreFiles(dir);
             Boxes boxes;
             CADODatabase db;
             const auto window = OpenManager(db, dir);
             // The box the opening shows first.
             if (seen)
                 ASSERT_TRUE(RunEventLoopUntil([&] { return !boxes.texts.empty(); }, 20000));
             RunEventLoopFor(100);
             boxes.texts.clear();
             wxListCtrl* list = window->GetList();
             // The last row listed: the second 0000002 where two rows hold it.
             const long last = list->GetItemCount() - 1;
             // The emptied table leaves nothing to select. The road ends here, and the loop's own
             // comparison still proves that nothing was written.
             if (last < 0) {
                 EXPECT_TRUE(seen);
                 return;
             }
             list->SetItemState(last, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
             // Read before the delete, because the row may be gone from the list afterwards.
             const std::string chosen = list->GetItemText(last, 0).utf8_string();
             window->DeleteSelected();
             if (seen) {
                 ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
                 EXPECT_TRUE(Contains(boxes.texts[0], said)) << boxes.texts[0];
                 EXPECT_TRUE(StoreFiles(dir) == before) << "a case was deleted from the damaged database";
             } else {
                 EXPECT_EQ(chosen, "0000003");
                 EXPECT_FALSE(fs::exists(dir + "Archive/0000003")) << boxes.All();
                 EXPECT_TRUE(fs::exists(dir + "Archive/0000002"));
             }
         }},
        {"Database Management's Restore Case",
         [&](const std::string& dir) {
             CADODatabase db;
             // Opened directly, without the start's examination, so the restore has to find the
             // damage by itself.
             ASSERT_TRUE(OpenCaseDatabase(db, dir)) << db.GetLastError();
             OverwriteMemory memory;
             std::string caseId, why;
             // The archive is of FIRST, whose case already exists. The callback always agrees to
             // overwrite, so a Failed result cannot come from the user's refusal.
             const CaseRestoreResult result = RestoreCaseArchive(
                 db, ThreeCases::Get().caseArchive, dir + kArchiveFolder, memory,
                 [](const std::string&, const std::string&) { return OverwriteAnswer::Yes; }, &caseId, &why);
             EXPECT_EQ(result, seen ? CaseRestoreResult::Failed : CaseRestoreResult::Restored) << why;
             if (seen)
                 EXPECT_TRUE(Contains(why, said)) << why;
         }},
        {"the database backup",
         [&](const std::string& dir) {
             const auto before = StoreFiles(dir);
             std::string why;
             // Uses the name of the set that ThreeCases already made. A backup that went ahead on
             // a damaged database would replace the good set, and the comparison below would show
             // it.
             const int made = BackupCaseDatabase(dir.substr(0, dir.size() - 1), dir + "Backup", "cmg240101", 0, &why);
             EXPECT_EQ(made, seen ? 0 : 1) << why;
             if (seen) {
                 EXPECT_TRUE(Contains(why, said)) << why;
                 EXPECT_TRUE(StoreFiles(dir) == before) << "the backup set was replaced";
                 EXPECT_TRUE(Contains(TempFolder::ReadFile(dir + "log/Log.txt"), said));
             }
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const std::string dir = DamagedCopy(damage);
        // The program's own folder: its log, and the folder deletes stay in.
        SetProgramFolder(dir.substr(0, dir.size() - 1));
        // Every page well-formed: the engine's page check passes each damage.
        {
            // In a block of its own, so the file is closed again before the snapshot is taken and
            // the road begins.
            CADODatabase db;
            std::string findings;
            ASSERT_TRUE(db.Open(DatabaseOf(dir), CADODatabase::OpenMode::ReadOnly));
            ASSERT_TRUE(QuickCheckDatabase(db, findings)) << findings;
        }
        const auto before = StoreFiles(dir);
        // Roads that may change the store are picked by words in their names, so renaming a road
        // can switch its check off. Delete, Restore Case and backup do their work only where the
        // damage is unseen; the two starts may mend, and check the store themselves.
        const bool writes = (!seen && (Contains(road.name, "delete") || Contains(road.name, "Restore Case") ||
                                       Contains(road.name, "backup"))) ||
                            Contains(road.name, "a start");
        road.run(dir);
        if (!writes)
            EXPECT_TRUE(StoreFiles(dir) == before) << "written into the damaged store";
        // 0000004 is the number that would follow the three cases. No road may leave a folder for
        // it, which would mean NEWCOMER had been imported after all.
        EXPECT_FALSE(fs::exists(dir + "Archive/0000004"));
    }
}

// The end of the range is not included, so the indexes run over the whole list, and a damage added
// to Damages() becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(EveryDamage, DamagedDatabaseRoads, testing::Range(size_t {0}, Damages().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             // Test names may not hold spaces or punctuation: "row 1's case"
                             // becomes "row_1_s_case". The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (const char c : std::string(Damages()[info.param].what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
