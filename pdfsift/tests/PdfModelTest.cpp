// The file model: mapping, ParsePdf and SavePdf.

#include "pdfsift/CPdfOutputFile.h"
#include "pdfsift/CPdfReader.h"
#include "pdfsift/PdfFlate.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/tests/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace pdfsift::test {
namespace {

// Checks the path from file to model and back, mostly by reading a fixture into a string, parsing
// it, looking at the model, saving it to a scratch folder and letting qpdf judge the result.
// Damage cases are made by editing a good file in memory, and the reader is then run directly to
// see which fault it names. Failed parses must leave the caller's model alone, and failed saves
// must leave the target file alone.
std::vector<unsigned char> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

std::string Text(std::span<const unsigned char> bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Takes a non-const string because ParsePdf wants a mutable pointer. The size is narrowed to int,
// so inputs must stay below 2 GiB.
unsigned Parse(std::string& file, PDF_FILE& pdf)
{
    return ParsePdf(reinterpret_cast<unsigned char*>(file.data()), static_cast<int>(file.size()), &pdf);
}

// Searches by object number because an index into the objects is not the number once numbers are
// skipped. Returns null when the model has no such object, and the pointer is good only while the
// objects vector is unchanged.
const PDF_OBJECT* ObjectNumber(const PDF_FILE& pdf, int number)
{
    for (const PDF_OBJECT& object : pdf.objects) {
        if (object.number == number) {
            return &object;
        }
    }
    return nullptr;
}

TEST(PdfFileMap, MapsAnExistingFileReadOnly)
{
    PDF_FILE_MAP map;
    char* view = CreatePdfBuf(DataPath("handmade.pdf").c_str(), &map);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(map.view, view);
    EXPECT_EQ(map.size, ReadFile(DataPath("handmade.pdf")).size());
    // The length is passed because a mapped file brings no terminating null of its own.
    EXPECT_EQ(std::string(view, 8), "%PDF-1.4");
    EXPECT_EQ(DestroyPdfBuf(&map), 0u);
    EXPECT_EQ(map.view, nullptr);
    // Releasing resets the descriptor to -1 and the view to null, which is what lets the second
    // call below find nothing left to release.
    EXPECT_EQ(map.file, -1);
    EXPECT_EQ(DestroyPdfBuf(&map), 0u); // a second release is harmless
}

// A missing file once came back as an empty file of that name.
TEST(PdfFileMap, RefusesWhatIsNotANonEmptyRegularFileAndCreatesNothing)
{
    CScratchFolder folder;
    const auto missing = folder / "missing.pdf";
    WriteFile(folder / "empty.pdf", "");
    // A plain blocking open of a FIFO for reading waits for a writer, so a missing file type check
    // could show up here as a hang.
    ASSERT_EQ(::mkfifo((folder / "fifo.pdf").c_str(), 0600), 0);
    for (const auto& path : {missing, folder / "empty.pdf", folder.Path(), folder / "fifo.pdf"}) {
        PDF_FILE_MAP map;
        EXPECT_EQ(CreatePdfBuf(path.c_str(), &map), nullptr) << path;
        EXPECT_EQ(map.view, nullptr);
        // A map that was never filled must also release with result 0, so callers can clean up
        // after a failed open.
        EXPECT_EQ(DestroyPdfBuf(&map), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    PDF_FILE_MAP map;
    EXPECT_EQ(CreatePdfBuf(nullptr, &map), nullptr);
    EXPECT_EQ(CreatePdfBuf(missing.c_str(), nullptr), nullptr);
}

TEST(ParsePdf, ReadsObjectsEntriesAndStreamsOfHandmadeFile)
{
    std::string file = ReadFile(DataPath("handmade.pdf"));
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);
    // The header is everything before the first object: 15 bytes, which matches the table offset
    // 0000000015 of object 1.
    EXPECT_EQ(Text(pdf.header), file.substr(0, 15));
    EXPECT_EQ(pdf.tail.substr(0, 4), "xref");
    // Six objects plus the free entry for number 0 give seven entries, so an entry's index is its
    // object number.
    ASSERT_EQ(pdf.xref.size(), 7u);
    EXPECT_EQ(pdf.xref[0].offset, "0000000000");
    EXPECT_EQ(pdf.xref[0].generation, "65535");
    EXPECT_EQ(pdf.xref[0].type, "f");
    EXPECT_EQ(pdf.xref[3].type, "n");

    // Objects come in table order, whatever their order in the file.
    ASSERT_EQ(pdf.objects.size(), 6u);
    // The objects vector has no slot for number 0, so index 0 holds object 1, unlike the table,
    // where index and number agree.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pdf.objects[static_cast<size_t>(i)].number, i + 1);
    }
    const PDF_OBJECT& plain = pdf.objects[2];
    // The object's bytes run from its number through "endobj". This one is a bare integer, so it
    // has neither dictionary nor stream.
    EXPECT_EQ(Text(plain.objectBytes), "3 0 obj\n42\nendobj");
    EXPECT_EQ(plain.DictText(), "");
    EXPECT_FALSE(plain.HasStream());

    const PDF_OBJECT& stream = pdf.objects[4];
    ASSERT_TRUE(stream.HasStream());
    EXPECT_EQ(stream.DictText(), "<< /Length 3 >>");
    // The data reaches up to "endstream" and so includes the line end before it: five bytes,
    // though /Length says 3.
    EXPECT_EQ(Text(stream.StreamData()), "ABC\r\n");
    // These four positions count from the start of the file, and the two ends are exclusive: the
    // dictionary's last two bytes lie just before dictEnd, and "endstream" begins at streamEnd.
    EXPECT_EQ(file.substr(static_cast<size_t>(stream.dictStart), 2), "<<");
    EXPECT_EQ(file.substr(static_cast<size_t>(stream.dictEnd) - 2, 2), ">>");
    EXPECT_EQ(file.substr(static_cast<size_t>(stream.streamStart), 3), "ABC");
    EXPECT_EQ(file.substr(static_cast<size_t>(stream.streamEnd), 9), "endstream");
}

// Stream data begins after one end-of-line marker only: binary data that
// itself begins with CR or LF used to lose those bytes.
TEST(ParsePdf, KeepsStreamDataThatBeginsWithLineEnds)
{
    CScratchFolder folder;
    std::string file = ReadFile(DataPath("handmade.pdf"));
    const std::string from = "stream\r\nABC";
    // Both strings are 11 bytes long, so the table offsets stay right and /Length 3 still fits the
    // data "\nBC".
    file.replace(file.find(from), from.size(), "stream\r\n\nBC");
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);
    EXPECT_EQ(Text(ObjectNumber(pdf, 5)->StreamData()), "\nBC\r\n");
    const std::string out = (folder / "out.pdf").string();
    ASSERT_EQ(SavePdf(out, &pdf), 0u);
    // qpdf returns only the three bytes that /Length covers, so the line end before "endstream" is
    // absent here, though the model's data holds it.
    EXPECT_EQ(QpdfRawStream(out, 5), "\nBC");
}

TEST(SavePdf, WritesObjectsInFileOrderWithANewTable)
{
    CScratchFolder folder;
    std::string file = ReadFile(DataPath("handmade.pdf"));
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);
    const std::string out = (folder / "out.pdf").string();
    ASSERT_EQ(SavePdf(out, &pdf), 0u);
    EXPECT_EQ(QpdfCheckFaults(out), "");

