// Every file the workstation reads to know what to do goes through one door
// (workstation/core/ProgramFiles.h): Settings.xml was read with an ifstream
// that waited in open() for good on a named pipe, a phrase file with a bare
// "&" showed an empty tree without a word, New Patient ended silently on a
// case information file in UTF-16, and the report's case information was
// refused as "cannot write" without the parser's reason. For each kind of
// the door's own list, its reader is given the faults of the kind (a named
// pipe and a file over the kind's limit for all; damaged XML, UTF-16 and an
// entity declaration for the XML kinds): each returns in time, says what is
// wrong naming the file, and whatever writes the file leaves it as it was.

#include "aecg/XmlText.h"
#include "platform/IniFile.h"
#include "workstation/analysis/DeviceParamXml.h"
#include "workstation/casestore/CaseInfoXml.h"
#include "workstation/casestore/SamplingChoice.h"
#include "workstation/controls/PhraseFile.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/ProgramFiles.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/settings/CConclusionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

// What a reader made of a file: whether it took it, and its words.
struct Reading {
    bool took = false;
    std::string why;
};

struct Reader {
    std::string name; // the file's name in its folder
    std::string good; // a file of the kind the reader takes
    std::function<Reading(const std::string& path)> read;
    // Writes the file the way its program does after the read; none for a
    // reader whose program never writes it.
    std::function<void(const std::string& path)> write;
};

// g_languageDir for the life of a test, then as it was.
class LanguageFolder {
public:
    explicit LanguageFolder(const std::string& folder) : m_kept(g_languageDir) { g_languageDir = folder; }
    ~LanguageFolder() { g_languageDir = m_kept; }
    LanguageFolder(const LanguageFolder&) = delete;
    LanguageFolder& operator=(const LanguageFolder&) = delete;

private:
    std::string m_kept;
};

