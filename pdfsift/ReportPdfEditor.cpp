/*
 * Edits the page text of a report and saves the result as a new file. PDFEcgProcessor maps and
 * parses the input, EditContentStreams inflates, edits and repacks the page content streams, and
 * the writer saves the model. FindEditableContents chooses the streams by following /Contents from
 * each page dictionary, so images, fonts and other streams are passed over. The mapping must stay
 * open until saving ends, because untouched objects are still read from it.
 */
#include "pdfsift/ReportPdfEditor.h"

#include "pdfsift/CPdfFileMap.h"
#include "pdfsift/CPdfParser.h"
#include "pdfsift/PdfFlate.h"
#include "pdfsift/PdfModel.h"
#include "pdfsift/ReportText.h"

namespace pdfsift {

namespace {

using Value = CPdfParser::Value;

bool ParseDictionary(const PDF_OBJECT& object, Value& dict)
{
    if (object.dictLength == 0) {
        return false;
    }
    CPdfParser parser(AsBytes(object.DictText()));
    return parser.ParseValue(0, dict) && dict.type == Value::Type::Dictionary;
}

// True when /FlateDecode is the whole filter, as a name or a one-item array, and no decode
// parameters apply. Only then does inflating alone give the text: [/ASCII85Decode /FlateDecode]
// has two items and is turned down.
bool IsPlainFlate(const PDF_OBJECT& object)
{
    Value dict;
    if (!ParseDictionary(object, dict)) {
        return false;
    }
    const Value* filter = dict.Find("/Filter");
    if (filter == nullptr) {
        return false;
    }
    const bool flate =
        filter->IsName("/FlateDecode") ||
        (filter->type == Value::Type::Array && filter->items.size() == 1 && filter->items[0].IsName("/FlateDecode"));
    const Value* parms = dict.Find("/DecodeParms");
    return flate && (parms == nullptr || parms->type == Value::Type::Null);
}

} // namespace

std::vector<bool> FindEditableContents(const PDF_FILE& pdf)
{
    // Objects by number; a number is the index of its cross-reference entry.
    std::vector<int64_t> byNumber(pdf.xref.size(), -1);
    for (size_t i = 0; i < pdf.objects.size(); ++i) {
        const int32_t number = pdf.objects[i].number;
        if (number >= 0 && static_cast<size_t>(number) < byNumber.size()) {
            // If two objects carry the same number, the later one wins.
            byNumber[static_cast<size_t>(number)] = static_cast<int64_t>(i);
        }
    }
    auto objectOf = [&](const Value& ref) -> const PDF_OBJECT* {
        if (ref.type != Value::Type::Reference || ref.objectNumber < 0 ||
            static_cast<size_t>(ref.objectNumber) >= byNumber.size() || byNumber[ref.objectNumber] < 0) {
            return nullptr;
        }
        return &pdf.objects[static_cast<size_t>(byNumber[ref.objectNumber])];
    };

    std::vector<bool> content(pdf.objects.size(), false);
    auto mark = [&](const PDF_OBJECT* object) {
        if (object != nullptr && object->HasStream()) {
            // The flags follow positions in pdf.objects, not object numbers; the subtraction works
            // because objectOf returns pointers into that vector. A stream shared by several pages
            // is marked once and so edited once.
            content[static_cast<size_t>(object - pdf.objects.data())] = true;
        }
    };
    for (const PDF_OBJECT& object : pdf.objects) {
        Value dict;
        if (!ParseDictionary(object, dict)) {
            continue;
        }
        const Value* type = dict.Find("/Type");
        const Value* contents = dict.Find("/Contents");
        if (type == nullptr || !type->IsName("/Page") || contents == nullptr) {
            continue;
        }
        if (contents->type == Value::Type::Array) {
            for (const Value& item : contents->items) {
                mark(objectOf(item));
            }
            continue;
        }
        const PDF_OBJECT* target = objectOf(*contents);
        if (target == nullptr) {
            continue;
        }
        if (target->HasStream()) {
            mark(target);
            continue;
        }
        // /Contents may name an array object that lists the streams.
        Value array;
        CPdfParser parser(target->objectBytes);
        if (parser.ParseObjectBody(array) && array.type == Value::Type::Array) {
            for (const Value& item : array.items) {
                mark(objectOf(item));
            }
        }
    }
    for (size_t i = 0; i < content.size(); ++i) {
        // A page stream with another filter loses its mark here and keeps its bytes as they are.
        content[i] = content[i] && IsPlainFlate(pdf.objects[i]);
    }
    return content;
}

PdfStatus EditContentStreams(PDF_FILE& pdf, const std::string& number)
{
    std::string literal;
    // Done before any stream is touched, so a refused number leaves pdf unchanged.
    if (!EncodeReportNumber(number, literal)) {
        return PdfStatus::Refused;
    }
    // Indexes stay in step with pdf.objects, since the loop replaces stream data but adds or
    // removes no object.
    const std::vector<bool> editable = FindEditableContents(pdf);
    std::vector<unsigned char> plain;
    std::vector<unsigned char> edited;
    for (size_t i = 0; i < pdf.objects.size(); ++i) {
        if (!editable[i]) {
            continue;
        }
        PDF_OBJECT& object = pdf.objects[i];
        const auto data = object.StreamData();
        // InflateBuffer appends, so text left from the previous stream would end up in this one.
        plain.clear();
        // The data may still hold the line end before "endstream"; inflating stops at the end of
        // the zlib stream and ignores it.
        if (InflateBuffer(data.data(), static_cast<int>(data.size()), plain) != 0) {
            // Streams handled earlier are already replaced in pdf by now, so a caller should not
            // save it; PDFEcgProcessor returns without saving.
            return PdfStatus::Damaged;
        }
        edited.clear();
        EditReportText(plain, literal, edited);
        // Made anew for each stream because its bytes are moved into the object.
        std::vector<unsigned char> packed;
        if (!DeflateBuffer(edited, packed)) {
            return PdfStatus::Failed;
        }
        object.SetStreamData(std::move(packed));
    }
    return PdfStatus::Ok;
}

} // namespace pdfsift

unsigned PDFEcgProcessor(std::string inPath, std::string outPath, ECG_RESULT* /*result*/, std::string number)
{
    try {
        // The model's objects are views into the mapping, which outlives it.
        pdfsift::CPdfFileMap map(inPath);
        PDF_FILE pdf;
        if (!map.IsOpen() || ParsePdf(map.Data(), map.Size(), &pdf) != 0) {
            return 1;
        }
        // Refused, Damaged and Failed all give 1 here; the result 2 can only come from the save
        // below.
        if (pdfsift::EditContentStreams(pdf, number) != pdfsift::PdfStatus::Ok) {
            return 1;
        }
        return pdfsift::ResultOf(pdfsift::SavePdfFile(outPath, pdf));
    } catch (...) {
        return 1;
    }
}