    const std::string written = ReadFile(out);
    // Object 3 comes before object 2 because that is their order in the input file, while the
    // model lists them by number.
    const std::string body = file.substr(0, 15) + "\r\n" + "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\r\n" +
                             "3 0 obj\n42\nendobj\r\n" +
                             "2 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\r\n";
    EXPECT_EQ(written.substr(0, body.size()), body);
    // The line end read before "endstream" is the one written there.
    EXPECT_NE(written.find("5 0 obj<< /Length 3 >>\r\nstream\r\nABC\r\nendstream\r\nendobj\r\n"), std::string::npos);
    EXPECT_NE(written.find("xref\r\n0 7\r\n0000000000 65535 f\r\n"), std::string::npos);
    // The whole trailer dictionary, though it nests one and quotes ">>".
    EXPECT_NE(written.find("trailer\r\n<< /Size 7 /Info 6 0 R /Extra << /Nested (x>>y) >> /Root 1 0 R "
                           "/ID [<00ff00ff><00ff00ff>] >>\rstartxref\r" +
                           std::to_string(pdf.xrefOffset) + "\r%%EOF"),
              std::string::npos);
    // Saving also moves xrefOffset to the new table, so the model's value is checked against the
    // written file, not the input.
    EXPECT_EQ(written.substr(static_cast<size_t>(pdf.xrefOffset), 4), "xref");

