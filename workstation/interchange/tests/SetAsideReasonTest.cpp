// The reason the Import dialog gives for a file it set aside, for every
// kind of fault, in English and in Chinese. It once read twice in English
// ("the file holds binary data, not text (the file holds binary data, not
// text: byte 1 is a zero byte)") and carried the importer's English
// detail into the Chinese dialog.
#include "workstation/interchange/SetAsideReason.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Holds one row of the table that drives the tests below: a kind of fault, its words in both
// languages, a detail and the English sentence expected from them. The rows are passed to
// SetAsideReason twice, once with the English words and the last argument true, once with the
// Chinese words and false. The words come from the table and not from a language file, so a
// changed wording has to be changed here by hand. The same rows are then counted against the
// enumeration, so that a new kind cannot go without one.
struct Case {
    // Picks how words and detail are joined. It also serves as the row's identity in the coverage
    // count, where a second row of one kind adds nothing.
    ImportFault fault;
    const char* english; // the English words of the kind's key
    // Doubles as the whole expected result in the Chinese test, which is why there is no Chinese
    // counterpart of the field shown.
    const char* chinese; // the Chinese words of the kind's key
    // Several details repeat the kind's words in whole or in part, as Binary's does; these are the
    // rows that would read twice if the two were simply joined.
    const char* detail;  // as the importer words it
    // The result takes one of four shapes: the detail alone (Other), the words alone (NotXml), the
    // words with the whole detail in brackets (TooLarge), or the words followed by what comes
    // after the detail's colon. For Download, "download failed: 550 No such file" loses its
    // opening and gives the words, then ": 550 No such file". A colon alone does not decide the
    // shape: Waveform's "lead V1: 4999 samples, lead I: 5000" stays whole in brackets.
    const char* shown;   // the English reason shown
};

// Words as the language files hold them (the UTF placeholder filled);
// details as the importer writes them.
const Case kCases[] = {
    {ImportFault::Other, "the program log says why", "原因见程序日志", "case database: disk I/O error",
     "case database: disk I/O error"},
    {ImportFault::Unreadable, "the file cannot be read", "文件无法读取", "the file cannot be read (Permission denied)",
     "the file cannot be read (Permission denied)"},
    {ImportFault::TooLarge, "the file is too large for an ECG", "文件过大,不是心电图文件",
     "the document is 400000000 bytes, over the limit of 335544320 bytes (320 MiB)",
     "the file is too large for an ECG (the document is 400000000 bytes, over the limit of 335544320 bytes (320 "
     "MiB))"},
    {ImportFault::NotXml, "the file is not an XML document", "文件不是XML文档",
     "not well-formed XML: XML_ERROR_MISMATCHED_ELEMENT at line 3", "the file is not an XML document"},
    {ImportFault::CutShort, "the file is incomplete: it ends early", "文件不完整:内容被截断",
     "the document ends early: the tag <code> begun on line 4 is not finished",
     "the file is incomplete: it ends early: the tag <code> begun on line 4 is not finished"},
    {ImportFault::NotAecg, "the file is not an HL7 aECG document", "文件不是HL7 aECG心电图文件",
     "no aECG document: its root element is <Other>, not <AnnotatedECG>",
     "the file is not an HL7 aECG document: its root element is <Other>, not <AnnotatedECG>"},
    {ImportFault::NoCode, "the file has no integrity code (it was not stamped)", "文件没有校验码(未加校验码)",
     "no integrity code (caseinformation/uniquecode)", "the file has no integrity code (it was not stamped)"},
    {ImportFault::CodeMismatch, "the file was changed after it was stamped, or stamped with another key",
     "文件在加校验码后被修改过,或校验码的密钥不同",
     "the integrity code does not match the document (its samples or check time were changed)",
     "the file was changed after it was stamped, or stamped with another key"},
    {ImportFault::Incomplete, "the file lacks the check time or the leads its integrity code is made from",
     "文件缺少检查时间或生成校验码所用的导联数据", "the digits of lead sequence 3 are empty",
     "the file lacks the check time or the leads its integrity code is made from (the digits of lead sequence 3 "
     "are empty)"},
    {ImportFault::PatientData, "the patient's data in the file cannot be read", "文件中的病人信息无法读取",
     "the info file's texts are in no known encoding",
     "the patient's data in the file cannot be read (the info file's texts are in no known encoding)"},
    {ImportFault::Waveform, "the ECG in the file is incomplete or cannot be converted",
     "文件中的心电数据不完整或无法转换", "lead V1: 4999 samples, lead I: 5000",
     "the ECG in the file is incomplete or cannot be converted (lead V1: 4999 samples, lead I: 5000)"},
    {ImportFault::NoMemory, "there is not enough memory to import the file", "内存不足,无法导入文件",
     "there is not enough memory to import the file", "there is not enough memory to import the file"},
    {ImportFault::Download, "the file cannot be fetched from the FTP server", "无法从FTP服务器下载文件",
     "download failed: 550 No such file", "the file cannot be fetched from the FTP server: 550 No such file"},
    {ImportFault::Utf16,
     "the file is UTF-16 text; the import reads XML in UTF-8, or in GBK or another ASCII-based encoding named in "
     "its declaration",
     "文件为UTF-16编码文本;导入只读取UTF-8编码的XML,或XML声明中指定的GBK等兼容ASCII的编码",
     "the document is UTF-16 text (little-endian, with a byte-order mark); the import reads XML in UTF-8, or in an "
     "ASCII-based encoding its declaration names (such as GBK)",
     "the file is UTF-16 text; the import reads XML in UTF-8, or in GBK or another ASCII-based encoding named in "
     "its declaration"},
    {ImportFault::Utf32,
     "the file is UTF-32 text; the import reads XML in UTF-8, or in GBK or another ASCII-based encoding named in "
     "its declaration",
     "文件为UTF-32编码文本;导入只读取UTF-8编码的XML,或XML声明中指定的GBK等兼容ASCII的编码",
     "the document is UTF-32 text (big-endian); the import reads XML in UTF-8, or in an ASCII-based encoding its "
     "declaration names (such as GBK)",
     "the file is UTF-32 text; the import reads XML in UTF-8, or in GBK or another ASCII-based encoding named in "
     "its declaration"},
    {ImportFault::Binary, "the file holds binary data, not text", "文件是二进制数据,不是文本",
     "the file holds binary data, not text: byte 1 is a zero byte",
     "the file holds binary data, not text: byte 1 is a zero byte"},
    {ImportFault::Pdf, "the file is a PDF document, not an HL7 aECG document", "文件是PDF文档,不是HL7 aECG心电图文件",
     "the file is a PDF document, not XML: it begins with \"%PDF-1.4\"",
     "the file is a PDF document, not an HL7 aECG document: it begins with \"%PDF-1.4\""},
    {ImportFault::TooDeep, "the file's elements nest far deeper than an ECG document's",
     "文件中的元素嵌套层数远超心电图文件", "its elements nest deeper than 500 levels",
     "the file's elements nest far deeper than an ECG document's"},
    {ImportFault::NotAFile, "the name is not an ordinary file but a folder, pipe or device",
     "该名称不是普通文件,而是文件夹、管道或设备", "it is a named pipe, not a file",
     "the name is not an ordinary file but a folder, pipe or device"},
};

