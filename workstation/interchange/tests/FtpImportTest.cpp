/*
 * Runs the FTP import against a real server on the loopback address, started as a child process
 * for each test. A test lays out files below the server's root, starts the server, derives the
 * import settings from its port and then calls either the importer or the listing function
 * directly. Results are checked on the server's disk, in its rename log, in the program folder and
 * in the case database. Where the Python server module is missing, the tests are skipped.
 */
#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// An FTP server on the loopback address for one test (Debian's pyftpdlib under
// the system Python), which stops when its test ends it or is gone, and logs
// the renames it served.
const char* const kServer = R"(
import os, sys, time
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
import logging
from pyftpdlib.log import config_logging
config_logging(level=logging.WARNING)
root, portfile, log = sys.argv[1], sys.argv[2], sys.argv[3]
class Handler(FTPHandler):
    def ftp_RNFR(self, path):
        with open(log, 'a') as f:
            f.write('RNFR ' + self.fs.fs2ftp(path) + '\n')
        return FTPHandler.ftp_RNFR(self, path)
if len(sys.argv) > 4 and sys.argv[4] == 'nomlsd':
    def refuse(self, path):
        self.respond('502 Command not implemented.')
    Handler.ftp_MLSD = refuse
auth = DummyAuthorizer()
auth.add_user('ecg', 's3cret', root, perm='elradfmwMT')
Handler.authorizer = auth
server = FTPServer(('127.0.0.1', 0), Handler)
server.max_cons = 16
with open(portfile + '.tmp', 'w') as f:
    f.write(str(server.address[1]))
os.rename(portfile + '.tmp', portfile)
# Serves until the test ends it, or its test is gone.
parent = os.getppid()
while os.getppid() == parent:
    server.serve_forever(timeout=0.2, blocking=False)
)";

// Owns the server process from construction to destruction. The constructor writes the script,
// forks and waits for the port file; a port of 0 afterwards means the server did not come up, so a
// test must check Port() before using it. Declare it after the temporary folder: it is then
// destroyed first, while the folder with its script and log still exists.
class LoopbackFtpServer {
public:
    static constexpr int kStartLimit_s = 60;

    LoopbackFtpServer(const std::string& root, const std::string& work, bool withMlsd = true)
    {
        const std::string script = work + "/server.py";
        WriteText(script, kServer);
        m_log = work + "/ftp.log";
        // The script binds to port 0, so the system picks a free one, and reports it here. It
        // writes a ".tmp" file and renames it, so once this name exists the number in it is
        // complete.
        const std::string portFile = work + "/port";
        m_pid = fork();
        if (m_pid == 0) {
            // The argument list ends at the first nullptr. With MLSD the script therefore sees
            // four entries in sys.argv, itself included; without it a fifth, which makes it answer
            // MLSD with 502.
            execl("/usr/bin/python3", "python3", script.c_str(), root.c_str(), portFile.c_str(), m_log.c_str(),
                  withMlsd ? nullptr : "nomlsd", nullptr);
            // Reached only if execl failed. _exit ends the child without running the exit handlers
            // or flushing the buffers it inherited from the test program.
            _exit(127);
        }
        // Python starting on a loaded machine takes its time: the port is
        // waited for until the server names it or has ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartLimit_s);
        while (m_pid > 0 && !fs::exists(portFile) && std::chrono::steady_clock::now() < deadline) {
            // WNOHANG returns 0 while the child runs and its id once it has ended. That call also
            // reaps it, so the id is forgotten here; otherwise the destructor could signal an
            // unrelated process that got the same number.
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (fs::exists(portFile))
            m_port = std::stoi(ReadText(portFile));
    }
    ~LoopbackFtpServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Waiting without WNOHANG reaps the child and makes sure the server has really ended
            // before the test goes on.
            waitpid(m_pid, nullptr, 0);
        }
    }
    int Port() const { return m_port; }
    // Holds one line per RNFR command, the first half of an FTP rename. The script opens the log
    // only on such a command, so there is no file before the first rename.
    std::string Log() const { return ReadText(m_log); }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_log;
};

// The import settings of the loopback server's "ecg" user and folder.
ImportSettings LoopbackSettings(const LoopbackFtpServer& server)
{
    // Login and password must match the user added in the server script, and the path is relative
    // to the root folder given to the server. The port is read here, so the server must already be
    // up.
    ImportSettings settings;
    settings.importSource = 0;
    settings.ftpAddress = "127.0.0.1";
    settings.ftpPort = std::to_string(server.Port());
    settings.ftpLogin = "ecg";
    settings.ftpPassword = "s3cret";
    settings.ftpPassive = 1;
    settings.ftpPath = "/ecg";
    settings.requestTimeoutS = 20;
    return settings;
}

bool HavePyftpdlib()
{
    // Asks the same interpreter that will run the server; the exit status is 0 only if the import
    // succeeds.
    return RunCommand("/usr/bin/python3 -c 'import pyftpdlib' >/dev/null 2>&1") == 0;
}

