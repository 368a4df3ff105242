/*
 * Makes a directory with mkdtemp and deletes it on destruction; an empty m_path marks failure.
 */
#include "platform/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>

ScratchFolder::ScratchFolder(const std::string& prefix, const std::string& parent)
{
    std::error_code ec;
    const std::filesystem::path base =
        parent.empty() ? std::filesystem::temp_directory_path(ec) : std::filesystem::path(parent);
    if (ec)
        return;
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so pattern becomes the real path.
    if (::mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    // With ec, a failed removal doesn't throw from the destructor.
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}