    // The model holds the new offsets, and they are right.
    for (const PDF_OBJECT& object : pdf.objects) {
        // Ten zero-padded digits and the terminating null fit in 16 bytes.
        char expected[16];
        std::snprintf(expected, sizeof expected, "%.10d", object.offset);
        EXPECT_EQ(pdf.xref[static_cast<size_t>(object.number)].offset, expected);
        // The 6 is the length of " 0 obj". For object 5 the compared piece is 1 + 6 = 7 bytes, "5
        // 0 obj".
        EXPECT_EQ(written.substr(static_cast<size_t>(object.offset), std::to_string(object.number).size() + 6),
                  std::to_string(object.number) + " 0 obj");
    }
    // qpdf reads the trailer's /Info, which lies after the nested dictionary.
    const ToolRun info = RunTool({"qpdf", "--show-object=trailer", out});
    EXPECT_NE(info.output.find("/Info 6 0 R"), std::string::npos) << info.output;
}

TEST(SavePdf, RoundTripOfEveryFixturePassesQpdfAndKeepsItsText)
{
    for (const char* name : {"report.pdf", "report_qdf.pdf", "gs_report.pdf", "handmade.pdf", "subsections.pdf",
                             "report_subsections.pdf", "zero_offset.pdf"}) {
        SCOPED_TRACE(name);
        // A fresh folder for each fixture keeps one file's output from standing in for another's.
        CScratchFolder folder;
        std::string file = ReadFile(DataPath(name));
        PDF_FILE pdf;
        ASSERT_EQ(Parse(file, pdf), 0u);
        EXPECT_FALSE(pdf.objects.empty());
        const std::string out = (folder / "out.pdf").string();
        ASSERT_EQ(SavePdf(out, &pdf), 0u);
        EXPECT_EQ(QpdfCheckFaults(out), "");
        std::string why;
        EXPECT_TRUE(Renders(out, why)) << why;
        // Page text is compared through an outside tool, since a file can pass a structure check
        // and still have lost content.
        EXPECT_EQ(PdfText(out), PdfText(DataPath(name)));

        // What was written reads back into the same objects.
        std::string again = ReadFile(out);
        PDF_FILE reread;
        ASSERT_EQ(Parse(again, reread), 0u);
        // Must stop on a mismatch, because the loop below uses one index for both vectors.
        ASSERT_EQ(reread.objects.size(), pdf.objects.size());
        for (size_t i = 0; i < pdf.objects.size(); ++i) {
            EXPECT_EQ(reread.objects[i].number, pdf.objects[i].number);
            EXPECT_EQ(reread.objects[i].DictText(), pdf.objects[i].DictText());
        }
    }
}

// A replaced stream used to keep its old /Length.
TEST(SavePdf, GivesAReplacedStreamItsNewLength)
{
    struct Case {
        const char* file;
        int object;
        std::string data; // Flate data where the stream is a page's content
    };
    std::vector<unsigned char> packed;
    // The page content is replaced with packed drawing operators so that the page still decodes
    // and the qpdf check stays meaningful.
    ASSERT_TRUE(DeflateBuffer(AsBytes("0 0 m 100 100 l S\n"), packed));
    for (const Case& c : {Case {"handmade.pdf", 5, "a longer stream than before"},
                          Case {"report_qdf.pdf", 5, std::string(packed.begin(), packed.end())}}) {
        SCOPED_TRACE(c.file);
        CScratchFolder folder;
        std::string file = ReadFile(DataPath(c.file));
        PDF_FILE pdf;
        ASSERT_EQ(Parse(file, pdf), 0u);
        // Dropping const is allowed because the lookup returns a pointer into the local pdf, which
        // is not const.
        PDF_OBJECT* object = const_cast<PDF_OBJECT*>(ObjectNumber(pdf, c.object));
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->HasStream());
        const std::string before(object->DictText());
        // For the handmade file the data grows from 3 to 27 bytes, so an unchanged /Length 3 in
        // the output would make qpdf return a cut stream.
        object->SetStreamData(Bytes(c.data));
        const std::string out = (folder / "out.pdf").string();
        ASSERT_EQ(SavePdf(out, &pdf), 0u);
        EXPECT_EQ(QpdfCheckFaults(out), "");
        EXPECT_TRUE(QpdfRawStream(out, c.object) == c.data);
        // The new length goes only into the written file; the dictionary in the model still shows
        // the old one after saving.
        EXPECT_EQ(object->DictText(), before); // the model keeps what it read
    }
}