std::map<ProgramFileKind, Reader> Readers()
{
    std::map<ProgramFileKind, Reader> readers;
    readers[ProgramFileKind::Settings] = {
        "Settings.ini", "[SIGNALS]\nWilsonTime=20\n",
        [](const std::string& path) {
            std::string problem;
            const SamplingChoice choice =
                ReadProgramSamplingChoice(fs::path(path).parent_path().string() + "/", 0, false, &problem);
            return Reading {problem.empty() && choice.wilsonSeconds == 20, problem};
        },
        [](const std::string& path) { CIniFile(path).WriteString("SIGNALS", "WilsonTime", "30"); }};
    readers[ProgramFileKind::Sampling] = {"Settings.xml", "<Settings><nChanSmpTime>20</nChanSmpTime></Settings>",
                                          [](const std::string& path) {
                                              std::string problem;
                                              const SamplingChoice choice = ReadProgramSamplingChoice(
                                                  fs::path(path).parent_path().string() + "/", 0, false, &problem);
                                              return Reading {problem.empty() && choice.wilsonSeconds == 20, problem};
                                          },
                                          nullptr};
    readers[ProgramFileKind::DeviceParameters] = {"DeviceParam.xml", "<Data><Lead12 HR=\"72\"/></Data>",
                                                  [](const std::string& path) {
                                                      ECG_PARAM_INFO info;
                                                      std::string why;
                                                      ReadDiagnosisXml(path, info, &why);
                                                      return Reading {info.HR == "72", why};
                                                  },
                                                  nullptr};
    readers[ProgramFileKind::Phrases] = {
        "Terms_en.xml", "<WORD><Data><Item val=\"sinus rhythm\"/></Data></WORD>",
        [](const std::string& path) {
            PhraseDocument doc;
            std::string why;
            const bool took = ReadPhraseFile(path, doc, &why) == PhraseFileStatus::Ok && doc.items.size() == 1;
            return Reading {took, why};
        },
        nullptr};
    readers[ProgramFileKind::CaseInformation] = {
        "0000007.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CaseInfo><Name>Li</Name></CaseInfo>\n",
        [](const std::string& path) {
            CASE_INFO record;
            AcquisitionPlan plan;
            std::array<std::string, 4> items;
            std::string why;
            const bool took = ReadCaseInfoXml(path, record, plan, items, &why) == 1 && record.CaseName == "Li";
            return Reading {took, why};
        },
        [](const std::string& path) {
            std::string why;
            EXPECT_EQ(ExportDataXml(path, CASE_INFO(), "sinus rhythm", nullptr, nullptr, nullptr, false, &why), 0);
            EXPECT_NE(why.find(path), std::string::npos) << "the export says why: " << why;
        }};
    readers[ProgramFileKind::Conclusion] = {"conclusion_en.sys", std::string(11, '\n') + "str11=Sinus rhythm;\n",
                                            [](const std::string& path) {
                                                CConclusionFile file;
                                                const bool took = file.Load(path) && file.Rows().size() == 1;
                                                return Reading {took, file.LoadProblem()};
                                            },
                                            [](const std::string& path) {
                                                CConclusionFile file;
                                                file.Load(path);
                                                file.SetText(0, "edited");
                                                file.Save();
                                            }};
    readers[ProgramFileKind::ReportTemplate] = {
        "ecg.rpt", "report_label:0.5,0.5,3,0.8,Name,0,0,Arial,100,0,0,0,0,0,0,0\n",
        [](const std::string& path) {
            CReportGenerator engine;
            const bool took = engine.LoadTemplateFile(path) == 1;
            return Reading {took, took ? std::string() : engine.GetErrorMessage()};
        },
        nullptr};
    readers[ProgramFileKind::Language] = {"English.ini", "[STRING]\nIDS_A=a\n",
                                          [](const std::string& path) {
                                              const LanguageFolder folder(fs::path(path).parent_path().string());
                                              CLanguage language;
                                              const bool took =
                                                  language.Load("English") > 0 && language.GetString("IDS_A") == "a";
                                              return Reading {took, language.LoadProblem()};
                                          },
                                          nullptr};
    // The help window shows what the door gives it.
    readers[ProgramFileKind::Help] = {"CorvellaHelp.html", "<html><body>Help</body></html>",
                                      [](const std::string& path) {
                                          std::string html, why;
                                          const bool took = ReadProgramFile(ProgramFileKind::Help, path, html, &why) ==
                                                                FileReadResult::Ok &&
                                                            html.find("Help") != std::string::npos;
                                          return Reading {took, why};
                                      },
                                      nullptr};
    return readers;
}

struct Fault {
    const char* what;
    bool xmlOnly;
    // Puts the faulty file at path (the kind's good file and limit given).
    std::function<void(const std::string& path, const std::string& good, size_t limit)> make;
    // What the words must hold besides the file's path.
    std::function<std::string(size_t limit)> said;
};

std::string Utf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii)
        out += std::string {c, '\0'};
    return out;
}

std::string WithEntity(const std::string& good)
{
    std::string text = good;
    const size_t declaration = XmlDeclarationBytes(text);
    const size_t root = text.find('<', declaration);
    const std::string name = text.substr(root + 1, text.find_first_of(" />", root) - root - 1);
    return text.insert(declaration, "<!DOCTYPE " + name + " [<!ENTITY e \"x\">]>");
}

