/*
 * Turns the second of a document's check time and the digit text of one lead into a short hex
 * code, reads back the code a document stores, and writes one into a file. The second both picks
 * the lead and is mixed into the hashed bytes. Computing from a parsed document and from loose
 * values share SecondOf and CodeOfDigits, so both follow one rule. The stamp parses the file,
 * keeps byte offsets and a hash of what it read, edits the raw text, and replaces the file only
 * after CheckStampedText has parsed the result and agreed.
 */
#include "aecg/AecgIntegrity.h"

#include "platform/AtomicFile.h"
#include "platform/Md5.h"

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

namespace {

// Returning false lets a caller give its reason and leave in one statement; a null `why` only
// drops the reason.
bool Refuse(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// The second of a check time written `value` (`where` names it). Results:
// true with `second`; false with `why`.
bool SecondOf(std::string_view value, const std::string& where, int& second, std::string* why)
{
    // A time of HL7 is given to the precision its digits reach; the code
    // takes its seconds, so one given to the minute or less gives none.
    size_t digits = 0;
    // Only the leading digits count: "20240131120507.250+0800" has 14, so its fraction and zone
    // play no part.
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9')
        ++digits;
    if (digits < 14) {
        static const char* const kPrecisions[] = {"the year", "the month", "the day", "the hour", "the minute"};
        const std::string shown = std::string(value.substr(0, 40));
        // `where` arrives with its parenthesis open, and the text after the shown value closes it.
        // Even counts from 4 to 12 name a precision: 8 digits give index (8 - 4) / 2 = 2, "the
        // day". An odd count such as 13 is called no date and time.
        return Refuse(why, where + " \"" + shown + "\") " +
                               (digits >= 4 && digits % 2 == 0 && digits <= 12
                                    ? "is given to " + std::string(kPrecisions[(digits - 4) / 2]) + ", not the second: "
                                    : "is no date and time: ") +
                               "the integrity code takes the seconds of 14 digits (YYYYMMDDhhmmss)");
    }
    // "20240131120507" gives 0 * 10 + 7 = 7. Two digits give 0 to 99, which fits the single byte
    // CodeOfDigits mixes in.
    second = (value[12] - '0') * 10 + (value[13] - '0');
    return true;
}

// The second of the check time. Results: true with `second`; false with
// `why`.
bool CheckTimeSecond(XmlElement root, AecgCheckTime time, int& second, std::string* why)
{
    second = 0;
    const XmlElement effective = root.FirstChildElement("effectiveTime");
    XmlElement stamp = effective ? effective.FirstChildElement("low") : XmlElement();
    // The center is looked for only when there is no low element at all; a low without a value is
    // refused below, not replaced by the center.
    if (!stamp && effective && time == AecgCheckTime::LowOrCenter)
        stamp = effective.FirstChildElement("center");
    // Under LowOrCenter a missing stamp is a success and the 0 set above stands; under LowOnly it
    // is a refusal.
    if (!stamp)
        return time == AecgCheckTime::LowOrCenter || Refuse(why, "no check time (effectiveTime/low)");
    const char* value = stamp.Attribute("value");
    const std::string where = std::string("the check time (effectiveTime/") + stamp.Name() + " value";
    if (!value)
        return Refuse(why, where + ") is missing");
    return SecondOf(value, where, second, why);
}

// The code of the digits of the lead the check time's second chooses.
std::string CodeOfDigits(std::string_view text, int second, const std::string& key)
{
    const size_t n = text.size();
    const size_t B = kAecgCodeBlockBytes;
    // Starting from 64 zero bytes pads a shorter text, so the key begins at offset 64 whatever the
    // text's length.
    std::vector<uint8_t> mixed(B, 0);
    // Up to 128 characters the block is the start of the text; beyond that it is the 64 characters
    // that end at its middle. A text of 1000 gives offset 500 - 64 = 436, so characters 436 to 499
    // enter the code. The bound of 128 also keeps the unsigned n / 2 - B from wrapping below zero.
    if (n <= 2 * B)
        std::memcpy(mixed.data(), text.data(), std::min(n, B));
    else
        std::memcpy(mixed.data(), text.data() + (n / 2 - B), B);
    mixed.insert(mixed.end(), key.begin(), key.end());
    // The padding and the key are mixed as well as the digits; a second of 0 leaves the bytes as
    // they are.
    for (uint8_t& byte : mixed)
        byte ^= static_cast<uint8_t>(second & 0xFF);
    const std::array<uint8_t, 16> digest = Md5Digest(mixed.data(), mixed.size());
    std::string code;
    // Byte i is folded with byte i + 8, making 8 values of the 16. "%X" does not pad: 0x0A adds
    // "A" and 0xAB adds "AB", hence a length of 8 to 16. Codes are compared as text, so padding
    // here would break the match with codes already stored.
    for (int i = 0; i < 8; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%X", digest[static_cast<size_t>(i)] ^ digest[static_cast<size_t>(i + 8)]);
        code += hex;
    }
    return code;
}

constexpr const char* kNoLeadSequence =
    "no lead sequence (component/series/component/sequenceSet/component/sequence/value of type SLIST_PQ with "
    "digits)";

// The code of ComputeIntegrityCode, which guards it.
bool ComputeCode(const CXmlTree& doc, const std::string& key, AecgCheckTime time, std::string& code, std::string* why)
{
    // Cleared first, so a refusal never leaves the caller holding the code of an earlier call.
    code.clear();
    if (!IsAecgRoot(doc, why))
        return false;
    const XmlElement root = doc.RootElement();
    int second = 0;
    if (!CheckTimeSecond(root, time, second, why))
        return false;
    // The lead sequences of every sequence set of the series, in order.
    std::vector<XmlElement> leads;
    for (const XmlElement set : AecgSequenceSets(root))
        for (XmlElement c = set.FirstChildElement("component"); c; c = c.NextSiblingElement("component")) {
            const XmlElement value = FollowPath(c, {"sequence", "value"});
            const char* type = value ? value.Attribute("xsi:type") : nullptr;
            const XmlElement digits = value ? value.FirstChildElement("digits") : XmlElement();
            // Components passed over here do not count towards the index chosen below. The tree
            // gives a type in the document's own namespace by its local name, so a prefixed
            // "hl7:SLIST_PQ" matches too when its prefix is bound to that namespace.
            if (!type || std::strcmp(type, "SLIST_PQ") != 0 || !digits)
                continue;
            // Which of two digits the import would take is no one's guess.
            if (digits.NextSiblingElement("digits")) {
                const XmlElement codeElement = FollowPath(c, {"sequence", "code"});
                const char* name = codeElement ? codeElement.Attribute("code") : nullptr;
                return Refuse(why, "lead " + std::string(name ? name : "sequence").substr(0, 40) +
                                       ": it holds <digits> twice (value/digits), where it may hold one");
            }
            leads.push_back(digits);
        }
    if (leads.empty())
        return Refuse(why, kNoLeadSequence);
    // The list is not empty here, so the remainder is defined. Second 37 with 12 leads gives index
    // 1, the second lead; the messages count from 1. Adding or dropping a lead can therefore
    // change which one is covered.
    const size_t chosen = static_cast<size_t>(second) % leads.size();
    // The digits as XML reads them: the code covers the text the import
    // takes.
    std::string_view text;
    std::string problem;
    if (!ElementCharacterData(leads[chosen], text, problem)) {
        // Climbs from the digits to the sequence to name the lead by its code; a sequence without
        // one is named by its position.
        const XmlElement value = leads[chosen].Parent();
        const XmlElement sequence = value ? value.Parent() : XmlElement();
        const XmlElement codeElement = sequence ? sequence.FirstChildElement("code") : XmlElement();
        const char* name = codeElement ? codeElement.Attribute("code") : nullptr;
        return Refuse(why, "lead " +
                               (name ? std::string(name).substr(0, 40) : "sequence " + std::to_string(chosen + 1)) +
                               ": its digits " + problem);
    }
    if (text.empty())
        return Refuse(why, "the digits of lead sequence " + std::to_string(chosen + 1) + " are empty");
    code = CodeOfDigits(text, second, key);
    return true;
}

// The code of ReadIntegrityCode, which guards it.
bool ReadCode(const CXmlTree& doc, std::string& code, std::string* why)
{
    code.clear();
    if (!IsAecgRoot(doc, why))
        return false;
    const XmlElement element = FollowPath(doc.RootElement(), {"caseinformation", "uniquecode"});
    if (!element)
        return Refuse(why, "no integrity code (caseinformation/uniquecode)");
    std::string_view text;
    std::string problem;
    // An element inside the code is refused, because the text before it would be only a part of
    // what is stored.
    if (!ElementCharacterData(element, text, problem))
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
    // An exception may come after `code` was set, so each handler empties it before giving the
    // reason.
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

bool ComputeIntegrityCode(const CXmlTree& doc, const std::string& key, AecgCheckTime time, std::string& code,
                          std::string* why)
{
    return Guarded(code, why, [&] { return ComputeCode(doc, key, time, code, why); });
}

bool IntegrityCodeOf(std::string_view checkTime, const std::vector<std::string_view>& leadDigits,
                     const std::string& key, std::string& code, std::string* why)
{
    // There is no fallback to second 0 here: an empty check time is refused. The result equals the
    // document's own code only if `leadDigits` lists the same leads ComputeCode would collect, in
    // the same order, since both position and count decide the choice.
    return Guarded(code, why, [&] {
        code.clear();
        int second = 0;
        if (!SecondOf(checkTime, "the check time (effectiveTime/low value", second, why))
            return false;
        if (leadDigits.empty())
            return Refuse(why, kNoLeadSequence);
        const size_t chosen = static_cast<size_t>(second) % leadDigits.size();
        if (leadDigits[chosen].empty())
            return Refuse(why, "the digits of lead sequence " + std::to_string(chosen + 1) + " are empty");
        code = CodeOfDigits(leadDigits[chosen], second, key);
        return true;
    });
}

bool ReadIntegrityCode(const CXmlTree& doc, std::string& code, std::string* why)
{
    return Guarded(code, why, [&] { return ReadCode(doc, code, why); });
}

// The first caseinformation is left out of m_rest by its handle, not its name, so a second one
// still counts there. m_info takes the first one's attributes and children but neither its own
// text nor the text between its children, so putting codes in or taking them out changes neither
// hash.
CAecgReading::CAecgReading(const CXmlTree& doc)
{
    const XmlElement root = doc.RootElement();
    const XmlElement info = root ? root.FirstChildElement("caseinformation") : XmlElement();
    if (root)
        Element(root, info, m_rest);
    if (info) {
        Attributes(info, m_info);
        for (XmlElement child = info.FirstChildElement(); child; child = child.NextSiblingElement())
            if (std::strcmp(child.Name(), "uniquecode") != 0)
                Element(child, {}, m_info);
    }
}

// Two FNV-1a hashes of different seeds, of each text with its kind and
// length.
void CAecgReading::Hash::Feed(char kind, std::string_view text)
{
    // Both lanes multiply by the same prime, 1099511628211 being 0x100000001b3; b goes its own way
    // through its seed and the constant added at each step.
    const auto byte = [&](unsigned char c) {
        a = (a ^ c) * 1099511628211ull;
        b = (b ^ c) * 0x100000001b3ull + 0x9E3779B97F4A7C15ull;
    };
    byte(static_cast<unsigned char>(kind));
    // The length goes in before the characters, low byte first, so that "ab" then "c" cannot feed
    // the same bytes as "a" then "bc".
    for (int k = 0; k < 8; ++k)
        byte(static_cast<unsigned char>(text.size() >> (8 * k)));
    for (char c : text)
        byte(static_cast<unsigned char>(c));
}

void CAecgReading::Attributes(XmlElement element, Hash& hash)
{
    for (int k = 0; k < element.AttributeCount(); ++k) {
        hash.Feed('A', element.AttributeName(k));
        hash.Feed('V', element.AttributeValue(k));
    }
}

void CAecgReading::Element(XmlElement element, XmlElement skipped, Hash& hash)
{
    hash.Feed('E', element.Name());
    Attributes(element, hash);
    if (const std::string_view text = element.Text(); !text.empty())
        hash.Feed('T', text);
    for (XmlElement child = element.FirstChildElement(); child; child = child.NextSiblingElement()) {
        // Nested calls pass an empty `skipped`, so only a direct child of the element first asked
        // for can be left out.
        if (child != skipped)
            Element(child, {}, hash);
        // The text after a skipped element is read all the same.
        if (const std::string_view tail = child.Tail(); !tail.empty())
            hash.Feed('T', tail);
    }
    // The closing mark keeps nesting apart: without it a child b inside a and a sibling b after a
    // would feed the same sequence.
    hash.Feed('/', {});
}

bool CheckStampedText(const std::string& stamped, const CAecgReading& given, const std::string& code,
                      const AecgCodeStamp& stamp, std::string* why)
{
    CXmlTree doc;
    std::string problem;
    if (!ParseXmlText(stamped, doc, &problem))
        return Refuse(why, "the stamped document would not read back (" + problem + ")");
    if (!(CAecgReading(doc) == given))
        return Refuse(why, "the stamped document would read differently from the one given");
    std::string stored, again;
    // Comparing the text as read back also catches a code that XML would not return unchanged, or
    // one longer than ReadIntegrityCode accepts.
    if (stamp.storeCode && (!ReadIntegrityCode(doc, stored, &problem) || stored != code))
        return Refuse(why, "the stamped document would not hold the code " + code + " (" +
                               (stored.empty() ? problem : "it holds " + stored.substr(0, 40)) + ")");
    // A code the caller supplied is not recomputed, since it need not be the one the document's
    // data gives.
    if (stamp.storeCode && stamp.code.empty() &&
        (!ComputeIntegrityCode(doc, stamp.key, stamp.time, again, &problem) || again != code))
        return Refuse(why, "the stamped document would give another code than the one it holds");
    if (!stamp.storeCode && !doc.RootElement().FirstChildElement("caseinformation"))
        return Refuse(why, "the stamped document would hold no caseinformation");
    return true;
}

namespace {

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
    // Depth 0 is the root, 1 its caseinformation, 2 the codes; nothing deeper is needed.
    sink.depth = 2;
    // A span's names live as long as the call: the prefixes are kept.
    std::string rootName, rootPrefix, infoPrefix;
    // The sink hears an element when it closes, so children come before their parent and the root
    // comes last. Names are those the tree uses: a caseinformation of a foreign namespace does not
    // match.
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
        // The scope frees this tree before CheckStampedText builds another; only the hashes in
        // `given` outlive it.
        CXmlTree doc;
        XmlDocumentNotes notes;
        // The spans are byte offsets into `text`, so it must stay unchanged from here until the
        // edits below.
        if (!ParseXmlText(text, doc, why, nullptr, &sink, &notes) || !IsAecgRoot(doc, why))
            return false;
        if (stamp.storeCode && code.empty() && !ComputeIntegrityCode(doc, stamp.key, stamp.time, code, why))
            return false;
        if (stamp.check && !stamp.check(doc, text, notes, why))
            return false;
        given.emplace(doc);
    }
    if (infos.empty() && !stamp.addCaseInformation)
        return Refuse(why, "no caseinformation element to hold the integrity code");
    // Only a caseinformation was asked for and one is there: success, with the file untouched.
    if (!stamp.storeCode && !infos.empty())
        return true;
    // The first 1000 codes are kept and one more sets the flag. Going on would leave codes behind,
    // as only recorded spans are erased.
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
        // startTagEnd lies just past the ">", so the two bytes before it are "/>".
        // "<AnnotatedECG/>" has it at 15: bytes 13 and 14 give way to ">", the new content and the
        // end tag.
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
        // The new code goes in first, behind the old ones, and those are then erased from last to
        // first. Each edit thus moves only bytes after the spans still to be used; another order
        // would make their offsets stale.
        InsertBeforeEndTag(text, info.begin, info.endTag, element);
        for (auto at = codes.rbegin(); at != codes.rend(); ++at)
            EraseElement(text, at->begin, at->end);
    }
    // The read applied the limit to the given bytes; the edit may have added some, so it is
    // applied again.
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
    // The mask keeps the set-id and sticky bits along with the permissions; 0644 serves when the
    // file's status cannot be read.
    const unsigned mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    CAtomicFileWriter file(path);
    std::string error;
    // Each step runs only if the one before succeeded, so a text not fully written is never
    // committed.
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