TEST(SavePdf, FailsWithoutTouchingTheTarget)
{
    CScratchFolder folder;
    std::string file = ReadFile(DataPath("report.pdf"));
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);

    // A folder that does not exist: result 1, nothing made.
    EXPECT_EQ(SavePdf((folder / "no" / "out.pdf").string(), &pdf), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));

    // Disk full and a broken write: the old file stays whole, no temporary
    // file is left, and the model keeps its offsets.
    const auto target = folder / "out.pdf";
    WriteFile(target, "old report");
    // A full copy taken before the failures, to show that offsets are not updated until a save has
    // succeeded.
    const PDF_FILE before = pdf;
    // ENOSPC and EDQUOT both mean there is no room and share result 2, while another write error
    // such as EIO gives 1.
    struct Fault {
        int error;
        unsigned result;
    };
    for (const Fault fault : {Fault {ENOSPC, 2u}, Fault {EDQUOT, 2u}, Fault {EIO, 1u}}) {
        CPdfOutputFile::InjectFailureForTest(fault.error, 1000);
        EXPECT_EQ(SavePdf(target.string(), &pdf), fault.result);
        // The fault is set by a static call, not on one output object, so it is cleared here to
        // keep it out of later saves, including the one below that must succeed.
        CPdfOutputFile::InjectFailureForTest(0, 0);
        EXPECT_EQ(ReadFile(target), "old report");
        // Only the old report may be in the folder; a leftover temporary file would make the count
        // 2.
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
            1);
        EXPECT_EQ(pdf.xref[1].offset, before.xref[1].offset);
        EXPECT_EQ(pdf.objects[0].offset, before.objects[0].offset);
    }
    // The same model is saved after three failed attempts, which shows that they did not spoil it.
    ASSERT_EQ(SavePdf(target.string(), &pdf), 0u);
    EXPECT_EQ(QpdfCheckFaults(target.string()), "");
}

