#pragma once

// Which documents have become cases, so that the same document imported a
// second time is refused instead of making a second case. Every road that
// imports a document, lists a case folder again or restores a case asks and
// tells here.
//
// Rules:
// 1. A document is known by the SHA-256 of its bytes (64 lower-case hex
//    digits), whatever its name or folder; the table "ImportedFiles" of the
//    case database keeps the digest with the case ID it became.
// 2. A document counts as imported only while its case is listed (a row
//    that is not soft-deleted): a document whose case was deleted may come
//    in again.
// 3. The case folder keeps the digest too (kImportedFromFile),
//    written into the import's stage so that it takes its place with the
//    case. A case folder listed again, or restored from an archive, tells
//    the table what it keeps, so a database made anew still knows which
//    documents its cases came from.
// 4. The lookup rests on no single index: the table's rows are read
//    themselves, and the case's row is looked for through two indexes of
//    the case table, so that an index that misses entries cannot let a
//    document in twice.
// 5. At start-up the table is checked with its index (integrity_check of
//    that table alone); an index that disagrees with its rows is built
//    again, a digest the table holds twice keeping its newest row, as a
//    replacing write would have. Rows the index lists that the table lacks
//    are rows the table lost: once the index is built again, what every
//    listed case's folder keeps (rule 3) is recorded again.
// 6. An import asks the case folders too: every folder's kept digest when
//    the index lists the document's digest and the table lacks its row, and
//    the kept digest of each folder no row lists (a database made anew, a
//    restored backup), so the same document never makes a second case.
// 7. A row that pairs the document with a case whose folder keeps another
//    document's digest is damage: the folder came with the case (rule 3),
//    so the row is not the case's. Neither is the document taken as that
//    case's nor imported: the import is refused, naming the damage. A folder
//    that keeps no digest (or is gone) leaves the row its word.

#include <string>

class CADODatabase;

// Rule 3: the member file of a case folder that keeps the digest.
inline constexpr const char* kImportedFromFile = "ImportedFrom.sha256";

// Results: true when the lookup could be made, with `caseId` the listed
// case the document became ("" when none); false with `error`.
bool FindImportedCase(CADODatabase& db, const std::string& digest, std::string& caseId, std::string& error);

// What rule 6 found of a document.
struct ImportedDocument {
    std::string caseId;    // "" when it was not imported before
    bool unlisted = false; // its case folder is in `archiveDir`, listed by no row
    std::string damage;    // rule 7 in plain words; "" when none
};

// Rules 2, 4, 6 and 7, over the table and the case folders of `archiveDir`.
// Results: true when it could be told, with `found`; false with `error` (and
// `found.damage` for rule 7).
bool FindImportedDocument(CADODatabase& db, const std::string& archiveDir, const std::string& digest,
                          ImportedDocument& found, std::string& error);

// Records that the document became the case (replacing what the table held
// for it). Results: true when recorded; false with the database's error.
bool RememberImportedCase(CADODatabase& db, const std::string& digest, const std::string& caseId);

// Rule 3: writes the digest into the (staged) case folder. Results: true
// when written; false with `error`.
bool KeepImportedDigest(const std::string& folder, const std::string& digest, std::string& error);

// Rule 3: the digest a case folder keeps; "" when it keeps none.
std::string KeptImportedDigest(const std::string& caseFolder);

// Rule 3: records the digest the folder keeps, if any, as the case's.
// Results: true when there was none or it is recorded.
bool RememberKeptDigest(CADODatabase& db, const std::string& caseFolder, const std::string& caseId);

// What rule 5 did.
struct ImportedFilesRepair {
    bool remade = false;      // the index disagreed with the rows and was built again
    int lostRows = 0;         // rows the index listed that the table had lost
    int takenFromFolders = 0; // documents recorded again from the case folders
};

// Rule 5, the case folders in `archiveDir`. Results: true when the table
// agrees with its index (made so when it did not, as `repair` says); false
// with `error`.
bool KeepImportedFilesWhole(CADODatabase& db, const std::string& archiveDir, ImportedFilesRepair& repair,
                            std::string& error);
