#include "workstation/interchange/AecgDocument.h"

#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/ImportedCaseInfo.h"
#include "workstation/interchange/ImportedFiles.h"

#include <exception>
#include <future>
#include <new>

CAecgDocument::CAecgDocument() : m_xml(std::make_unique<CXmlTree>()) {}

CAecgDocument::~CAecgDocument() = default;

bool CAecgDocument::Load(const std::string& path)
{
    m_path = path;
    m_borrowed = nullptr;
    m_loaded = false;
    m_utf8 = false;
    m_problem.clear();
    m_fault = XmlFault::None;
    m_digest.clear();
    m_outsideDeclarations.clear();
    m_bytes.clear();
    const auto failed = [&](XmlFault fault, const std::string& problem) {
        // What was read and parsed is given back as the exception leaves.
        m_xml.reset();
        m_bytes = std::string();
        m_digest.clear();
        m_problem = problem;
        m_fault = fault;
        m_xml = std::make_unique<CXmlTree>();
        return false;
    };
    try {
        m_xml = std::make_unique<CXmlTree>();
        std::string bytes;
        XmlDocumentNotes notes;
        if (!ReadXmlFileBytes(path, bytes, kMaxAecgDocumentBytes, &m_problem, &m_fault))
            return false;
        // The digest is worked out beside the parse, which reads the same
        // bytes and changes none (where no thread can be had, after it).
        // A parse that fails waits for it as the future goes, before the
        // bytes do.
        std::future<std::string> digest =
            std::async(std::launch::async | std::launch::deferred, [&bytes] { return BytesDigest(bytes); });
        if (!ParseXmlText(bytes, *m_xml, &m_problem, &m_fault, nullptr, &notes)) {
            m_xml = std::make_unique<CXmlTree>();
            return false;
        }
        m_outsideDeclarations = std::move(notes.outsideDeclarations);
        m_digest = digest.get();
        m_utf8 = IsUtf8XmlText(bytes);
        // The tree holds its own copy of the text.
        m_bytes = m_utf8 ? std::string() : std::move(bytes);
        m_loaded = true;
        return true;
    } catch (const std::bad_alloc&) {
        return failed(XmlFault::NoMemory, "there is not enough memory to read the document");
    } catch (const std::exception& error) {
        return failed(XmlFault::Internal, std::string("the reader failed on the document (") + error.what() + ")");
    }
}

bool CAecgDocument::Borrow(const std::string& path, const std::string& bytes, const CXmlTree& tree,
                           const XmlDocumentNotes& notes)
{
    m_path = path;
    m_problem.clear();
    m_fault = XmlFault::None;
    m_digest.clear();
    m_xml = std::make_unique<CXmlTree>();
    m_borrowed = &tree;
    m_outsideDeclarations = notes.outsideDeclarations;
    m_utf8 = IsUtf8XmlText(bytes);
    m_bytes = m_utf8 ? std::string() : bytes;
    m_loaded = true;
    return true;
}
