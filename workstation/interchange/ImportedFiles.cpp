#include "workstation/interchange/ImportedFiles.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

bool EnsureTable(CADODatabase& db)
{
    return db.Execute("CREATE TABLE IF NOT EXISTS ImportedFiles (Digest TEXT PRIMARY KEY, CaseID TEXT NOT NULL)");
}

} // namespace

std::string FileDigest(const std::string& path)
{
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0)
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        ok = n > 0 && EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

bool FindImportedCase(CADODatabase& db, const std::string& digest, std::string& caseId)
{
    caseId.clear();
    if (!EnsureTable(db))
        return false;
    CADORecordset rs(db);
    if (!rs.Open("SELECT f.CaseID AS CaseID FROM ImportedFiles f JOIN CaseManage c ON c.CaseID = f.CaseID "
                 "WHERE f.Digest = ? AND c.CaseBeDelete = 0",
                 {digest}))
        return false;
    if (!rs.IsEOF())
        rs.GetFieldValue("CaseID", caseId);
    return true;
}

bool RememberImportedCase(CADODatabase& db, const std::string& digest, const std::string& caseId)
{
    return EnsureTable(db) &&
           db.Execute("INSERT OR REPLACE INTO ImportedFiles (Digest, CaseID) VALUES (?, ?)", {digest, caseId});
}
