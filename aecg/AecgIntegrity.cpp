#include "aecg/AecgIntegrity.h"

#include "platform/AtomicFile.h"
#include "platform/Md5.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

bool Refuse(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// The second of the check time. Results: true with `second`; false with
// `why`.
bool CheckTimeSecond(const XMLElement* root, AecgCheckTime time, int& second, std::string* why)
{
    second = 0;
    const XMLElement* effective = root->FirstChildElement("effectiveTime");
    const XMLElement* stamp = effective ? effective->FirstChildElement("low") : nullptr;
    if (!stamp && effective && time == AecgCheckTime::LowOrCenter)
        stamp = effective->FirstChildElement("center");
    if (!stamp)
        return time == AecgCheckTime::LowOrCenter || Refuse(why, "no check time (effectiveTime/low)");
    const char* value = stamp->Attribute("value");
    const std::string where = std::string("the check time (effectiveTime/") + stamp->Name() + " value";
    if (!value)
        return Refuse(why, where + ") is missing");
    // A time of HL7 is given to the precision its digits reach; the code
    // takes its seconds, so one given to the minute or less gives none.
    const size_t digits = std::strspn(value, "0123456789");
    if (digits < 14) {
        static const char* const kPrecisions[] = {"the year", "the month", "the day", "the hour", "the minute"};
        const std::string shown = std::string(value).substr(0, 40);
        return Refuse(why, where + " \"" + shown + "\") " +
                               (digits >= 4 && digits % 2 == 0 && digits <= 12
                                    ? "is given to " + std::string(kPrecisions[(digits - 4) / 2]) + ", not the second: "
                                    : "is no date and time: ") +
                               "the integrity code takes the seconds of 14 digits (YYYYMMDDhhmmss)");
    }
    const char pair[3] = {value[12], value[13], 0};
    second = std::atoi(pair);
    return true;
}

// The code of ComputeIntegrityCode, which guards it.
bool ComputeCode(const XMLDocument& doc, const std::string& key, AecgCheckTime time, std::string& code,
                 std::string* why)
{
    code.clear();
    if (!IsAecgRoot(doc, why))
        return false;
    const XMLElement* root = doc.RootElement();
    int second = 0;
    if (!CheckTimeSecond(root, time, second, why))
        return false;
    // The lead sequences of every sequence set of the series, in order.
    std::vector<const XMLElement*> leads;
    for (const XMLElement* set : AecgSequenceSets(root))
        for (const XMLElement* c = set->FirstChildElement("component"); c; c = c->NextSiblingElement("component")) {
            const XMLElement* value = FollowPath(c, {"sequence", "value"});
            const char* type = value ? value->Attribute("xsi:type") : nullptr;
            const XMLElement* digits = value ? value->FirstChildElement("digits") : nullptr;
            if (!type || std::strcmp(type, "SLIST_PQ") != 0 || !digits)
                continue;
            // Which of two digits the import would take is no one's guess.
            if (digits->NextSiblingElement("digits")) {
                const XMLElement* codeElement = FollowPath(c, {"sequence", "code"});
                const char* name = codeElement ? codeElement->Attribute("code") : nullptr;
                return Refuse(why, "lead " + std::string(name ? name : "sequence").substr(0, 40) +
                                       ": it holds <digits> twice (value/digits), where it may hold one");
            }
            leads.push_back(digits);
        }
    if (leads.empty())
        return Refuse(why, "no lead sequence (component/series/component/sequenceSet/component/sequence/value of "
                           "type SLIST_PQ with digits)");
    if (second < 0)
        return Refuse(why, "the seconds of the check time are negative");
    const size_t chosen = static_cast<size_t>(second) % leads.size();
    // The digits as XML reads them: the code covers the text the import
    // takes.
    std::string_view text;
    std::string joined, problem;
    if (!ElementCharacterData(leads[chosen], text, joined, problem)) {
        const XMLElement* sequence = leads[chosen]->Parent()->Parent()->ToElement();
        const XMLElement* codeElement = sequence ? sequence->FirstChildElement("code") : nullptr;
        const char* name = codeElement ? codeElement->Attribute("code") : nullptr;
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
    for (int i = 0; i < 8; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%X", digest[static_cast<size_t>(i)] ^ digest[static_cast<size_t>(i + 8)]);
        code += hex;
    }
    return true;
}

// The code of ReadIntegrityCode, which guards it.
bool ReadCode(const XMLDocument& doc, std::string& code, std::string* why)
{
    code.clear();
    if (!IsAecgRoot(doc, why))
        return false;
    const XMLElement* element = FollowPath(doc.RootElement(), {"caseinformation", "uniquecode"});
    if (!element)
        return Refuse(why, "no integrity code (caseinformation/uniquecode)");
    std::string_view text;
    std::string joined, problem;
    if (!ElementCharacterData(element, text, joined, problem))
        return Refuse(why, "the integrity code (caseinformation/uniquecode) is no plain text: its parts " + problem);
    if (text.empty())
        return Refuse(why, "the integrity code (caseinformation/uniquecode) is empty");
    if (text.size() > kAecgCodeBufferBytes)
        return Refuse(why, "the integrity code is " + std::to_string(text.size()) + " characters long, more than " +
                               std::to_string(kAecgCodeBufferBytes));
    code = text;
    return true;
}

// A failure of the code's reading of any kind is a refusal.
template <typename Work>
bool Guarded(std::string& code, std::string* why, Work&& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        code.clear();
        return Refuse(why, "there is not enough memory to read the document");
    } catch (const std::exception& error) {
        code.clear();
        return Refuse(why, std::string("the integrity code could not be read (") + error.what() + ")");
    }
}

} // namespace

