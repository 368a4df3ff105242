/*
 * Builds small case archives in memory, writes them to a temporary folder and checks what the
 * preview code reads back. Record lays out one case record, and Archive puts it behind a header
 * that says where it lies. ReadArchiveCaseRecord takes the record out of the file and
 * DecodeArchivePreview turns it into texts, so some tests skip the file and decode a Record
 * directly.
 */
#include "workstation/interchange/ArchivePreview.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <cstring>
#include <sys/stat.h>

namespace {

void PutInt32(std::string& b, size_t at, int32_t v)
{
    // Low byte first: 968 is 0x3C8 and is stored as C8 03 00 00.
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

std::string Record(const std::string& id, const std::string& name, const std::string& sex, const std::string& leads)
{
    std::string r(kArchiveCaseRecordBytes, '\0');
    // The slots touch: the ID has bytes 0 to 10, the name 11 to 41. A text filling its slot has no
    // zero after it.
    std::memcpy(&r[0], id.data(), std::min<size_t>(id.size(), 11));
    std::memcpy(&r[11], name.data(), std::min<size_t>(name.size(), 31));
    std::memcpy(&r[42], sex.data(), sex.size());
    std::memcpy(&r[72], "54", 2);
    r[704] = static_cast<char>(2024 & 0xFF);
    r[705] = static_cast<char>(2024 >> 8);
    r[706] = 3;
    r[708] = 5;
    std::memcpy(&r[724], leads.data(), leads.size());
    return r;
}

std::string Archive(const std::string& record, const char* itemName = "Case information")
{
    // From byte 8 on, an entry is a name of up to 32 bytes, then its offset and its length. The
    // record's offset 971 is 968 plus the 3 bytes of "zip".
    std::string b(kArchiveHeaderBytes, '\0');
    PutInt32(b, 0, 968);
    PutInt32(b, 4, 2);
    std::memcpy(&b[8], "Zipped Case Files", 17);
    PutInt32(b, 40, 968);
    PutInt32(b, 44, 3);
    std::memcpy(&b[48], itemName, std::strlen(itemName));
    PutInt32(b, 80, 971);
    PutInt32(b, 84, static_cast<int32_t>(record.size()));
    return b + "zip" + record;
}

TEST(ArchivePreview, ReadsTheCaseRecordOfAReadOnlyArchive)
{
    TempFolder temp;
    const std::string path = temp.Path() + "/case.CTB";
    WriteText(path, Archive(Record("0000042", "Wang Wu", "1", "31"), "CASE INFORMATION"));
    chmod(path.c_str(), 0444);
    ASSERT_TRUE(IsCaseArchivePath(path));
    std::string record;
    ASSERT_TRUE(ReadArchiveCaseRecord(path, record));
    ArchivePreview preview;
    ASSERT_TRUE(DecodeArchivePreview(record, preview));
    EXPECT_EQ(preview.caseId, "0000042");
    EXPECT_EQ(preview.name, "Wang Wu");
    EXPECT_EQ(SexText(preview.sex, "Male", "Female"), "Female");
    EXPECT_EQ(preview.age, "54");
    EXPECT_EQ(preview.checkDate, "2024-03-05");
    EXPECT_EQ(preview.leads, "Wilson18+Frank");
}

TEST(ArchivePreview, BadArchivesAndUnterminatedTexts)
{
    TempFolder temp;
    const std::string path = temp.Path() + "/a.ctb";
    std::string record;
    WriteText(path, std::string(500, 'x'));
    EXPECT_FALSE(ReadArchiveCaseRecord(path, record));
    WriteText(path, Archive(Record("1", "n", "0", "10")).substr(0, 2000)); // item cut short
    EXPECT_FALSE(ReadArchiveCaseRecord(path, record));
    // The item is complete here, but 100 bytes are no case record.
    WriteText(path, Archive(std::string(100, 'y')));
    EXPECT_FALSE(ReadArchiveCaseRecord(path, record));
    EXPECT_FALSE(IsCaseArchivePath(temp.Path() + "/a.ctbx"));

    // Texts filling their slots end with the slot.
    ArchivePreview preview;
    ASSERT_TRUE(DecodeArchivePreview(Record(std::string(20, '7'), std::string(40, 'N'), "x", "xx"), preview));
    EXPECT_EQ(preview.caseId, std::string(11, '7'));
    EXPECT_EQ(preview.name, std::string(31, 'N'));
    EXPECT_EQ(SexText("2", "M", "F"), "");
    EXPECT_EQ(SexText("x", "M", "F"), "x");
    EXPECT_FALSE(DecodeArchivePreview("short", preview));
}

TEST(ArchivePreview, LeadSystems)
{
    // The first digit picks the Wilson part (1, 2, 3 for 12, 15, 18), a second digit 1 adds Frank,
    // and 0 adds nothing. Other texts come back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"10", "Wilson12"}, {"31", "Wilson18+Frank"}, {"01", "Frank"}, {"00", ""}, {"21", "Wilson15+Frank"},
        {"x0", "x0"},       {"Wilson", "Wilson"},     {"", ""}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(LeadSystemsText(code), text) << code;
}

} // namespace
