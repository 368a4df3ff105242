#pragma once

// The digest by which a document is known as imported (the table and its
// rules: ImportedFileTable.h).

#include "workstation/casestore/ImportedFileTable.h"

#include <string>
#include <string_view>

// Results: the lower-case hex SHA-256 of the file; "" when it cannot be read.
std::string FileDigest(const std::string& path);
// The same of bytes already read.
std::string BytesDigest(std::string_view bytes);