bool ComputeIntegrityCode(const XMLDocument& doc, const std::string& key, AecgCheckTime time, std::string& code,
                          std::string* why)
{
    return Guarded(code, why, [&] { return ComputeCode(doc, key, time, code, why); });
}

bool ReadIntegrityCode(const XMLDocument& doc, std::string& code, std::string* why)
{
    return Guarded(code, why, [&] { return ReadCode(doc, code, why); });
}

CAecgReading::CAecgReading(const XMLDocument& doc)
{
    const XMLElement* root = doc.RootElement();
    const XMLElement* info = root ? root->FirstChildElement("caseinformation") : nullptr;
    if (root)
        Element(root, info, m_rest);
    if (info) {
        Attributes(info, m_info);
        for (const XMLElement* child = info->FirstChildElement(); child; child = child->NextSiblingElement())
            if (std::strcmp(child->Name(), "uniquecode") != 0)
                Element(child, nullptr, m_info);
    }
}

// Two FNV-1a hashes of different seeds, of each text with its kind and
// length.
void CAecgReading::Hash::Feed(char kind, std::string_view text)
{
    const auto byte = [&](unsigned char c) {
        a = (a ^ c) * 1099511628211ull;
        b = (b ^ c) * 0x100000001b3ull + 0x9E3779B97F4A7C15ull;
    };
    byte(static_cast<unsigned char>(kind));
    for (int k = 0; k < 8; ++k)
        byte(static_cast<unsigned char>(text.size() >> (8 * k)));
    for (char c : text)
        byte(static_cast<unsigned char>(c));
}

void CAecgReading::Attributes(const XMLElement* element, Hash& hash)
{
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        hash.Feed('A', a->Name());
        hash.Feed('V', a->Value());
    }
}

void CAecgReading::Element(const XMLElement* element, const XMLElement* skipped, Hash& hash)
{
    hash.Feed('E', element->Name());
    Attributes(element, hash);
    for (const tinyxml2::XMLNode* node = element->FirstChild(); node; node = node->NextSibling()) {
        if (node == skipped)
            continue;
        if (const XMLElement* child = node->ToElement())
            Element(child, nullptr, hash);
        else if (node->ToText())
            hash.Feed('T', node->Value());
    }
    hash.Feed('/', {});
}

