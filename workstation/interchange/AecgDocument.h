#pragma once

// An aECG file read and parsed once for every step of an import: the
// integrity code, the patient's data, the waveforms and the file's digest
// all come from the one reading, instead of each step reading and parsing
// the file again. Documents run to hundreds of megabytes, so only one copy
// of the text is kept: the parsed one, besides the bytes as read when they
// are not UTF-8 text (a foreign encoding the patient's data is converted
// from).

#include "workstation/interchange/AecgCommon.h"

#include <memory>
#include <string>

class CAecgDocument {
public:
    CAecgDocument();
    ~CAecgDocument();
    CAecgDocument(const CAecgDocument&) = delete;
    CAecgDocument& operator=(const CAecgDocument&) = delete;

    // Reads the file as LoadXmlFile does (a regular file of at most
    // kMaxAecgDocumentBytes) and parses its bytes as they stand. Result:
    // true when it parsed and has a root element; otherwise the document
    // is not loaded, every reader refuses it as an unreadable file and
    // Problem() says why. Never throws: a failure of the reader itself is
    // such a refusal too.
    bool Load(const std::string& path);
    // Takes a document another reader has read and parsed as Load would
    // (its bytes as read, its tree and notes), instead of a second reading:
    // the tree is used where it lies and must outlive this object, and
    // Digest() stays "". Result: true (the document is loaded).
    bool Borrow(const std::string& path, const std::string& bytes, const CXmlTree& tree, const XmlDocumentNotes& notes);

    bool IsLoaded() const { return m_loaded; }
    const std::string& Path() const { return m_path; }
    // Why the document is not loaded ("" when it is).
    const std::string& Problem() const { return m_problem; }
    // Its kind (XmlFault::None when loaded).
    XmlFault Fault() const { return m_fault; }
    // The declarations the document depends on outside itself, which are
    // not read (XmlDocumentNotes); "" for none.
    const std::string& OutsideDeclarations() const { return m_outsideDeclarations; }
    // The SHA-256 of the file's bytes as read (ImportedFiles.h); "" when
    // not loaded.
    const std::string& Digest() const { return m_digest; }
    // True when the bytes are UTF-8 text as the document declares them
    // (Xml() is then that text); else Bytes() holds them as read.
    bool IsUtf8Text() const { return m_utf8; }
    const std::string& Bytes() const { return m_bytes; }
    // The parsed document; an empty one when not loaded.
    const CXmlTree& Xml() const { return m_borrowed ? *m_borrowed : *m_xml; }

private:
    std::string m_path;
    std::string m_problem;
    XmlFault m_fault = XmlFault::None;
    std::string m_digest;
    std::string m_outsideDeclarations;
    std::string m_bytes;
    std::unique_ptr<CXmlTree> m_xml;
    const CXmlTree* m_borrowed = nullptr; // another reader's tree (Borrow)
    bool m_utf8 = false;
    bool m_loaded = false;
};
