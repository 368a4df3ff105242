#pragma once

// The integrity code of the product line's aECG files, one copy for the
// workstation (which checks it) and CaseFetch (which stamps it): root
// "AnnotatedECG" / "caseinformation" / "uniquecode" holds 8 bytes printed
// "%X" each, an MD5 digest (folded to 8 bytes) of a stretch of one lead's
// digit text and a key, mixed with the seconds of the check time.
//
// It is a checksum against edits and foreign files, not tamper protection:
// the key travels with every deliverable that writes or checks codes, so
// anybody holding one can stamp any file.

#include "aecg/XmlText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The default key and the length of the digit block that enters the code;
// both are the same in every deliverable.
inline constexpr const char* kDefaultAecgCodeKey = "QVX";
inline constexpr size_t kAecgCodeBlockBytes = 64;
inline constexpr size_t kAecgCodeBufferBytes = 80;

// Where the second of the check time comes from.
enum class AecgCheckTime {
    LowOrCenter, // effectiveTime/low, else effectiveTime/center; neither gives second 0 (the workstation)
    LowOnly,     // effectiveTime/low only; none gives no code (CaseFetch)
};

// The code the document's data gives. Results: true with the code (8 to 16
// characters); false with `why` saying what is missing or wrong (another
// root, no check time of 14 digits, its precision, no lead sequence, digits
// that hold an element, empty digits).
bool ComputeIntegrityCode(const CXmlTree& doc, const std::string& key, AecgCheckTime time, std::string& code,
                          std::string* why = nullptr);

// The code a document gives whose check time is written `checkTime` and
// whose lead sequences hold `leadDigits`, in order: for a writer that
// holds them before the document is written. Results: as
// ComputeIntegrityCode.
bool IntegrityCodeOf(std::string_view checkTime, const std::vector<std::string_view>& leadDigits,
                     const std::string& key, std::string& code, std::string* why = nullptr);

// The code the document holds (root / first caseinformation / first
// uniquecode). Results: true with its text (1 to 80 characters); false with
// `why`.
bool ReadIntegrityCode(const CXmlTree& doc, std::string& code, std::string* why = nullptr);

// A caller's own check of a document the stamp has read and parsed (its
// tree, its bytes as read, what it depends on outside itself), heard
// before anything is written, so that the document is parsed once for
// both. Results: true to go on; false with `why` to refuse the stamp.
using AecgStampCheck =
    std::function<bool(const CXmlTree& doc, const std::string& bytes, const XmlDocumentNotes& notes, std::string* why)>;

// What StampAecgDocument stores.
struct AecgCodeStamp {
    std::string key = kDefaultAecgCodeKey;
    AecgCheckTime time = AecgCheckTime::LowOrCenter;
    std::string code;                // the code to store; empty: the one the document gives
    bool storeCode = true;           // false: only caseinformation is added
    bool addCaseInformation = false; // a document without caseinformation gets an empty one at the root's end
    size_t limit = kMaxAecgDocumentBytes;
    AecgStampCheck check; // none: no check of the caller's
};

// Stores the code as the only "uniquecode" of the root's first
// "caseinformation" (a code stored before is replaced), where that element
// stands. Only those bytes of the file change: the rest of the document
// stays as written (its references, CDATA sections, document type and
// encoding). Before the file is replaced (atomically, keeping its
// permission bits) the new text is read back: it must parse, read the same
// as the one given (every element, attribute and text outside the code),
// hold the code and, when the code was computed, give it again, and be at
// most `limit` bytes. A stamped copy a stamp killed before its rename left
// beside the file is removed (RemoveAbandonedTemporaries). Never throws.
// Results: true; false with `why`, the file then as it was, byte for byte.
bool StampAecgDocument(const std::string& path, const AecgCodeStamp& stamp, std::string* why = nullptr);

// What a document reads as, for telling two apart without holding both:
// a 128-bit hash of its root (every element, attribute and text, in
// order) without its first caseinformation, and one of that
// caseinformation without its codes and its text (the white space around
// them). An absent caseinformation reads as an empty one.
class CAecgReading {
public:
    explicit CAecgReading(const CXmlTree& doc);
    bool operator==(const CAecgReading& other) const = default;

private:
    struct Hash {
        uint64_t a = 14695981039346656037ull;
        uint64_t b = 0x84222325cbf29ce4ull;
        void Feed(char kind, std::string_view text);
        bool operator==(const Hash& other) const = default;
    };
    static void Attributes(XmlElement element, Hash& hash);
    static void Element(XmlElement element, XmlElement skipped, Hash& hash);

    Hash m_rest;
    Hash m_info;
};

// The check the stamp makes of a stamped text before it replaces the file:
// the text parses, reads as the document given (`given`), holds `code` as
// its stored code and, when the stamp computes the code (`stamp.code`
// empty), gives it again; with `stamp.storeCode` unset it holds a
// caseinformation. Results: true; false with `why`.
bool CheckStampedText(const std::string& stamped, const CAecgReading& given, const std::string& code,
                      const AecgCodeStamp& stamp, std::string* why = nullptr);
