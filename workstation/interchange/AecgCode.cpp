#include "workstation/interchange/AecgCode.h"

#include "platform/AtomicFile.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <tinyxml2.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

int Refuse(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return 0;
}

bool LoadAecg(const char* path, XMLDocument& doc, std::string* why)
{
    if (!path)
        return Refuse(why, "no file named");
    return LoadXmlFile(path, doc, kMaxAecgDocumentBytes, why) && IsAecgRoot(doc, why);
}

// The code the document's data gives (ComputeAecgCode) and the one it holds
// (ReadAecgCode).
int ComputeCode(const XMLDocument& doc, char* code80, const std::string& key, std::string* why)
{
    if (!code80 || !IsAecgRoot(doc, why))
        return 0;
    const XMLElement* root = doc.RootElement();
    int second = 0;
    if (const XMLElement* time = root->FirstChildElement("effectiveTime")) {
        const XMLElement* stamp = time->FirstChildElement("low");
        if (!stamp)
            stamp = time->FirstChildElement("center");
        if (stamp) {
            const char* value = stamp->Attribute("value");
            const std::string where = std::string("the check time (effectiveTime/") + stamp->Name() + " value";
            if (!value)
                return Refuse(why, where + ") is missing");
            // A time of HL7 is given to the precision its digits reach; the
            // code takes its seconds, so one given to the minute or less
            // gives none.
            const size_t digits = std::strspn(value, "0123456789");
            if (digits < 14) {
                static const char* const kPrecisions[] = {"the year", "the month", "the day", "the hour", "the minute"};
                const std::string shown = std::string(value).substr(0, 40);
                return Refuse(
                    why, where + " \"" + shown + "\") " +
                             (digits >= 4 && digits % 2 == 0 && digits <= 12
                                  ? "is given to " + std::string(kPrecisions[(digits - 4) / 2]) + ", not the second: "
                                  : "is no date and time: ") +
                             "the integrity code takes the seconds of 14 digits (YYYYMMDDhhmmss)");
            }
            const char pair[3] = {value[12], value[13], 0};
            second = std::atoi(pair);
        }
    }
    // The lead sequences of every sequence set of the series, in order.
    std::vector<const XMLElement*> leads;
    for (const XMLElement* set : AecgSequenceSets(root))
        for (const XMLElement* c = set->FirstChildElement("component"); c; c = c->NextSiblingElement("component")) {
            const XMLElement* value = FollowPath(c, {"sequence", "value"});
            const char* type = value ? value->Attribute("xsi:type") : nullptr;
            const XMLElement* digits = value ? value->FirstChildElement("digits") : nullptr;
            if (type && std::strcmp(type, "SLIST_PQ") == 0 && digits)
                leads.push_back(digits);
        }
    if (leads.empty())
        return Refuse(why, "no lead sequence (component/series/component/sequenceSet/component/sequence/value of "
                           "type SLIST_PQ with digits)");
    if (second < 0)
        return Refuse(why, "the seconds of the check time are negative");
    const size_t chosen = static_cast<size_t>(second) % leads.size();
    // The digits as XML reads them: the code covers the text the import
    // takes, not the piece before a comment.
    std::string_view text;
    std::string joined, problem;
    if (!ElementCharacterData(leads[chosen], text, joined, problem)) {
        const XMLElement* code = FollowPath(leads[chosen]->Parent()->Parent()->ToElement(), {"code"});
        const char* name = code ? code->Attribute("code") : nullptr;
        return Refuse(why, "lead " +
                               (name ? std::string(name).substr(0, 40) : "sequence " + std::to_string(chosen + 1)) +
                               ": its digits " + problem);
    }
    if (text.empty())
        return Refuse(why, "the digits of lead sequence " + std::to_string(chosen + 1) + " are empty");
    const size_t n = text.size();
    const size_t B = kAecgCodeBlockBytes;
    std::vector<uint8_t> mixed(B, 0);
    if (n <= 2 * B)
        std::memcpy(mixed.data(), text.data(), std::min(n, B));
    else
        std::memcpy(mixed.data(), text.data() + (n / 2 - B), B);
    mixed.insert(mixed.end(), key.begin(), key.end());
    for (uint8_t& byte : mixed)
        byte ^= static_cast<uint8_t>(second & 0xFF);
    const std::array<uint8_t, 16> digest = Md5Digest(mixed.data(), mixed.size());
    std::string code;
    for (int i = 0; i < 8; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%X", digest[i] ^ digest[i + 8]);
        code += hex;
    }
    std::memset(code80, 0, kAecgCodeBufferBytes);
    std::memcpy(code80, code.data(), code.size());
    return 1;
}

