#pragma once
// Parses PDF values (dictionaries, arrays, references, scalars) from the
// tokens of a text. Every value keeps its byte range so that a caller can
// replace it in place. Nesting deeper than kMaxDepth counts as bad syntax,
// so a hostile file cannot exhaust the stack.

#include "pdfsift/CPdfTokenizer.h"

#include <string_view>
#include <vector>

namespace pdfsift {

class CPdfParser {
public:
    static constexpr int kMaxDepth = 32;

    struct Value {
        enum class Type { Null, Boolean, Number, Name, String, Array, Dictionary, Reference, Keyword };
        Type type = Type::Null;
        size_t start = 0; // byte range of the whole value
        size_t end = 0;
        std::string_view text;    // scalars: the token as written ("/Page", "12")
        int32_t objectNumber = 0; // references
        int32_t generation = 0;
        std::vector<Value> items;   // arrays
        std::vector<Value> entries; // dictionaries, each entry's value with its key
        std::string_view key;       // the key of a dictionary entry, with its "/"

        // Result: the first entry of a dictionary with this key ("/Type"), or null.
        const Value* Find(std::string_view key) const;
        bool IsName(std::string_view name) const { return type == Type::Name && text == name; }
    };

    explicit CPdfParser(Bytes text);

    // Parses the value that begins at pos.
    // Results: true with value; false on bad syntax or the end of the text.
    bool ParseValue(size_t pos, Value& value);

    // Parses the value of an indirect object text "N G obj value ... endobj".
    // Results: true with value; false when the text does not open that way.
    bool ParseObjectBody(Value& value);

private:
    bool Parse(CPdfTokenizer& tokens, const CPdfTokenizer::Token& first, int depth, Value& value);

    Bytes m_text;
};

} // namespace pdfsift
