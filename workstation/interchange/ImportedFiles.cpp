/*
 * Hashes a file, read in pieces, or bytes in memory with SHA-256 through an OpenSSL context that
 * is started, fed and finished in that order; a failed step yields an empty string.
 */
#include "workstation/interchange/ImportedFiles.h"

#include "platform/AtomicFile.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext StartDigest()
{
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // A context that fails to initialise is freed here, leaving callers only null to test.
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
        // Zero padding keeps two digits a byte (10 gives "0a"), so a SHA-256 text has 64
        // characters.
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
        // End of file leaves ok true, so an empty file still gets a digest.
        if (n == 0)
            break;
        // A failed read gives -1; testing n first keeps it from being cast to a huge size.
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