int ReadCode(const XMLDocument& doc, char* code80, std::string* why)
{
    if (!code80 || !IsAecgRoot(doc, why))
        return 0;
    const XMLElement* code = FollowPath(doc.RootElement(), {"caseinformation", "uniquecode"});
    if (!code)
        return Refuse(why, "no integrity code (caseinformation/uniquecode)");
    const char* text = code->GetText();
    const size_t n = text ? std::strlen(text) : 0;
    if (n < 1)
        return Refuse(why, "the integrity code (caseinformation/uniquecode) is empty");
    if (n > kAecgCodeBufferBytes)
        return Refuse(why, "the integrity code is " + std::to_string(n) + " characters long, more than " +
                               std::to_string(kAecgCodeBufferBytes));
    std::memset(code80, 0, kAecgCodeBufferBytes);
    std::memcpy(code80, text, n);
    return 1;
}

int VerifyCode(const XMLDocument& doc, const std::string& key, std::string* why, AecgCodeFault* fault)
{
    const auto failed = [&](AecgCodeFault kind) {
        if (fault)
            *fault = kind;
        return 0;
    };
    char computed[kAecgCodeBufferBytes] = {};
    char stored[kAecgCodeBufferBytes] = {};
    if (!IsAecgRoot(doc, why))
        return failed(AecgCodeFault::NotAecg);
    if (!ComputeCode(doc, computed, key, why))
        return failed(AecgCodeFault::NoCodeInputs);
    if (!ReadCode(doc, stored, why))
        return failed(AecgCodeFault::NoCode);
    if (std::memcmp(computed, stored, kAecgCodeBufferBytes) != 0) {
        Refuse(why, "the integrity code does not match the document (its samples or check time were "
                    "changed, or another key stamped it)");
        return failed(AecgCodeFault::Mismatch);
    }
    return 1;
}

// TinyXML-2's normal printing, sent to the file in pieces as it comes:
// documents of hundreds of megabytes are not copied into memory again.
// Past `limit` bytes nothing more is written, only counted.
class CFilePrinter : public tinyxml2::XMLPrinter {
public:
    CFilePrinter(CAtomicFileWriter& file, size_t limit) : m_file(file), m_limit(limit) {}

    // Results: true when everything printed reached the file.
    bool Finish(std::string* error)
    {
        Flush();
        if (!m_ok && error)
            *error = m_error;
        return m_ok;
    }
    // Bytes printed, also those past the limit.
    uint64_t Printed() const { return m_printed; }

protected:
    using tinyxml2::XMLPrinter::Write;
    void Write(const char* data, size_t size) override
    {
        m_printed += size;
        if (m_printed > m_limit)
            return;
        m_pending.append(data, size);
        if (m_pending.size() >= kPiece)
            Flush();
    }
    void Putc(char ch) override { Write(&ch, 1); }
    void Print(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        va_list again;
        va_copy(again, args);
        const int length = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        if (length > 0) {
            std::vector<char> text(static_cast<size_t>(length) + 1);
            std::vsnprintf(text.data(), text.size(), format, again);
            Write(text.data(), static_cast<size_t>(length));
        }
        va_end(again);
    }

private:
    static constexpr size_t kPiece = size_t {1} << 20;

    void Flush()
    {
        if (m_ok && !m_pending.empty())
            m_ok = m_file.Write(m_pending, &m_error);
        m_pending.clear();
    }

    CAtomicFileWriter& m_file;
    size_t m_limit;
    uint64_t m_printed = 0;
    std::string m_pending;
    std::string m_error;
    bool m_ok = true;
};

// Replaces the file with the document printed, only when the print is at
// most `limit` bytes: a file the import would refuse is never written.
bool SaveDocument(XMLDocument& doc, const char* path, size_t limit, std::string* why)
{
    // A replaced file keeps its permission bits.
    struct stat old {};
    const bool existed = ::stat(path, &old) == 0;
    const unsigned mode = existed ? (old.st_mode & 07777) : 0644;
    CAtomicFileWriter file(path);
    std::string error;
    if (!file.Open(mode, &error))
        return Refuse(why, "the file cannot be written (" + error + ")");
    CFilePrinter printer(file, limit);
    doc.Print(&printer);
    if (!printer.Finish(&error))
        return Refuse(why, "the file cannot be written (" + error + ")");
    if (printer.Printed() > limit)
        return Refuse(why, (existed ? "the document is " + std::to_string(old.st_size) + " bytes; stamped it"
                                    : std::string("it")) +
                               " would be " + std::to_string(printer.Printed()) + " bytes, over the limit of " +
                               std::to_string(limit) + " bytes (" + std::to_string(limit >> 20) + " MiB)");
    return file.Commit(true, &error) || Refuse(why, "the file cannot be written (" + error + ")");
}

