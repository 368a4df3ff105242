/*
 * Turns tokens into a tree of values by recursive descent. ParseValue and ParseObjectBody only
 * choose where to start; both hand the first token to Parse, which calls itself for each array
 * item and dictionary entry while all levels advance the same tokenizer. A failure at any depth
 * ends the whole parse. The values hold views of the parsed text, not copies, so that text must
 * outlive them.
 */
#include "pdfsift/CPdfParser.h"

namespace pdfsift {

using Kind = CPdfTokenizer::Kind;
using Token = CPdfTokenizer::Token;

// Looks at the direct entries only; a key inside a nested dictionary is not found.
const CPdfParser::Value* CPdfParser::Value::Find(std::string_view key) const
{
    for (const Value& entry : entries) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

CPdfParser::CPdfParser(Bytes text) : m_text(text) {}

bool CPdfParser::ParseValue(size_t pos, Value& value)
{
    CPdfTokenizer tokens(m_text, pos);
    const Token first = tokens.Next();
    return Parse(tokens, first, 0, value);
}

bool CPdfParser::ParseObjectBody(Value& value)
{
    CPdfTokenizer tokens(m_text);
    const Token number = tokens.Next();
    const Token generation = tokens.Next();
    const Token keyword = tokens.Next();
    if (number.kind != Kind::Number || generation.kind != Kind::Number || keyword.kind != Kind::Keyword ||
        tokens.TextOf(keyword) != "obj") {
        return false;
    }
    const Token first = tokens.Next();
    return Parse(tokens, first, 0, value);
}

bool CPdfParser::Parse(CPdfTokenizer& tokens, const Token& first, int depth, Value& value)
{
    // The outermost value has depth 0, so 33 levels pass and the 34th fails.
    if (depth > kMaxDepth) {
        return false;
    }
    value = Value {};
    value.start = first.start;
    value.end = first.end;
    value.text = tokens.TextOf(first);
    switch (first.kind) {
    // An unclosed array or dictionary also fails through the end of the text: its loop keeps
    // asking for tokens until End arrives.
    case Kind::End:
    case Kind::Bad:
    case Kind::DictClose:
    case Kind::ArrayClose:
        return false;
    case Kind::Name:
        value.type = Value::Type::Name;
        return true;
    case Kind::LiteralString:
    case Kind::HexString:
        value.type = Value::Type::String;
        return true;
    case Kind::Keyword:
        value.type = value.text == "null"                              ? Value::Type::Null
                     : (value.text == "true" || value.text == "false") ? Value::Type::Boolean
                                                                       : Value::Type::Keyword;
        return true;
    case Kind::Number: {
        value.type = Value::Type::Number;
        // "N G R" is a reference; look ahead without consuming otherwise.
        CPdfTokenizer ahead = tokens;
        // In [1 2 0 R] the first number sees 2 and 0 ahead, so it stays the number 1. The next one
        // sees 0 and R and becomes the reference 2 0; copying ahead back to tokens then skips the
        // two tokens it used.
        const Token generation = ahead.Next();
        const Token r = ahead.Next();
        int32_t number = 0;
        int32_t gen = 0;
        if (generation.kind == Kind::Number && r.kind == Kind::Keyword && ahead.TextOf(r) == "R" &&
            ReadDecimal(value.text, number) && ReadDecimal(ahead.TextOf(generation), gen) &&
            value.text.find('.') == std::string_view::npos) {
            value.type = Value::Type::Reference;
            value.objectNumber = number;
            value.generation = gen;
            value.end = r.end;
            value.text = AsText(m_text.subspan(value.start, value.end - value.start));
            tokens = ahead;
        }
        return true;
    }
    case Kind::ArrayOpen:
        value.type = Value::Type::Array;
        for (;;) {
            const Token next = tokens.Next();
            if (next.kind == Kind::ArrayClose) {
                value.end = next.end;
                break;
            }
            Value item;
            if (!Parse(tokens, next, depth + 1, item)) {
                return false;
            }
            value.items.push_back(std::move(item));
        }
        break;
    case Kind::DictOpen:
        value.type = Value::Type::Dictionary;
        for (;;) {
            const Token key = tokens.Next();
            if (key.kind == Kind::DictClose) {
                value.end = key.end;
                break;
            }
            if (key.kind != Kind::Name) {
                return false;
            }
            Value item;
            if (!Parse(tokens, tokens.Next(), depth + 1, item)) {
                return false;
            }
            // Set after Parse, which resets item to an empty Value and would wipe the key.
            item.key = tokens.TextOf(key);
            value.entries.push_back(std::move(item));
        }
        break;
    }
    // Scalars have returned by now; for a container, text grows from its opening bracket to the
    // whole range.
    value.text = AsText(m_text.subspan(value.start, value.end - value.start));
    return true;
}

} // namespace pdfsift