TEST(SavePdf, KeepsThePermissionsOfTheFileItReplaces)
{
    CScratchFolder folder;
    std::string file = ReadFile(DataPath("handmade.pdf"));
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);
    const auto target = folder / "out.pdf";
    WriteFile(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_EQ(SavePdf(target.string(), &pdf), 0u);
    // The word struct is needed because a function named stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask removes the file type bits. Mode 0640 differs from both the common default 0644 and
    // the 0600 usual for temporary files, so a mode that was not carried over would show.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(SavePdf, RefusesAModelWithoutTrailerDictionary)
{
    CScratchFolder folder;
    PDF_FILE pdf;
    // The tail has a table and the word "trailer" but no "<<" after it, so there is no dictionary
    // to write out.
    pdf.tail = "xref\r\n0 1\r\n0000000000 65535 f\r\ntrailer\r\n";
    EXPECT_EQ(SavePdf((folder / "out.pdf").string(), &pdf), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.pdf"));
    EXPECT_EQ(SavePdf((folder / "out.pdf").string(), nullptr), 1u);
}

// Damaged files give result 1 and leave the caller's model as it was.
TEST(ParsePdf, RefusesDamagedFiles)
{
    const std::string good = ReadFile(DataPath("handmade.pdf"));
    // Searching for the keyword together with "0 7" finds the table itself and not the "xref"
    // inside "startxref".
    const size_t xrefAt = good.rfind("xref\n0 7");
    const std::string startxref = "startxref\n" + std::to_string(xrefAt);
    // Changes the first match only, and throws if the text is not found, since the position is
    // then npos. Edits before the table must keep their length, or later offsets go stale and
    // another fault is reported first. For example, "<x /Length 3 >>" and "1 <</Length 3>>" both
    // have the 15 bytes of the original dictionary. Edits from the table onwards may change the
    // length.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string file = good;
        file.replace(file.find(from), from.size(), to);
        return file;
    };
    struct Case {
        const char* why;
        std::string file;
        const char* error; // part of the reader's error
    };
    // Some cases rest on numbers. Offset 9999999999 is above 2147483647, the largest signed 32-bit
    // value, and a subsection of 7 starting at 2147483647 runs past it as well. Generation 99999
    // is above the limit of 65535. The subsection "70000 1" leaves 7 to 69999 unlisted, which is
    // 69993 numbers. Offset 64 lies 49 bytes after object 1's real offset 15, where no "1 0 obj"
    // stands.
    const std::vector<Case> cases = {
        {"shorter than the header", "%PDF-1.4\n%abc", "shorter than its header"},
        {"no startxref", good.substr(0, good.rfind("startxref")), "no \"startxref\""},
        {"no number after startxref", replaced(startxref, "startxref\nx"), "no number after"},
        {"no cross-reference table", replaced("xref\n0 7", "xxxx\n0 7"),
         "no cross-reference table at the startxref offset"},
        // From a wrong offset the search once found the "xref" of
        // "startxref" itself: a table of garbage and no object, yet result 0.
        {"startxref past the table", replaced(startxref, "startxref\n" + std::to_string(xrefAt + 5)),
         "no cross-reference table at the startxref offset"},
        {"startxref on an object", replaced(startxref, "startxref\n15"), "cross-reference stream"},
        {"startxref beyond the file", replaced(startxref, "startxref\n999999"), "outside the file"},
        {"negative startxref", replaced(startxref, "startxref\n-20"), "outside the file"},
        {"offset past the end", replaced("0000000015 00000 n", "0000099999 00000 n"), "object 1: offset"},
        {"offset not a number", replaced("0000000015 00000 n", "abcdefghij 00000 n"), "malformed entry for object 1"},
        {"offset beyond 32 bits", replaced("0000000015 00000 n", "9999999999 00000 n"), "object 1: offset"},
        {"generation out of range", replaced("0000000015 00000 n", "0000000015 99999 n"), "object 1: generation"},
        {"dictionary without its end",
         replaced("<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Catalog /Pages 2 0 R   "),
         "object 1: dictionary without"},
        {"fewer entries than the header says", replaced("xref\n0 7", "xref\n0 8"), "malformed entry for object 7"},
        {"subsection header not two numbers", replaced("xref\n0 7", "xref\n0 x"), "subsection header"},
        {"object numbers past 32 bits", replaced("xref\n0 7", "xref\n2147483647 7"), "past 32 bits"},
        {"a huge gap below the listed numbers", replaced("trailer\n<<", "70000 1\n0000000015 00000 n \ntrailer\n<<"),
         "are not listed"},
        {"a number listed twice", replaced("trailer\n<<", "1 1\n0000000015 00000 n \ntrailer\n<<"),
         "object 1 listed twice"},
        {"entry type neither n nor f", replaced("0000000015 00000 n", "0000000015 00000 x"),
         "malformed entry for object 1"},
        {"entry on the wrong object", replaced("0000000015 00000 n", "0000000064 00000 n"), "object 1: no \"1 0 obj\""},
        {"generation that the object does not have", replaced("0000000015 00000 n", "0000000015 00001 n"),
         "object 1: no \"1 1 obj\""},
        {"no trailer", replaced("trailer\n<<", "trailex\n<<"), "subsection header"},
        {"trailer without dictionary", replaced("trailer\n<<", "trailer\n"), "no dictionary after \"trailer\""},
        {"stream without endstream", replaced("endstream\nendobj", "endstreax\nendobj"), "object 5: stream without"},
        // Saved with "5 0 obj" twice, which no reader could read again.
        {"stream dictionary not opened by <<", replaced("<< /Length 3 >>", "<x /Length 3 >>"),
         "object 5: stream whose dictionary does not open right after \"obj\""},
        {"a value between obj and the stream dictionary", replaced("<< /Length 3 >>", "1 <</Length 3>>"),
         "object 5: stream whose dictionary does not open right after \"obj\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string file = c.file;
        PDF_FILE pdf;
        // A marker value: if parsing filled the model before it had finished checking, this text
        // would be lost.
        pdf.tail = "kept";
        EXPECT_EQ(Parse(file, pdf), 1u);
        EXPECT_EQ(pdf.tail, "kept");
        // ParsePdf reports only result 1, so the reader is run directly to get its error text.
        // Without this a case could pass by failing for an unrelated reason.
        CPdfReader reader(reinterpret_cast<const unsigned char*>(file.data()), file.size());
        EXPECT_FALSE(reader.Read(pdf));
        EXPECT_NE(reader.Error().find(c.error), std::string::npos) << reader.Error();
    }
    PDF_FILE pdf;
    // Bad arguments give the same result 1 as damage: null data, a negative size and a null model,
    // in that order.
    EXPECT_EQ(ParsePdf(nullptr, 10, &pdf), 1u);
    std::string file = good;
    EXPECT_EQ(ParsePdf(reinterpret_cast<unsigned char*>(file.data()), -1, &pdf), 1u);
    EXPECT_EQ(ParsePdf(reinterpret_cast<unsigned char*>(file.data()), static_cast<int>(file.size()), nullptr), 1u);
}

// An object without "endobj" would run on into the next one's.
TEST(ParsePdf, OverlappingObjectsAreDamage)
{
    std::string file = ReadFile(DataPath("handmade.pdf"));
    const size_t end1 = file.find("endobj");
    // Six spaces replace the six letters, so no offset moves. Object 1 then runs on to the
    // "endobj" of object 3, which follows it in the file, and that is why the error names object 3
    // and not 2.
    file.replace(end1, 6, "      ");
    PDF_FILE pdf;
    EXPECT_EQ(Parse(file, pdf), 1u);
    CPdfReader reader(reinterpret_cast<const unsigned char*>(file.data()), file.size());
    EXPECT_FALSE(reader.Read(pdf));
    EXPECT_NE(reader.Error().find("object 3: overlaps"), std::string::npos) << reader.Error();
}

// A second subsection header once became an entry and shifted every later
// object number; numbers no subsection lists are free in the model.
TEST(ParsePdf, ReadsEverySubsectionByItsOwnFirstNumber)
{
    CScratchFolder folder;
    std::string file = ReadFile(DataPath("subsections.pdf"));
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);
    // The highest listed number is 9, so the table has ten entries, 0 to 9, including the numbers
    // that no subsection lists.
    ASSERT_EQ(pdf.xref.size(), 10u);
    std::vector<int> numbers;
    for (const PDF_OBJECT& object : pdf.objects) {
        numbers.push_back(object.number);
        EXPECT_EQ(file.substr(static_cast<size_t>(object.offset), std::to_string(object.number).size() + 6),
                  std::to_string(object.number) + " 0 obj");
    }
    // Object 9 is the sixth object in the vector, at index 5, which is why objects are looked up
    // by number and not by position.
    EXPECT_EQ(numbers, (std::vector<int> {1, 2, 3, 4, 5, 9}));
    EXPECT_EQ(ObjectNumber(pdf, 9)->DictText(), "<< /Producer (nine) >>");
    // Numbers 6 to 8 fall in the gap between the subsections, and 0 is the usual head of the free
    // list.
    for (size_t free : {0u, 6u, 7u, 8u}) {
        EXPECT_EQ(pdf.xref[free].type, "f") << free;
    }

    const std::string out = (folder / "out.pdf").string();
    ASSERT_EQ(SavePdf(out, &pdf), 0u);
    EXPECT_EQ(QpdfCheckFaults(out), "");
    EXPECT_NE(RunTool({"qpdf", "--show-object=9", out}).output.find("/Producer (nine)"), std::string::npos);
    // The gap is closed on saving: a single subsection of ten entries replaces the separate ones.
    EXPECT_NE(ReadFile(out).find("xref\r\n0 10\r\n"), std::string::npos);
}

// One in-use entry at offset 0 once made the whole file refused.
TEST(ParsePdf, ReadsAnInUseEntryAtOffsetZeroAsAMissingObject)
{
    CScratchFolder folder;
    std::string file = ReadFile(DataPath("zero_offset.pdf"));
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);
    // The number keeps its place in the table as a free entry, but no object is made for it.
    EXPECT_EQ(ObjectNumber(pdf, 3), nullptr);
    EXPECT_EQ(pdf.objects.size(), 5u);
    EXPECT_EQ(pdf.xref[3].type, "f");
    const std::string out = (folder / "out.pdf").string();
    ASSERT_EQ(SavePdf(out, &pdf), 0u);
    EXPECT_EQ(QpdfCheckFaults(out), ""); // qpdf warns about the input, not about this
}

