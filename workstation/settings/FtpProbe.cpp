/*
 * Tests an FTP server by logging in and listing one folder, and throws the listing away. The
 * address and port are checked first, so bad input is turned down before libcurl is used. The
 * folder is then escaped name by name into a URL, one blocking transfer runs under a time limit,
 * and libcurl's code is mapped to a FtpProbeResult. The call can wait as long as the limit allows,
 * so the calling thread has to be able to stand still for that time.
 */
#include "workstation/settings/FtpProbe.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>

namespace {

// libcurl takes any count other than the one it passed in as a write error and stops the transfer,
// so the full size is reported although nothing is kept.
size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

bool ValidPort(const std::string& text, int& port)
{
    if (text.empty()) {
        port = 21;
        return true;
    }
    // The whole text has to be a number: "21a" stops before the end and is refused, as are " 21"
    // and "+21", because from_chars skips neither blanks nor a plus sign. "70000" parses but fails
    // the range test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port >= 1 && port <= 65535;
}

// Each folder name escaped; the address ends with '/' so the folder is listed.
std::string EscapedPath(CURL* curl, const std::string& path)
{
    std::string out = "/";
    std::size_t start = 0;
    // Both kinds of slash separate names and empty names are dropped, so "\pub//ecg" becomes
    // "/pub/ecg/" and an empty path stays "/". The path is split before it is escaped, because
    // escaping would also encode the separators.
    while (start <= path.size()) {
        std::size_t slash = path.find_first_of("/\\", start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string name = path.substr(start, slash - start);
        if (!name.empty()) {
            char* escaped = curl_easy_escape(curl, name.c_str(), static_cast<int>(name.size()));
            if (escaped) {
                out += escaped;
                out += '/';
                // The escaped text was allocated by libcurl and has to be released with its own
                // function.
                curl_free(escaped);
            }
        }
        start = slash + 1;
    }
    return out;
}

} // namespace

FtpProbeResult ProbeFtpServer(const FtpProbeSettings& settings, int limit_ms, std::string* detail)
{
    in_addr address {};
    int port = 0;
    // inet_pton takes only a numeric address, so a host name is refused here and no name lookup
    // takes place.
    if (inet_pton(AF_INET, settings.ip.c_str(), &address) != 1 || !ValidPort(settings.port, port))
        return FtpProbeResult::BadAddress;

    static std::once_flag initialised;
    // The global set-up of libcurl has to run once before the first handle; call_once keeps that
    // true when two threads probe at the same time.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // The handle is cleaned up on every way out of the function.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return FtpProbeResult::Failed;

    const std::string url =
        "ftp://" + settings.ip + ":" + std::to_string(port) + EscapedPath(curl.get(), settings.path);
    // The buffer starts empty, so after the transfer its first character tells whether libcurl
    // wrote a message of its own.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which matters when the probe runs beside
    // other threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // This limit covers the whole exchange, connecting included. It should be above zero, because
    // libcurl takes 0 as no limit.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit_ms));
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit_ms));
    // Asks for the bare names only, which is enough to show that the folder opens.
    curl_easy_setopt(curl.get(), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl.get(), CURLOPT_USERNAME, settings.anonymous ? "anonymous" : settings.login.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, settings.anonymous ? "" : settings.password.c_str());
    // Active mode: the server connects back to this machine, and "-" lets libcurl use the
    // machine's own address. Without this option libcurl uses passive mode.
    if (!settings.passive)
        curl_easy_setopt(curl.get(), CURLOPT_FTPPORT, "-");

    const CURLcode code = curl_easy_perform(curl.get());
    // The detail is filled on success too, with libcurl's general text for the code when the
    // buffer is empty. After BadAddress, or when no handle could be made, it is left untouched.
    if (detail)
        *detail = error[0] ? error : curl_easy_strerror(code);
    switch (code) {
    case CURLE_OK:
        return FtpProbeResult::Ok;
    case CURLE_COULDNT_CONNECT:
        return FtpProbeResult::CannotConnect;
    case CURLE_LOGIN_DENIED:
        return FtpProbeResult::LoginRefused;
    case CURLE_REMOTE_ACCESS_DENIED:
    // A folder that does not exist and one the login may not enter give the same result.
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return FtpProbeResult::FolderMissing;
    case CURLE_OPERATION_TIMEDOUT:
        return FtpProbeResult::TimedOut;
    default:
        return FtpProbeResult::Failed;
    }
}
