// Fuzz target: the cart's replies as CaseFetch reads them. The input is one
// byte choosing the download option, then everything the cart sends to the
// identity, case count, case information and case data commands, in that
// order; each command reads on where the one before stopped. A reply may
// fail any way it likes, but must never crash, hang or write outside the
// case's work folder. Whatever the texts of a case hold, the case list
// written of them is XML, and no file name made of them holds a control
// character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aecg/XmlText.h"
#include "cartproto/ByteStream.h"
#include "casefetch/CartCommands.h"
#include "casefetch/CaseList.h"
#include "casefetch/CaseRecord.h"

namespace {

// The cart's side: the input, byte by byte; then silence.
class CInputLine : public cartproto::IByteStream {
public:
    CInputLine(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int Read(uint8_t* buffer, int count) override
    {
        int n = 0;
        while (n < count && m_at < m_size)
            buffer[n++] = m_data[m_at++];
        return n;
    }
    int Write(const uint8_t*, int count) override { return count; }
    int BytesWaiting() override { return static_cast<int>(m_size - m_at); }
    bool Purge(bool, bool) override { return true; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The output folder of this process's downloads, removed at its end.
class COutputFolder {
public:
    COutputFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cart-reply-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern + "/";
    }
    ~COutputFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& OutputFolder()
{
    static const COutputFolder folder;
    return folder.Path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || OutputFolder().empty())
        return 0;
    const int option = data[0] % 3;
    CInputLine line(data + 1, size - 1);
    casefetch::CCartPort port;
    port.Attach(line);
    std::string name;
    (void)casefetch::CmdIdentity(port, name);
    int count = 0;
    (void)casefetch::CmdCaseCount(port, count);
    casefetch::CaseRecord record;
    std::string logLine;
    (void)casefetch::CmdCaseInfo(port, 0, record, logLine);
    const std::string list = OutputFolder() + "cases.xml";
    if (casefetch::WriteCaseListFile(list, {{0, record}})) {
        std::ifstream in(list, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CXmlTree document;
        if (!ParseXmlText(bytes, document))
            std::abort();
    }
    for (const char c : casefetch::CleanName(record.fields[casefetch::kFieldIndexInDevice]))
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            std::abort();
    const std::string work = OutputFolder() + "ECG100_0001_20240301090000/";
    std::string why;
    (void)casefetch::CmdCaseData(port, record.fields[casefetch::kFieldSelector], work, 0, option, {}, &why);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(OutputFolder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