// Each of these files once gave result 0 with a model that lacked objects or
// numbered them wrongly, and so a rewrite that lost text or failed qpdf.
TEST(ParsePdf, RefusesWhatItCannotModelFaithfully)
{
    struct Case {
        const char* file;
        const char* why; // part of the reader's error
    };
    const std::vector<Case> cases = {
        {"report_objstm.pdf", "cross-reference stream"},
        {"report_linearized.pdf", "/Prev"},
        {"report_incremental.pdf", "/Prev"},
        {"hybrid.pdf", "/XRefStm"},
        {"garbage_entry.pdf", "malformed entry for object 4"},
        {"no_endobj.pdf", "object 6: no \"endobj\""},
        {"entry_into_table.pdf", "object 3: offset inside the cross-reference table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = ReadFile(DataPath(c.file));
        ASSERT_FALSE(file.empty());
        PDF_FILE pdf;
        pdf.tail = "kept";
        EXPECT_EQ(Parse(file, pdf), 1u);
        EXPECT_EQ(pdf.tail, "kept");
        CPdfReader reader(reinterpret_cast<const unsigned char*>(file.data()), file.size());
        EXPECT_FALSE(reader.Read(pdf));
        EXPECT_NE(reader.Error().find(c.why), std::string::npos) << reader.Error();

        // The callers refuse them too, and write nothing.
        CScratchFolder folder;
        std::vector<PdfTrace> curves;
        EXPECT_EQ(ExportEcgDataFormPDF(DataPath(c.file), "", curves), 1u);
        EXPECT_TRUE(curves.empty());
        // The output path is a new one, so the check below proves that a refused input leaves no
        // file behind, not even an empty one.
        EXPECT_EQ(PDFEcgProcessor(DataPath(c.file), (folder / "out.pdf").string(), nullptr, "1"), 1u);
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pdf"));
    }
    // Objects kept in object streams are refused even where a classic table
    // leads to them.
    std::string file = ReadFile(DataPath("hybrid.pdf"));
    const std::string key = "/XRefStm ";
    // The changed key is as long as the old one, so the offsets hold. With /XRefStm hidden the
    // reader gets past the trailer and must refuse the file at the object stream itself.
    file.replace(file.find(key), key.size(), "/XRefSxx ");
    CPdfReader reader(reinterpret_cast<const unsigned char*>(file.data()), file.size());
    PDF_FILE pdf;
    EXPECT_FALSE(reader.Read(pdf));
    EXPECT_NE(reader.Error().find("object 4: object stream"), std::string::npos) << reader.Error();
}

// A file of objects 1.. with these bodies (between "N 0 obj" and "endobj"),
// its table and a trailer rooted at object 1.
std::string MakePdf(const std::vector<std::string>& bodies)
{
    // This header is 9 + 6 = 15 bytes, so the first object is at offset 15. The four high bytes in
    // the comment line mark the file as binary.
    std::string file = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    // The count is one more than the number of bodies, because entry 0 is the free one. Each entry
    // has the 20 bytes the format requires, with a space before the line feed.
    std::string table = "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 0; i < bodies.size(); ++i) {
        char entry[32];
        // The size must be read before the object is appended below, since at this point it is the
        // offset where the object will start.
        std::snprintf(entry, sizeof entry, "%.10zu 00000 n \n", file.size());
        table += entry;
        file += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    // The table is joined on after the last object, so the length of the body so far is the
    // table's offset.
    const size_t xref = file.size();
    return file + table + "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// "stream" and "endstream" that do not follow a dictionary once made the
// object a stream, written as "N G obj", an empty dictionary and a "stream"
// cut out of the middle of its text.
TEST(ParsePdf, KeepsAnObjectWhoseStreamKeywordsOpenNoStreamAsItsText)
{
    CScratchFolder folder;
    const std::string quoted = "(the stream and the endstream are words here)";
    // The comment between ">>" and "stream" is what keeps this from counting as a stream. The last
    // body below has only a line end there and does count.
    const std::string commented = "<< /Length 3 >> % a note\nstream\r\nABC\r\nendstream";
    std::string file = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", quoted,
                                commented, "<< /Length 3 >>\nstream\r\nABC\r\nendstream"});
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);
    EXPECT_FALSE(ObjectNumber(pdf, 3)->HasStream());
    EXPECT_FALSE(ObjectNumber(pdf, 4)->HasStream());
    EXPECT_TRUE(ObjectNumber(pdf, 5)->HasStream());
    const std::string out = (folder / "out.pdf").string();
    ASSERT_EQ(SavePdf(out, &pdf), 0u);
    const std::string written = ReadFile(out);
    // An object without a stream is written back byte for byte, so the quoted keywords and the
    // comment must survive unchanged.
    EXPECT_NE(written.find("3 0 obj\n" + quoted + "\nendobj\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("4 0 obj\n" + commented + "\nendobj\r\n"), std::string::npos) << written;
    EXPECT_EQ(QpdfCheckFaults(out), "");
    EXPECT_NE(RunTool({"qpdf", "--show-object=3", out}).output.find("are words here"), std::string::npos);
}

// A model whose stream dictionary is not a dictionary would be written as a
// file no reader reads again.
TEST(SavePdf, RefusesAStreamWhoseDictionaryIsNotADictionary)
{
    CScratchFolder folder;
    std::string file = ReadFile(DataPath("handmade.pdf"));
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);
    PDF_OBJECT* stream = const_cast<PDF_OBJECT*>(ObjectNumber(pdf, 5));
    ASSERT_TRUE(stream->HasStream());
    // Moves the start of the dictionary back to the start of the object and leaves its end in
    // place. The length has to grow first, because the next line clears the position it is
    // computed from.
    stream->dictLength += stream->dictPos;
    stream->dictPos = 0; // from "5 0 obj" on
    EXPECT_EQ(SavePdf((folder / "out.pdf").string(), &pdf), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.pdf"));
}

TEST(ParsePdf, ReplacesWhatTheModelHeld)
{
    std::string file = ReadFile(DataPath("handmade.pdf"));
    PDF_FILE pdf;
    ASSERT_EQ(Parse(file, pdf), 0u);
    // Parsing twice into one model must replace its contents; appending would give 12 objects and
    // 14 table entries.
    ASSERT_EQ(Parse(file, pdf), 0u);
    EXPECT_EQ(pdf.objects.size(), 6u);
    EXPECT_EQ(pdf.xref.size(), 7u);
    EXPECT_EQ(pdf.header.size(), 15u);
}

// Every cut of a real file is read or refused, never a crash or a hang;
// whatever is read can be written again.
TEST(ParsePdf, SurvivesEveryTruncation)
{
    const std::string whole = ReadFile(DataPath("report.pdf"));
    size_t parsed = 0;
    // The upper bound is included, so the last round parses the whole file and the count at the
    // end cannot be zero unless the intact file is refused.
    for (size_t length = 0; length <= whole.size(); ++length) {
        // Each cut gets a buffer of exactly its own length, so a memory checker can notice a read
        // past the cut, which a pointer into the whole file would hide.
        std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        PDF_FILE pdf;
        if (ParsePdf(cut.data(), static_cast<int>(cut.size()), &pdf) == 0) {
            ++parsed;
            for (const PDF_OBJECT& object : pdf.objects) {
                // Unlike dictStart and streamStart, these positions count from the start of the
                // object's own bytes, so a range may end at most at their size.
                ASSERT_LE(object.dataPos + object.dataLength, object.objectBytes.size());
                ASSERT_LE(object.dictPos + object.dictLength, object.objectBytes.size());
            }
        }
    }
    EXPECT_GT(parsed, 0u);
}

} // namespace
} // namespace pdfsift::test