bool CheckStampedText(const std::string& stamped, const CAecgReading& given, const std::string& code,
                      const AecgCodeStamp& stamp, std::string* why)
{
    XMLDocument doc;
    std::string problem;
    if (!ParseXmlText(stamped, doc, &problem))
        return Refuse(why, "the stamped document would not read back (" + problem + ")");
    if (!(CAecgReading(doc) == given))
        return Refuse(why, "the stamped document would read differently from the one given");
    std::string stored, again;
    if (stamp.storeCode && (!ReadIntegrityCode(doc, stored, &problem) || stored != code))
        return Refuse(why, "the stamped document would not hold the code " + code + " (" +
                               (stored.empty() ? problem : "it holds " + stored.substr(0, 40)) + ")");
    if (stamp.storeCode && stamp.code.empty() &&
        (!ComputeIntegrityCode(doc, stamp.key, stamp.time, again, &problem) || again != code))
        return Refuse(why, "the stamped document would give another code than the one it holds");
    if (!stamp.storeCode && !doc.RootElement()->FirstChildElement("caseinformation"))
        return Refuse(why, "the stamped document would hold no caseinformation");
    return true;
}

namespace {

// The white space a line holds before `at` when only white space stands
// there since the line began; `own` says whether it did.
std::string IndentBefore(const std::string& text, size_t at, bool& own)
{
    size_t start = at;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t'))
        --start;
    own = start == 0 || text[start - 1] == '\n';
    return text.substr(start, at - start);
}

std::string LineBreakOf(const std::string& text)
{
    const size_t lf = text.find('\n');
    return lf != std::string::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// Puts `inner` as the last content of the element, before its end tag at
// `endTag`: on a line of its own, one step in from the element, when the
// end tag stands on its own line; else just before it.
void InsertBeforeEndTag(std::string& text, size_t elementBegin, size_t endTag, const std::string& inner)
{
    bool ownLine = false;
    const std::string endIndent = IndentBefore(text, endTag, ownLine);
    if (!ownLine) {
        text.insert(endTag, inner);
        return;
    }
    bool elementOwnLine = false;
    std::string indent = IndentBefore(text, elementBegin, elementOwnLine);
    if (!elementOwnLine)
        indent = endIndent;
    text.insert(endTag - endIndent.size(), indent + "    " + inner + LineBreakOf(text));
}

// Takes the element at begin .. end out, with its line when it stood alone
// on one.
void EraseElement(std::string& text, size_t begin, size_t end)
{
    bool ownLine = false;
    const std::string indent = IndentBefore(text, begin, ownLine);
    size_t after = end;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t'))
        ++after;
    size_t breakBytes = 0;
    if (text.compare(after, 2, "\r\n") == 0)
        breakBytes = 2;
    else if (after < text.size() && text[after] == '\n')
        breakBytes = 1;
    if (ownLine && breakBytes > 0)
        text.erase(begin - indent.size(), after + breakBytes - (begin - indent.size()));
    else
        text.erase(begin, end - begin);
}

// The room for codes a caseinformation may hold before the stamp refuses
// to take them out one by one.
constexpr size_t kMostStoredCodes = 1000;

bool Stamp(const std::string& path, const AecgCodeStamp& stamp, std::string* why)
{
    std::string text;
    if (!ReadXmlFileBytes(path, text, stamp.limit, why))
        return false;
    const size_t givenBytes = text.size();
    // Where the root, its caseinformation and that one's codes lie.
    std::vector<XmlElementSpan> infos, codes;
    XmlElementSpan root;
    bool tooMany = false;
    XmlElementSink sink;
    sink.depth = 2;
    // A span's names live as long as the call: the prefixes are kept.
    std::string rootName, rootPrefix, infoPrefix;
    sink.element = [&](const XmlElementSpan& span) {
        if (span.depth == 0) {
            root = span;
            rootName = span.name;
            rootPrefix = span.prefix.empty() ? std::string() : std::string(span.prefix) + ":";
        } else if (span.depth == 1 && span.name == "caseinformation" && infos.empty()) {
            infos.push_back(span);
            infoPrefix = span.prefix.empty() ? std::string() : std::string(span.prefix) + ":";
        } else if (span.depth == 2 && span.name == "uniquecode" && infos.empty()) {
            // Codes close before their caseinformation; those of a later
            // element of another name are dropped when it closes.
            if (codes.size() < kMostStoredCodes)
                codes.push_back(span);
            else
                tooMany = true;
        } else if (span.depth == 1 && infos.empty()) {
            codes.clear();
            tooMany = false;
        }
    };
    std::string code = stamp.code;
    std::optional<CAecgReading> given;
    {
        XMLDocument doc;
        if (!ParseXmlText(text, doc, why, nullptr, &sink) || !IsAecgRoot(doc, why))
            return false;
        if (stamp.storeCode && code.empty() && !ComputeIntegrityCode(doc, stamp.key, stamp.time, code, why))
            return false;
        given.emplace(doc);
    }
    if (infos.empty() && !stamp.addCaseInformation)
        return Refuse(why, "no caseinformation element to hold the integrity code");
    if (!stamp.storeCode && !infos.empty())
        return true;
    if (tooMany)
        return Refuse(why, "its caseinformation holds more than " + std::to_string(kMostStoredCodes) +
                               " integrity codes (uniquecode)");
    // Elements put in are written with the prefix of the element they go
    // into: in its namespace, as the document writes it.
    if (infos.empty())
        infoPrefix = rootPrefix;
    const std::string element =
        stamp.storeCode ? "<" + infoPrefix + "uniquecode>" + code + "</" + infoPrefix + "uniquecode>" : std::string();
    const std::string newInfo =
        element.empty() ? "<" + infoPrefix + "caseinformation/>"
                        : "<" + infoPrefix + "caseinformation>" + element + "</" + infoPrefix + "caseinformation>";
    if (infos.empty() && root.empty) {
        // "<AnnotatedECG .../>": its "/>" opens it.
        std::string opened = ">";
        opened.append(newInfo).append("</").append(rootPrefix).append(rootName).append(">");
        text.replace(root.startTagEnd - 2, 2, opened);
    } else if (infos.empty()) {
        InsertBeforeEndTag(text, root.begin, root.endTag, newInfo);
    } else if (const XmlElementSpan& info = infos.front(); info.empty) {
        // "<caseinformation .../>": its "/>" opens it.
        std::string opened = ">";
        opened.append(element).append("</").append(infoPrefix).append("caseinformation>");
        text.replace(info.startTagEnd - 2, 2, opened);
    } else {
        InsertBeforeEndTag(text, info.begin, info.endTag, element);
        for (auto at = codes.rbegin(); at != codes.rend(); ++at)
            EraseElement(text, at->begin, at->end);
    }
    if (text.size() > stamp.limit)
        return Refuse(why, "the document is " + std::to_string(givenBytes) + " bytes; stamped it would be " +
                               std::to_string(text.size()) + " bytes, over the limit of " +
                               std::to_string(stamp.limit) + " bytes (" + std::to_string(stamp.limit >> 20) + " MiB)");
    // What is put in place reads as the document given, with the code.
    if (!CheckStampedText(text, *given, code, stamp, why)) {
        if (why)
            *why += "; the file is left as it was";
        return false;
    }
    // A stamp killed between naming its copy and the rename left it beside
    // the document.
    RemoveAbandonedTemporaries(path);
    // A replaced file keeps its permission bits.
    struct stat old {};
    const unsigned mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    CAtomicFileWriter file(path);
    std::string error;
    if (!file.Open(mode, &error) || !file.Write(text, &error) || !file.Commit(true, &error))
        return Refuse(why, "the file cannot be written (" + error + ")");
    return true;
}

} // namespace

bool StampAecgDocument(const std::string& path, const AecgCodeStamp& stamp, std::string* why)
{
    try {
        return Stamp(path, stamp, why);
    } catch (const std::bad_alloc&) {
        return Refuse(why, "there is not enough memory to read the document");
    } catch (const std::exception& error) {
        return Refuse(why, std::string("the stamp failed on the document (") + error.what() + ")");
    }
}
