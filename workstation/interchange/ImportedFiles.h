#pragma once

// Which source files have become cases, so that the same file imported a
// second time is refused instead of silently making a second case.
//
// Rules:
// 1. A file is known by the SHA-256 of its bytes, whatever its name or
//    folder; the table "ImportedFiles" of the case database keeps the digest
//    with the case ID it became.
// 2. A file counts as imported only while its case is listed (a row that is
//    not soft-deleted): a file whose case was deleted may come in again.

#include <string>

class CADODatabase;

// Results: the lower-case hex SHA-256 of the file; "" when it cannot be read.
std::string FileDigest(const std::string& path);

// Results: true when the table could be read, with `caseId` the listed case
// the file became ("" when none).
bool FindImportedCase(CADODatabase& db, const std::string& digest, std::string& caseId);

// Records that the file became the case. Results: true when recorded.
bool RememberImportedCase(CADODatabase& db, const std::string& digest, const std::string& caseId);