// Stores the code into the loaded document's "caseinformation" in place of
// any code it held: a file stamped again holds one code, the one in force.
bool PutCode(XMLDocument& doc, const char* code, std::string* why)
{
    XMLElement* root = doc.RootElement();
    XMLElement* info = root->FirstChildElement("caseinformation");
    if (!info)
        return Refuse(why, "no caseinformation element to hold the integrity code");
    root->InsertEndChild(info);
    while (XMLElement* old = info->FirstChildElement("uniquecode"))
        info->DeleteChild(old);
    XMLElement* unique = doc.NewElement("uniquecode");
    unique->SetText(code);
    info->InsertEndChild(unique);
    return true;
}

// Stores the code (WriteAecgCode) and saves the document.
int WriteCode(XMLDocument& doc, const char* code, const char* path, std::string* why)
{
    return PutCode(doc, code, why) && SaveDocument(doc, path, kMaxAecgDocumentBytes, why) ? 1 : 0;
}

} // namespace

std::string CurrentAecgCodeKey()
{
    return CSystemSettingStore::AecgCodeKey.empty() ? std::string(kDefaultAecgCodeKey)
                                                    : CSystemSettingStore::AecgCodeKey;
}

int ComputeAecgCode(const char* path, char* code80, const std::string& key, std::string* why)
{
    XMLDocument doc;
    if (!code80 || !LoadAecg(path, doc, why))
        return 0;
    return ComputeCode(doc, code80, key, why);
}

int ComputeAecgCode(const char* path, char* code80)
{
    return ComputeAecgCode(path, code80, CurrentAecgCodeKey());
}

int ComputeAecgCode(const CAecgDocument& document, char* code80, const std::string& key, std::string* why)
{
    if (!document.IsLoaded())
        return Refuse(why, document.Problem());
    return ComputeCode(document.Xml(), code80, key, why);
}

int ReadAecgCode(const char* path, char* code80, std::string* why)
{
    XMLDocument doc;
    if (!code80 || !LoadAecg(path, doc, why))
        return 0;
    return ReadCode(doc, code80, why);
}

int VerifyAecgCode(const char* path, const std::string& key, std::string* why)
{
    XMLDocument doc;
    if (!LoadAecg(path, doc, why))
        return 0;
    return VerifyCode(doc, key, why, nullptr);
}

int VerifyAecgCode(const CAecgDocument& document, const std::string& key, std::string* why, AecgCodeFault* fault)
{
    if (!document.IsLoaded()) {
        if (fault)
            *fault = AecgCodeFault::NotLoaded;
        return Refuse(why, document.Problem());
    }
    return VerifyCode(document.Xml(), key, why, fault);
}

int VerifyAecgCode(const char* path)
{
    return VerifyAecgCode(path, CurrentAecgCodeKey());
}

int WriteAecgCode(const char* path, const char* code, std::string* why)
{
    XMLDocument doc;
    if (!code || !*code)
        return Refuse(why, "no integrity code to write");
    if (!LoadAecg(path, doc, why))
        return 0;
    return WriteCode(doc, code, path, why);
}

int StampAecgCode(const char* path, const std::string& key, std::string* why)
{
    XMLDocument doc;
    char code[kAecgCodeBufferBytes] = {};
    if (!LoadAecg(path, doc, why) || !ComputeCode(doc, code, key, why))
        return 0;
    return WriteCode(doc, code, path, why);
}

int StampAecgCode(const char* path)
{
    return StampAecgCode(path, CurrentAecgCodeKey());
}

bool AddCaseInformation(const std::string& path, std::string* why)
{
    XMLDocument doc;
    if (!LoadAecg(path.c_str(), doc, why))
        return false;
    if (doc.RootElement()->FirstChildElement("caseinformation"))
        return true;
    doc.RootElement()->InsertEndChild(doc.NewElement("caseinformation"));
    return SaveDocument(doc, path.c_str(), kMaxAecgDocumentBytes, why);
}

int StampAecgFile(const std::string& path, const std::string& key, size_t limit, std::string* why)
{
    try {
        XMLDocument doc;
        char code[kAecgCodeBufferBytes] = {};
        // Everything is checked on the document in memory; the file changes
        // only by the one atomic replacement at the end.
        if (!LoadXmlFile(path, doc, limit, why) || !IsAecgRoot(doc, why) || !ComputeCode(doc, code, key, why))
            return 0;
        if (!doc.RootElement()->FirstChildElement("caseinformation"))
            doc.RootElement()->InsertEndChild(doc.NewElement("caseinformation"));
        return PutCode(doc, code, why) && SaveDocument(doc, path.c_str(), limit, why) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return Refuse(why, "there is not enough memory to read the document");
    }
}
