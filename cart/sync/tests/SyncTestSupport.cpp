/*
 * Gives tests a scratch folder keyed by process id and emptied on each call, and writes and reads
 * whole files as raw bytes.
 */
#include "cart/sync/tests/SyncTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace synctest {

std::string FreshFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("cartsync-" + std::to_string(::getpid())) / name;
    std::error_code ec;
    // The error-code overload keeps a failed removal from throwing; a folder not there yet is no
    // error.
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder.string();
}

void WriteText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace synctest
