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

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext StartDigest()
{
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        context.reset();
    return context;
}

// The digest in lower-case hex; "" when it cannot be finished.
std::string FinishDigest(EVP_MD_CTX* context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1)
        return {};
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

} // namespace

std::string FileDigest(const std::string& path)
{
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0)
        return {};
    DigestContext context = StartDigest();
    bool ok = context != nullptr;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        ok = n > 0 && EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(n)) == 1;
    }
    ::close(fd);
    return ok ? FinishDigest(context.get()) : std::string();
}

std::string BytesDigest(std::string_view bytes)
{
    DigestContext context = StartDigest();
    if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1)
        return {};
    return FinishDigest(context.get());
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