const std::vector<Fault>& Faults()
{
    static const std::vector<Fault> faults = {
        {"a named pipe", false,
         [](const std::string& path, const std::string&, size_t) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         [](size_t) { return std::string("is a named pipe, not a file"); }},
        {"a file over its limit", false,
         [](const std::string& path, const std::string& good, size_t limit) {
             WriteText(path, good);
             // Sparse: the bytes past the good text cost no disk.
             ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(limit + 1)), 0);
         },
         [](size_t limit) {
             return "holds " + std::to_string(limit + 1) + " bytes, more than the " + std::to_string(limit) +
                    " bytes such a file may hold";
         }},
        {"damaged XML", true,
         [](const std::string& path, const std::string& good, size_t) {
             std::string text = good;
             WriteText(path, text.insert(text.rfind("</"), "ST & T"));
         },
         [](size_t) { return std::string("a \"&\" begins no reference"); }},
        {"UTF-16", true, [](const std::string& path, const std::string& good, size_t) { WriteText(path, Utf16(good)); },
         [](size_t) { return std::string("UTF-16 text"); }},
        {"an entity declaration", true,
         [](const std::string& path, const std::string& good, size_t) { WriteText(path, WithEntity(good)); },
         [](size_t) { return std::string("declares the entity &e;"); }},
    };
    return faults;
}

// What stands at the path: its type and, for a regular file, its bytes.
std::string Standing(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return "nothing";
    if (S_ISFIFO(status.st_mode))
        return "a named pipe";
    return "a file of " + std::to_string(status.st_size) + " bytes: " + ReadText(path).substr(0, 200);
}

// Runs the read on a thread of its own; a reader left waiting on a named
// pipe is let go by a writer, and the read counted as failed.
std::optional<Reading> ReadInTime(const Reader& reader, const std::string& path)
{
    auto done = std::async(std::launch::async, reader.read, path);
    if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
        return done.get();
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    done.wait();
    return std::nullopt;
}

} // namespace

TEST(ProgramFiles, EveryReaderOfTheDoorsKindsTellsEachFaultAndWritesNothingOverIt)
{
    const std::map<ProgramFileKind, Reader> readers = Readers();
    for (const ProgramFileKindInfo& kind : ProgramFileKinds()) {
        SCOPED_TRACE(kind.what);
        const auto found = readers.find(kind.kind);
        ASSERT_NE(found, readers.end()) << "every kind of the door has its reader here";
        const Reader& reader = found->second;
        {
            TempFolder folder;
            const std::string path = folder / reader.name;
            WriteText(path, reader.good);
            const Reading good = reader.read(path);
            EXPECT_TRUE(good.took) << good.why;
            EXPECT_EQ(good.why, "");
        }
        for (const Fault& fault : Faults()) {
            if (fault.xmlOnly && !kind.xml)
                continue;
            SCOPED_TRACE(fault.what);
            TempFolder folder;
            const std::string path = folder / reader.name;
            fault.make(path, reader.good, kind.limit);
            const std::string before = Standing(path);
            const std::optional<Reading> reading = ReadInTime(reader, path);
            ASSERT_TRUE(reading) << "the reader waited on the file";
            EXPECT_FALSE(reading->took);
            EXPECT_NE(reading->why.find(std::string(kind.what) + " " + path), std::string::npos) << reading->why;
            EXPECT_NE(reading->why.find(fault.said(kind.limit)), std::string::npos) << reading->why;
            if (reader.write)
                reader.write(path);
            EXPECT_EQ(Standing(path), before) << "nothing is written over it";
        }
    }
}

// A copy of a file that could not be read is kept before it is written
// over, never over an earlier copy; a pipe has nothing to keep.
TEST(ProgramFiles, AnUnreadFileIsCopiedBesideItselfBeforeItIsWrittenOver)
{
    TempFolder folder;
    const std::string path = folder / "Terms_en.xml";
    WriteText(path, "<WORD><Data><Item val=\"ST & T\"/></Data></WORD>");
    std::string first, second, why;
    ASSERT_TRUE(KeepUnreadCopy(path, first, &why)) << why;
    ASSERT_TRUE(KeepUnreadCopy(path, second, &why)) << why;
    EXPECT_EQ(first.rfind(path + ".unread-", 0), 0u) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadText(first), ReadText(path));
    EXPECT_EQ(ReadText(second), ReadText(path));

    const std::string pipe = folder / "pipe.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string none;
    EXPECT_TRUE(KeepUnreadCopy(pipe, none, &why));
    EXPECT_EQ(none, "");
}