TEST(FtpImport, EachFileIsImportedAndMovedOnce)
{
    if (!HavePyftpdlib())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    TempFolder temp;
    const std::string root = temp.Path() + "/ftproot";
    // A folder whose own name ends in .aECG: it matches like a file would and is searched, unlike
    // the plain 2024 folder next to it.
    fs::create_directories(root + "/ecg/2024.aECG");
    fs::create_directories(root + "/ecg/2024");
    MakeStampedAecg(root + "/ecg/1.aECG", "r");
    WriteText(root + "/ecg/1.info", "<otherparam><caseName>Remote</caseName></otherparam>");
    MakeStampedAecg(root + "/ecg/2024.aECG/3.aECG", "r");
    MakeStampedAecg(root + "/ecg/2024/4.aECG", "r"); // a folder that does not match is not searched
    // Made with a different last argument than the others: this file must be neither listed nor
    // imported, and has to stay where it is.
    MakeStampedAecg(root + "/ecg/bad.aECG", "r", 12, false);
    LoopbackFtpServer server(root, temp.Path());
    ASSERT_GT(server.Port(), 0) << "the FTP server did not start";

    const std::string programDir = temp.Path() + "/prog/";
    fs::create_directories(programDir);
    const ImportSettings settings = LoopbackSettings(server);
    CCaseImporter importer(programDir, settings);

    std::string error;
    // Listing must leave the files in place, since the pass below still has to find and import
    // both.
    const std::vector<case_info_dev> listed = importer.List(&error);
    ASSERT_EQ(listed.size(), 2u) << error;
    EXPECT_EQ(listed[0].strFileName, "/ecg/1.aECG");
    EXPECT_EQ(listed[1].strFileName, "/ecg/2024.aECG/3.aECG");

    const ImportPassResult pass = importer.RunPass();
    EXPECT_EQ(pass.imported, 2) << pass.error;
    // A served file moves to a "done" folder beside it, renamed to the seven-digit case number, an
    // underscore and its old name. The info file takes the number of its ECG file, and the archive
    // folder uses the same number.
    EXPECT_TRUE(fs::exists(root + "/ecg/done/0000001_1.aECG"));
    EXPECT_TRUE(fs::exists(root + "/ecg/done/0000001_1.info"));
    EXPECT_TRUE(fs::exists(root + "/ecg/2024.aECG/done/0000002_3.aECG"));
    EXPECT_TRUE(fs::exists(root + "/ecg/bad.aECG"));
    EXPECT_TRUE(fs::exists(root + "/ecg/2024/4.aECG"));
    EXPECT_TRUE(fs::exists(programDir + "Archive/0000001/ecg.kdx"));
    EXPECT_EQ(ReadText(programDir + "Archive/0000001/info.xml").find("Remote") != std::string::npos, true);

    // A second pass finds nothing: each file was moved exactly once.
    EXPECT_EQ(importer.RunPass().imported, 0);
    // Read after the second pass, so the count covers both: a file moved again would add a fourth
    // line.
    const std::string log = server.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log; // two ECG files and one info file
    // Work copies do not outlive the pass.
    EXPECT_TRUE(!fs::exists(programDir + "datatmp") || fs::is_empty(programDir + "datatmp"));

    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    CADORecordset rs(db);
    ASSERT_TRUE(rs.Open("SELECT CaseID FROM CaseManage"));
    int rows = 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        ++rows;
    // One row for each imported file; the second pass must not have added another.
    EXPECT_EQ(rows, 2);
}

TEST(FtpImport, ServersWithoutMlsdAreListedThroughList)
{
    if (!HavePyftpdlib())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    TempFolder temp;
    const std::string root = temp.Path() + "/ftproot";
    // Blanks in folder and file names are the hard part of a LIST answer, where the name follows
    // other columns in a line of text. Cutting it at a blank would lose "x y.aECG" or "2 b.aECG".
    fs::create_directories(root + "/ecg/x y.aECG");
    MakeStampedAecg(root + "/ecg/1.aECG", "r");
    MakeStampedAecg(root + "/ecg/x y.aECG/2 b.aECG", "r");
    LoopbackFtpServer server(root, temp.Path(), false);
    ASSERT_GT(server.Port(), 0);
    const ImportSettings settings = LoopbackSettings(server);
    std::vector<case_info_dev> list;
    std::string error;
    ASSERT_TRUE(FetchFtpCaseFiles(settings, temp.Path() + "/work/", list, &error)) << error;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].strFileName, "/ecg/1.aECG");
    EXPECT_EQ(list[1].strFileName, "/ecg/x y.aECG/2 b.aECG");
}

TEST(FtpImport, RefusedLoginAndDeadServerListNothingQuickly)
{
    if (!HavePyftpdlib())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    TempFolder temp;
    fs::create_directories(temp.Path() + "/root");
    LoopbackFtpServer server(temp.Path() + "/root", temp.Path());
    ASSERT_GT(server.Port(), 0);
    ImportSettings settings = LoopbackSettings(server);
    settings.ftpPassword = "wrong";
    // This server's root has no "ecg" folder, so the path goes back to its default and the refused
    // login is what ends the request.
    settings.ftpPath = ImportSettings().ftpPath;
    settings.requestTimeoutS = 10;
    std::vector<case_info_dev> list;
    std::string error;
    EXPECT_FALSE(FetchFtpCaseFiles(settings, temp.Path() + "/work/", list, &error));
    EXPECT_TRUE(list.empty());
    // The word searched for is the password set above, so the message must not use it in its own
    // wording either.
    EXPECT_EQ(error.find("wrong"), std::string::npos) << "no password in the error";

    // A port nobody listens on is refused at once, long before the
    // request's time limit, however busy the machine.
    settings.ftpPort = "1";
    settings.requestTimeoutS = 100;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FetchFtpCaseFiles(settings, temp.Path() + "/work/", list, &error));
    // The bound is half the request limit: waiting for the time-out would take about 100 seconds
    // and fail, while a slow machine still has ample room. The steady clock keeps changes of the
    // system time out of the measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
    settings.ftpAddress = "127.0.0.1/../x";
    EXPECT_FALSE(FetchFtpCaseFiles(settings, temp.Path() + "/work/", list, &error));
}

} // namespace