TEST(SetAsideReason, EachKindReadsOnceInEnglish)
{
    for (const Case& c : kCases) {
        // All rows share the expectations below, so the trace is what tells which row failed.
        // EXPECT_EQ does not stop the loop, and one run reports every failing row.
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(SetAsideReason(c.fault, c.english, c.detail, true), c.shown);
        // Without a detail the words alone.
        EXPECT_EQ(SetAsideReason(c.fault, c.english, "", true), c.english);
    }
}

// The detail is handed over here too, and must leave no trace in the result. Other shows the
// difference best: in English its detail replaces the words, in Chinese the words stand and the
// detail is dropped.
TEST(SetAsideReason, EachKindIsInChineseAloneInTheChineseInterface)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(SetAsideReason(c.fault, c.chinese, c.detail, false), c.chinese);
    }
}

// Every kind the dialog can show has words of its own key; the table above
// covers them all.
TEST(SetAsideReason, EveryKindHasItsWordsAndTheTableCoversThem)
{
    // A set, so that a kind entered twice counts once and cannot hide one that is absent.
    std::set<ImportFault> covered;
    for (const Case& c : kCases)
        covered.insert(c.fault);
    // Uses the value of AlreadyImported as the number of kinds before it, which holds while the
    // enumerators run from 0 without gaps. The table has 19 distinct kinds, so that value must be
    // 19. A kind inserted before it makes this fail until it has a row; one added after it is not
    // noticed here.
    EXPECT_EQ(covered.size(), static_cast<size_t>(ImportFault::AlreadyImported)) << "a kind is missing in the table";
    // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses. The
    // number in a key is not the row's place in the table: Other, in the first row, has 1, while
    // Utf32, in the fifteenth, has 14 and Binary, in the sixteenth, has 15.
    EXPECT_STREQ(SetAsideFaultKey(ImportFault::Binary), "IDS_TXT_IMPORTWHY15");
    EXPECT_STREQ(SetAsideFaultKey(ImportFault::Utf32), "IDS_TXT_IMPORTWHY14");
    EXPECT_STREQ(SetAsideFaultKey(ImportFault::Other), "IDS_TXT_IMPORTWHY1");
}

// The answers match the last argument the tests above pass to SetAsideReason: true with English
// words, false with Chinese ones.
TEST(SetAsideReason, TheDetailsAreReadInTheEnglishInterfaceOnly)
{
    EXPECT_TRUE(IsDetailLanguage("English"));
    EXPECT_FALSE(IsDetailLanguage("Chinese"));
    // A third language shows that the rule is not merely "anything but Chinese": an interface in
    // Dutch gets no English detail either.
    EXPECT_FALSE(IsDetailLanguage("Nederlands"));
}

} // namespace
