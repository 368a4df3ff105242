// An import reads its aECG file once: the integrity code, the patient's
// data, the digest and the samples all come from one reading (the driver's
// import opened the same file seven times and parsed it six). The opens are
// counted by the kernel (inotify), so the test sees every reader.
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Counts the opens of files from the moment it is made. The closes are
// watched too: the kernel merges an event into an unread one just like it,
// so only alternating opens and closes arrive one by one.
class OpenCounter {
public:
    explicit OpenCounter(const std::vector<std::string>& paths) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const std::string& path : paths)
            m_watches.push_back(inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE));
    }
    ~OpenCounter() { close(m_fd); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool Ready() const { return m_fd >= 0 && std::find(m_watches.begin(), m_watches.end(), -1) == m_watches.end(); }

    // Opens of each watched file since the last call, in the order given.
    std::vector<int> Take()
    {
        std::vector<int> opens(m_watches.size(), 0);
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const auto which = std::find(m_watches.begin(), m_watches.end(), event->wd);
                if ((event->mask & IN_OPEN) && which != m_watches.end())
                    ++opens[static_cast<size_t>(which - m_watches.begin())];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int m_fd;
    std::vector<int> m_watches;
};

void MakeStampedAecg(const std::string& path, const std::string& caseId)
{
    const std::string raw = path + ".raw";
    WriteRaw(raw, SyntheticFrames(12, 3000));
    ASSERT_EQ(ExportAecgXml(raw, path, SyntheticCase(caseId), kAecgWilsonLeads, 12, 0, false), 1);
    fs::remove(raw);
    ASSERT_TRUE(AddCaseInformation(path));
    ASSERT_EQ(StampAecgCode(path.c_str()), 1);
}

struct ImportReadsOnce : ::testing::Test {
    TempFolder temp;
    std::string programDir = temp.Path() + "/prog/";
    std::string source = temp.Path() + "/src";

    void SetUp() override
    {
        fs::create_directories(programDir);
        fs::create_directories(source);
    }
};

} // namespace

TEST_F(ImportReadsOnce, TheDriversImportOpensItsFileOnce)
{
    const std::string file = source + "/one.aECG";
    MakeStampedAecg(file, "0000007");
    OpenCounter counter({file});
    ASSERT_TRUE(counter.Ready());
    std::string caseId, reason;
    ASSERT_TRUE(ImportSingleAecgFile(file, programDir, caseId, reason)) << reason;
    EXPECT_EQ(counter.Take(), std::vector<int> {1});
    EXPECT_TRUE(fs::exists(programDir + "Archive/" + caseId + "/ecg.kdx"));
}

TEST_F(ImportReadsOnce, AFolderPassOpensEachFileOnceToListAndOnceToImport)
{
    const std::string first = source + "/a.aECG";
    const std::string second = source + "/b.aECG";
    MakeStampedAecg(first, "0000001");
    MakeStampedAecg(second, "0000002");
    OpenCounter counter({first, second});
    ASSERT_TRUE(counter.Ready());

    std::vector<case_info_dev> listed;
    ASSERT_EQ(ListCaseFolder(source, listed, "*.aECG"), 2);
    EXPECT_EQ(counter.Take(), (std::vector<int> {1, 1}));

    ImportSettings settings;
    settings.localPath = source;
    CCaseImporter importer(programDir, settings);
    std::string caseId, reason;
    ASSERT_TRUE(importer.ImportFile(source, listed[0], caseId, reason)) << reason;
    EXPECT_EQ(counter.Take(), (std::vector<int> {1, 0}));
}
