// Checks the include graph of the source tree against the layering table
// (tools/layering/layers.txt): every #include of every source file whose
// folder and included path cross a "deny" edge, and no "allow" line covers,
// is reported as "<file>:<line>: <include> (<rule>)". A use (a named set of
// words, such as the ways to name a case's member files) is checked the
// same way in the code of each file, comments left out: "<file>:<line>:
// uses <word> (<rule>)".
//
// Usage: LayerCheck <table> <root> [--build <dir>] [--expect <file>]
//   Results: 0 when the tree keeps the table (with --expect: when the
//   violations found are exactly the lines of that file); 1 when it does not;
//   2 when the table or the tree cannot be read. --build names the build
//   folder whose compile_commands.json gives a source file the flags it is
//   compiled with (a file without them: the C++20 of the root).
//
// Rules of the table, one a line, '#' starts a comment:
//   deny  <from> <target>...   files under folder <from> may not include any
//                              <target>
//   allow <from> <target>...   exception to a deny: the narrower the better
//   skip  <folder>             not scanned (fixtures that break the rules on
//                              purpose)
//   use   <name> <word>...     the words of use @<name>, for targets below
// <from> is a folder ("platform/"), the files right in a folder
// ("workstation/casestore/*"), a folder of that name anywhere ("*/tests/")
// or a file ("workstation/core/X.cpp") of the tree. A <target> is one of:
//   cart/shell/   a quoted include whose path, from the root, starts so
//   */ui/         a quoted include with a "ui" folder anywhere in its path
//   <wx/          an angle-bracket include that starts so
//   @name         a word of use `name` in the code (string literals count,
//                 comments do not); a word that begins (ends) with a letter,
//                 digit or '_' must begin (end) one in the code; a word
//                 "re:<pattern>" is a regular expression (ECMAScript) matched
//                 within each line of the code, reported as the text it found;
//                 "^<file>" a file of the tree that the file's quoted
//                 includes reach, however many includes deep; "literal:<file>"
//                 the text of any string literal of that file of the tree,
//                 and "text:<text>" that text, found in the file's literals as
//                 the compiler reads them (see LiteralsOf)
// A quoted include names a path from the root; a bare name that exists
// beside the including file ("Foo.h") is taken from that folder.
#include <clang-c/CXCompilationDatabase.h>
#include <clang-c/Index.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rule {
    bool allow = false;
    std::string from;
    std::string target;
    int line = 0;
};

struct Table {
    std::vector<Rule> rules;
    std::vector<std::string> skipped;
    std::map<std::string, std::vector<std::string>> uses; // "@name" -> words
};

// A word of a use found in a file.
struct Use {
    std::string target; // "@name"
    std::string word;
    int line = 0;
};

struct Include {
    bool angle = false;
    std::string path; // from the root for quoted includes
    int line = 0;
};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Results: true with table filled; false (message printed) for a file that
// cannot be read or a line that is not a rule.
bool ReadTable(const fs::path& path, Table& table)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read the layering table %s\n", path.string().c_str());
        return false;
    }
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        std::string kind;
        if (!(words >> kind))
            continue;
        std::string from;
        std::string target;
        if (kind == "skip" && (words >> from)) {
            table.skipped.push_back(from);
            continue;
        }
        if (kind == "use" && (words >> from)) {
            std::vector<std::string>& list = table.uses["@" + from];
            while (words >> target) {
                if (StartsWith(target, "re:")) {
                    try {
                        std::regex(target.substr(3));
                    } catch (const std::regex_error&) {
                        std::fprintf(stderr, "%s:%d: not a regular expression: %s\n", path.string().c_str(), number,
                                     target.c_str());
                        return false;
                    }
                }
                list.push_back(target);
            }
            if (list.empty()) {
                std::fprintf(stderr, "%s:%d: use without a word\n", path.string().c_str(), number);
                return false;
            }
            continue;
        }
        if ((kind != "deny" && kind != "allow") || !(words >> from)) {
            std::fprintf(stderr, "%s:%d: not a rule\n", path.string().c_str(), number);
            return false;
        }
        bool any = false;
        while (words >> target) {
            table.rules.push_back(Rule {kind == "allow", from, target, number});
            any = true;
        }
        if (!any) {
            std::fprintf(stderr, "%s:%d: rule without a target\n", path.string().c_str(), number);
            return false;
        }
    }
    for (const Rule& rule : table.rules)
        if (rule.target.front() == '@' && table.uses.count(rule.target) == 0) {
            std::fprintf(stderr, "%s:%d: no use line names %s\n", path.string().c_str(), rule.line,
                         rule.target.c_str());
            return false;
        }
    return true;
}

bool FromMatches(const std::string& from, const std::string& file)
{
    if (StartsWith(from, "*/"))
        return ("/" + file).find(from.substr(1)) != std::string::npos;
    if (from.size() >= 2 && from.compare(from.size() - 2, 2, "/*") == 0) {
        const std::string folder = from.substr(0, from.size() - 1);
        return StartsWith(file, folder) && file.find('/', folder.size()) == std::string::npos;
    }
    return file == from || (!from.empty() && from.back() == '/' && StartsWith(file, from));
}

bool TargetMatches(const std::string& target, const Include& include)
{
    if (target.front() == '@')
        return false;
    if (target.front() == '<')
        return include.angle && StartsWith(include.path, target.substr(1));
    if (include.angle)
        return false;
    if (StartsWith(target, "*/")) {
        const std::string folder = target.substr(1); // "/ui/"
        return StartsWith(include.path, folder.substr(1)) || include.path.find(folder) != std::string::npos;
    }
    return StartsWith(include.path, target);
}

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text of a file with its comments blanked out (line breaks kept, so
// lines keep their numbers); string and character literals stay.
std::string CodeOf(const std::string& text)
{
    std::string code = text;
    size_t i = 0;
    const auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < code.size(); ++k)
            if (code[k] != '\n')
                code[k] = ' ';
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? text.size() : end);
            i = end == std::string::npos ? text.size() : end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' && (i == 0 || !IsWordChar(text[i - 1]))) {
            // A raw string: R"delimiter( ... )delimiter"
            const size_t open = text.find('(', i + 2);
            if (open == std::string::npos) {
                i += 2;
                continue;
            }
            std::string close = ")";
            close.append(text, i + 2, open - i - 2);
            close += '"';
            const size_t end = text.find(close, open);
            i = end == std::string::npos ? text.size() : end + close.size();
        } else if (c == '"' || c == '\'') {
            size_t k = i + 1;
            while (k < text.size() && text[k] != c && text[k] != '\n')
                k += text[k] == '\\' ? 2 : 1;
            i = k + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// The words of every use of the table in one file's code.
std::vector<Use> ReadUses(const fs::path& root, const std::string& file, const Table& table)
{
    std::vector<Use> found;
    if (table.uses.empty())
        return found;
    std::ifstream in(root / file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string code = CodeOf(buffer.str());
    std::vector<size_t> lineStarts = {0};
    for (size_t i = 0; i < code.size(); ++i)
        if (code[i] == '\n')
            lineStarts.push_back(i + 1);
    const auto lineOf = [&](size_t at) {
        return static_cast<int>(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) - lineStarts.begin());
    };
    for (const auto& [target, words] : table.uses)
        for (const std::string& word : words) {
            // Checked on the include graph and on the literals (below).
            if (StartsWith(word, "^") || StartsWith(word, "literal:") || StartsWith(word, "text:"))
                continue;
            if (StartsWith(word, "re:")) {
                // Lines without the pattern's leading name are passed over
                // unsearched: the tree is large and the expressions slow.
                const std::string pattern = word.substr(3);
                const size_t from = StartsWith(pattern, "\\b") ? 2 : 0;
                size_t to = from;
                while (to < pattern.size() && IsWordChar(pattern[to]))
                    ++to;
                const std::string anchor = pattern.substr(from, to - from);
                const std::regex expression(pattern);
                for (size_t line = 0; line < lineStarts.size(); ++line) {
                    const size_t begin = lineStarts[line];
                    const size_t end = line + 1 < lineStarts.size() ? lineStarts[line + 1] : code.size();
                    const std::string text = code.substr(begin, end - begin);
                    if (!anchor.empty() && text.find(anchor) == std::string::npos)
                        continue;
                    for (std::sregex_iterator it(text.begin(), text.end(), expression), none; it != none; ++it)
                        found.push_back({target, it->str(), static_cast<int>(line) + 1});
                }
                continue;
            }
            for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
                const size_t end = at + word.size();
                if (IsWordChar(word.front()) && at > 0 && IsWordChar(code[at - 1]))
                    continue;
                if (IsWordChar(word.back()) && end < code.size() && IsWordChar(code[end]))
                    continue;
                found.push_back({target, word, lineOf(at)});
            }
        }
    std::sort(found.begin(), found.end(),
              [](const Use& a, const Use& b) { return std::tie(a.line, a.word) < std::tie(b.line, b.word); });
    return found;
}

// The includes of one file. A line that does not open with #include (after
// blanks) is not one; includes inside comments are rare enough to count.
std::vector<Include> ReadIncludes(const fs::path& root, const std::string& file)
{
    std::vector<Include> found;
    std::ifstream in(root / file);
    std::string text;
    const fs::path folder = fs::path(file).parent_path();
    for (int number = 1; std::getline(in, text); ++number) {
        size_t at = text.find_first_not_of(" \t");
        if (at == std::string::npos || text[at] != '#')
            continue;
        at = text.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || text.compare(at, 7, "include") != 0)
            continue;
        at = text.find_first_not_of(" \t", at + 7);
        if (at == std::string::npos || (text[at] != '"' && text[at] != '<'))
            continue;
        const char close = text[at] == '"' ? '"' : '>';
        const size_t end = text.find(close, at + 1);
        if (end == std::string::npos)
            continue;
        Include include {close == '>', text.substr(at + 1, end - at - 1), number};
        if (!include.angle) {
            const fs::path beside = folder / include.path;
            std::error_code error;
            if (fs::is_regular_file(root / beside, error))
                include.path = beside.lexically_normal().generic_string();
        }
        found.push_back(include);
    }
    return found;
}

bool IsSource(const fs::path& path)
{
    static const std::set<std::string> kEndings = {".h", ".hpp", ".c", ".cc", ".cpp", ".inl"};
    return kEndings.count(path.extension().string()) != 0;
}

// Results: true with files (root-relative, sorted) filled; false when the
// tree cannot be walked.
bool ListSources(const fs::path& root, const Table& table, std::vector<std::string>& files)
{
    std::error_code error;
    fs::recursive_directory_iterator it(root, error);
    if (error) {
        std::fprintf(stderr, "cannot read %s: %s\n", root.string().c_str(), error.message().c_str());
        return false;
    }
    for (const fs::recursive_directory_iterator end {}; it != end; it.increment(error)) {
        if (error) {
            std::fprintf(stderr, "cannot read %s: %s\n", root.string().c_str(), error.message().c_str());
            return false;
        }
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (it->is_directory(error)) {
            const bool hidden = it->path().filename().string().front() == '.';
            // Build trees (anything holding a CMake cache) are not sources.
            const bool buildTree = fs::exists(it->path() / "CMakeCache.txt", error);
            const bool skipped = std::any_of(table.skipped.begin(), table.skipped.end(),
                                             [&](const std::string& s) { return FromMatches(s, relative + "/"); });
            if (hidden || buildTree || skipped)
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(error) && IsSource(it->path()))
            files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return true;
}

// The deny rule of `target` that holds for `file`, no allow line covering
// it; null when none does.
const Rule* DenyingRule(const Table& table, const std::string& file, const std::string& target)
{
    const Rule* denied = nullptr;
    for (const Rule& rule : table.rules) {
        if (rule.target != target || !FromMatches(rule.from, file))
            continue;
        if (rule.allow)
            return nullptr;
        if (denied == nullptr)
            denied = &rule;
    }
    return denied;
}

// The files of the tree a file's quoted includes reach, however deep, each
// with the line of the file's own include that leads to it.
std::map<std::string, int> IncludesReached(const fs::path& root, const std::string& file)
{
    std::map<std::string, int> reached;
    std::error_code error;
    for (const Include& direct : ReadIncludes(root, file)) {
        if (direct.angle)
            continue;
        std::vector<std::string> pending = {direct.path};
        while (!pending.empty()) {
            const std::string next = pending.back();
            pending.pop_back();
            if (reached.count(next) != 0)
                continue;
            reached[next] = direct.line;
            if (!fs::is_regular_file(root / next, error))
                continue;
            for (const Include& include : ReadIncludes(root, next))
                if (!include.angle)
                    pending.push_back(include.path);
        }
    }
    return reached;
}

// --- Literals as the compiler reads them ---------------------------------
//
// A name can be spelt in a literal many ways: pieces the compiler joins
// ("qrs.kd" "x"), a raw string, a macro's #argument, escapes ("\x78"), a
// list of characters ({'q', 'r', ...}). The file is preprocessed as it is
// compiled (the build's flags, its compiler), the lines of the file (and of
// its own headers) are read into tokens by libclang, and every run of
// adjacent string literals and every braced list of character literals is
// given to libclang to evaluate: the values are the texts the program
// holds.

struct Literal {
    std::string file; // root-relative
    int line = 0;
    std::string value;
};

std::string Quoted(const std::string& arg)
{
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command that preprocesses `file` as the build compiles it.
std::vector<std::string> PreprocessCommand(CXCompilationDatabase database, const fs::path& root,
                                           const std::string& file)
{
    const std::string path = fs::absolute(root / file).lexically_normal().string();
    std::vector<std::string> args;
    if (database != nullptr) {
        CXCompileCommands commands = clang_CompilationDatabase_getCompileCommands(database, path.c_str());
        if (commands != nullptr && clang_CompileCommands_getSize(commands) > 0) {
            CXCompileCommand command = clang_CompileCommands_getCommand(commands, 0);
            const unsigned count = clang_CompileCommand_getNumArgs(command);
            for (unsigned i = 0; i < count; ++i) {
                CXString arg = clang_CompileCommand_getArg(command, i);
                const std::string text = clang_getCString(arg);
                clang_disposeString(arg);
                if (text == "-o") {
                    ++i; // and the object file it names
                    continue;
                }
                // libclang's own words for its driver, which the compiler
                // does not take.
                if (text == "-c" || text == path || text == "--" || StartsWith(text, "--driver-mode="))
                    continue;
                args.push_back(text);
            }
        }
        if (commands != nullptr)
            clang_CompileCommands_dispose(commands);
    }
    if (args.empty())
        args = {"c++", "-std=c++20", "-x", "c++", "-I" + fs::absolute(root).string()};
    args.insert(args.end(), {"-E", path});
    return args;
}

// Results: the command's standard output; false when it failed.
bool RunCommand(const std::vector<std::string>& args, std::string& out)
{
    std::string line;
    for (const std::string& arg : args)
        line += (line.empty() ? "" : " ") + Quoted(arg);
    line += " 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    return ::pclose(pipe) == 0;
}

// The lines of preprocessed `text` that came from the files of `wanted`
// (root-relative), each marked with its place for the tokens' locations;
// `seen` gets the files of `wanted` the text holds lines of.
std::string LinesOf(const std::string& text, const fs::path& root, const std::set<std::string>& wanted,
                    std::set<std::string>& seen)
{
    std::string absoluteRoot = fs::absolute(root).lexically_normal().string();
    if (absoluteRoot.empty() || absoluteRoot.back() != '/')
        absoluteRoot += '/';
    std::string kept;
    std::istringstream lines(text);
    std::string line;
    bool keep = false;
    int number = 0;
    std::string current;
    while (std::getline(lines, line)) {
        // A line marker: # <line> "<file>" <flags>
        if (line.size() > 2 && line[0] == '#' && line[1] == ' ' && std::isdigit(static_cast<unsigned char>(line[2]))) {
            const size_t open = line.find('"');
            const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
            number = std::atoi(line.c_str() + 2);
            std::string file = close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
            if (StartsWith(file, absoluteRoot))
                file = file.substr(absoluteRoot.size());
            current = fs::path(file).lexically_normal().generic_string();
            keep = wanted.count(current) != 0;
            if (keep) {
                kept += "#line " + std::to_string(number) + " \"" + current + "\"\n";
                seen.insert(current);
            }
            continue;
        }
        if (keep)
            kept += line + "\n";
        ++number;
    }
    return kept;
}

bool IsStringLiteral(const std::string& spelling)
{
    // "...", R"(...)", and their prefixed forms (u8, u, U, L).
    const size_t quote = spelling.find('"');
    return quote != std::string::npos && quote <= 3 && spelling.find('\'') != 0 &&
           (quote == 0 || std::isalpha(static_cast<unsigned char>(spelling[0])));
}

bool IsCharLiteral(const std::string& spelling)
{
    const size_t quote = spelling.find('\'');
    return quote != std::string::npos && quote <= 2 && spelling.find('"') == std::string::npos &&
           !std::isdigit(static_cast<unsigned char>(spelling[0]));
}

// A literal put together from tokens, where its first token stands.
struct Run {
    std::string file;
    int line = 0;
    std::string tokens; // the run's tokens, one space apart
    bool list = false;  // a braced list of characters
    bool narrow = true; // no u, U or L prefix
};

// Every run of adjacent string literals and every braced list of at least
// three character literals (numbers among them) of the source `text`.
std::vector<Run> RunsOf(const std::string& text)
{
    std::vector<Run> runs;
    const std::string name = "/layercheck/lines.cpp";
    CXUnsavedFile unsaved {name.c_str(), text.c_str(), static_cast<unsigned long>(text.size())};
    const char* args[] = {"-x", "c++", "-std=c++20", "-w"};
    CXIndex index = clang_createIndex(0, 0);
    CXTranslationUnit unit = nullptr;
    if (clang_parseTranslationUnit2(index, name.c_str(), args, 4, &unsaved, 1,
                                    CXTranslationUnit_SingleFileParse | CXTranslationUnit_KeepGoing,
                                    &unit) != CXError_Success ||
        unit == nullptr) {
        clang_disposeIndex(index);
        return runs;
    }
    CXToken* tokens = nullptr;
    unsigned count = 0;
    clang_tokenize(unit, clang_getCursorExtent(clang_getTranslationUnitCursor(unit)), &tokens, &count);
    struct Token {
        CXTokenKind kind;
        std::string spelling;
        std::string file;
        int line;
    };
    // The line markers' file names are no literals of the code.
    std::set<unsigned> markers;
    {
        unsigned number = 1;
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, ++number) {
            if (text[at] == '#')
                markers.insert(number);
            if (text.find('\n', at) == std::string::npos)
                break;
        }
    }
    std::vector<Token> all;
    all.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const CXSourceLocation location = clang_getTokenLocation(unit, tokens[i]);
        unsigned physical = 0;
        clang_getExpansionLocation(location, nullptr, &physical, nullptr, nullptr);
        if (markers.count(physical) != 0)
            continue;
        CXString spelling = clang_getTokenSpelling(unit, tokens[i]);
        CXString file;
        unsigned line = 0, column = 0;
        clang_getPresumedLocation(location, &file, &line, &column);
        all.push_back({clang_getTokenKind(tokens[i]), clang_getCString(spelling), clang_getCString(file),
                       static_cast<int>(line)});
        clang_disposeString(spelling);
        clang_disposeString(file);
    }
    clang_disposeTokens(unit, tokens, count);
    clang_disposeTranslationUnit(unit);
    clang_disposeIndex(index);

    const auto literal = [&](size_t i) { return all[i].kind == CXToken_Literal; };
    for (size_t i = 0; i < all.size();) {
        if (literal(i) && IsStringLiteral(all[i].spelling)) {
            Run run {all[i].file, all[i].line, std::string(), false, true};
            for (; i < all.size() && literal(i) && IsStringLiteral(all[i].spelling); ++i) {
                run.tokens += (run.tokens.empty() ? "" : " ") + all[i].spelling;
                const char first = all[i].spelling[0];
                run.narrow = run.narrow && (first == '"' || first == 'R' || StartsWith(all[i].spelling, "u8"));
            }
            runs.push_back(run);
            continue;
        }
        if (all[i].kind == CXToken_Punctuation && all[i].spelling == "{") {
            // { literal , literal , ... } with character literals among them
            size_t k = i + 1;
            int characters = 0;
            std::string list;
            bool whole = false;
            while (k < all.size() && literal(k) && !IsStringLiteral(all[k].spelling)) {
                characters += IsCharLiteral(all[k].spelling) ? 1 : 0;
                list += (list.empty() ? "" : ", ") + all[k].spelling;
                ++k;
                if (k < all.size() && all[k].spelling == ",")
                    ++k;
                if (k < all.size() && all[k].spelling == "}") {
                    whole = true;
                    break;
                }
            }
            if (whole && characters >= 3) {
                runs.push_back({all[i + 1].file, all[i + 1].line, list, true, true});
                i = k + 1;
                continue;
            }
        }
        ++i;
    }
    return runs;
}

// The values of the runs, in their order ("" where one cannot be read).
std::vector<std::string> ValuesOf(const std::vector<Run>& runs)
{
    std::vector<std::string> values(runs.size());
    if (runs.empty())
        return values;
    // Narrow strings whole; the code units of a list or a wide string one
    // by one (libclang gives a string's value up to its first zero byte).
    std::string source;
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string v = "v" + std::to_string(i);
        if (runs[i].list)
            source += "constexpr long long " + v + "[] = {" + runs[i].tokens + "};\n";
        else if (runs[i].narrow)
            source += "constexpr auto " + v + " = " + runs[i].tokens + ";\n";
        else
            source += "constexpr auto& " + v + " = " + runs[i].tokens + ";\n";
    }
    const std::string name = "/layercheck/values.cpp";
    const char* args[] = {"-x", "c++", "-std=c++20", "-w"};
    const auto evaluate = [&](const std::string& text,
                              const std::function<void(const std::string& name, CXCursor cursor)>& each) {
        CXUnsavedFile unsaved {name.c_str(), text.c_str(), static_cast<unsigned long>(text.size())};
        CXIndex index = clang_createIndex(0, 0);
        CXTranslationUnit unit =
            clang_parseTranslationUnit(index, name.c_str(), args, 4, &unsaved, 1, CXTranslationUnit_KeepGoing);
        if (unit != nullptr) {
            struct Visit {
                const std::function<void(const std::string&, CXCursor)>* each;
            } visit {&each};
            clang_visitChildren(
                clang_getTranslationUnitCursor(unit),
                [](CXCursor cursor, CXCursor, CXClientData data) {
                    if (clang_getCursorKind(cursor) == CXCursor_VarDecl) {
                        CXString spelling = clang_getCursorSpelling(cursor);
                        (*static_cast<Visit*>(data)->each)(clang_getCString(spelling), cursor);
                        clang_disposeString(spelling);
                    }
                    return CXChildVisit_Continue;
                },
                &visit);
            clang_disposeTranslationUnit(unit);
        }
        clang_disposeIndex(index);
    };
    const auto asNumber = [](CXCursor cursor, long long& number) {
        CXEvalResult result = clang_Cursor_Evaluate(cursor);
        const bool ok = result != nullptr && clang_EvalResult_getKind(result) == CXEval_Int;
        if (ok)
            number = clang_EvalResult_getAsLongLong(result);
        if (result != nullptr)
            clang_EvalResult_dispose(result);
        return ok;
    };
    // Code units: "c<i>_<k>" of run i, and their count "n<i>".
    std::string units;
    evaluate(source, [&](const std::string& name, CXCursor cursor) {
        const size_t i = std::stoul(name.substr(1));
        if (runs[i].narrow && !runs[i].list) {
            CXEvalResult result = clang_Cursor_Evaluate(cursor);
            if (result != nullptr && clang_EvalResult_getKind(result) == CXEval_StrLiteral)
                values[i] = clang_EvalResult_getAsStr(result);
            if (result != nullptr)
                clang_EvalResult_dispose(result);
            return;
        }
        units += "constexpr long long n" + std::to_string(i) + " = sizeof(" + name + ") / sizeof(" + name + "[0]);\n";
    });
    if (units.empty())
        return values;
    std::map<size_t, long long> counts;
    evaluate(source + units, [&](const std::string& name, CXCursor cursor) {
        long long n = 0;
        if (name[0] == 'n' && asNumber(cursor, n))
            counts[std::stoul(name.substr(1))] = std::min(n, 4096LL);
    });
    std::string elements;
    for (const auto& [i, n] : counts)
        for (long long k = 0; k < n; ++k)
            elements += "constexpr long long c" + std::to_string(i) + "_" + std::to_string(k) + " = v" +
                        std::to_string(i) + "[" + std::to_string(k) + "];\n";
    std::map<size_t, std::map<long long, long long>> codes;
    evaluate(source + elements, [&](const std::string& name, CXCursor cursor) {
        long long code = 0;
        const size_t bar = name.find('_');
        if (name[0] == 'c' && bar != std::string::npos && asNumber(cursor, code))
            codes[std::stoul(name.substr(1, bar - 1))][std::stoll(name.substr(bar + 1))] = code;
    });
    for (const auto& [i, units] : codes)
        for (const auto& [k, code] : units)
            if (code > 0 && code < 0x80)
                values[i] += static_cast<char>(code);
            else if (code != 0)
                values[i] += '?';
    return values;
}

// The literals of the files `files` (root-relative), each source file
// preprocessed as the build compiles it; a header is read in the sources
// that include it, or on its own when none does.
std::vector<Literal> LiteralsOf(const fs::path& root, const std::set<std::string>& files, const std::string& build,
                                std::vector<std::string>& failures)
{
    CXCompilationDatabase_Error error = CXCompilationDatabase_NoError;
    CXCompilationDatabase database =
        build.empty() ? nullptr : clang_CompilationDatabase_fromDirectory(build.c_str(), &error);
    if (!build.empty() && (database == nullptr || error != CXCompilationDatabase_NoError))
        failures.push_back("cannot read the compile commands of " + build);
    std::vector<std::string> order;
    for (const std::string& file : files)
        if (fs::path(file).extension() != ".h")
            order.push_back(file);
    for (const std::string& file : files)
        if (fs::path(file).extension() == ".h")
            order.push_back(file);
    std::mutex lock;
    std::set<std::string> covered;
    std::vector<Literal> found;
    size_t next = 0;
    const auto work = [&] {
        for (;;) {
            std::string file;
            {
                const std::lock_guard<std::mutex> guard(lock);
                // Headers wait for the sources that read them.
                while (next < order.size() && covered.count(order[next]) != 0)
                    ++next;
                if (next >= order.size())
                    return;
                file = order[next++];
            }
            std::string text;
            if (!RunCommand(PreprocessCommand(database, root, file), text)) {
                const std::lock_guard<std::mutex> guard(lock);
                failures.push_back(file + ": cannot be preprocessed as the build compiles it");
                continue;
            }
            std::set<std::string> seen;
            const std::vector<Run> runs = RunsOf(LinesOf(text, root, files, seen));
            const std::vector<std::string> values = ValuesOf(runs);
            const std::lock_guard<std::mutex> guard(lock);
            for (size_t i = 0; i < runs.size(); ++i)
                found.push_back({runs[i].file, runs[i].line, values[i]});
            covered.insert(file);
            covered.insert(seen.begin(), seen.end());
        }
    };
    std::vector<std::thread> workers;
    const unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 3u);
    for (unsigned j = 0; j < jobs; ++j)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
    if (database != nullptr)
        clang_CompilationDatabase_dispose(database);
    // One report a literal, whichever source read it.
    std::sort(found.begin(), found.end(), [](const Literal& a, const Literal& b) {
        return std::tie(a.file, a.line, a.value) < std::tie(b.file, b.line, b.value);
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const Literal& a, const Literal& b) {
                                return a.file == b.file && a.line == b.line && a.value == b.value;
                            }),
                found.end());
    return found;
}

std::vector<std::string> Violations(const fs::path& root, const Table& table, const std::vector<std::string>& files,
                                    const std::string& build)
{
    std::vector<std::string> found;
    // The literal words of each use: the texts of their files' literals and
    // the texts given.
    std::map<std::string, std::vector<std::string>> texts;
    std::set<std::string> literalFiles;
    for (const auto& [target, words] : table.uses)
        for (const std::string& word : words)
            if (StartsWith(word, "literal:"))
                literalFiles.insert(word.substr(8));
    std::vector<std::string> failures;
    const std::vector<Literal> named = LiteralsOf(root, literalFiles, build, failures);
    for (const auto& [target, words] : table.uses)
        for (const std::string& word : words) {
            if (StartsWith(word, "text:"))
                texts[target].push_back(word.substr(5));
            if (StartsWith(word, "literal:"))
                for (const Literal& literal : named)
                    if (literal.file == word.substr(8) && !literal.value.empty())
                        texts[target].push_back(literal.value);
        }
    // The files whose literals are checked, and the rule of each.
    std::set<std::string> checked;
    for (const std::string& file : files)
        for (const auto& [target, list] : texts)
            if (DenyingRule(table, file, target) != nullptr)
                checked.insert(file);
    const std::vector<Literal> literals = LiteralsOf(root, checked, build, failures);
    for (const std::string& failure : failures)
        found.push_back(failure);

    for (const std::string& file : files) {
        for (const Use& use : ReadUses(root, file, table)) {
            if (const Rule* denied = DenyingRule(table, file, use.target))
                found.push_back(file + ":" + std::to_string(use.line) + ": uses " + use.word + " (deny " +
                                denied->from + " " + denied->target + ")");
        }
        std::map<std::string, int> reached;
        bool reachedRead = false;
        for (const auto& [target, words] : table.uses) {
            const Rule* denied = nullptr;
            for (const std::string& word : words) {
                if (!StartsWith(word, "^"))
                    continue;
                if (denied == nullptr && (denied = DenyingRule(table, file, target)) == nullptr)
                    break;
                if (!reachedRead) {
                    reached = IncludesReached(root, file);
                    reachedRead = true;
                }
                if (const auto at = reached.find(word.substr(1)); at != reached.end())
                    found.push_back(file + ":" + std::to_string(at->second) + ": reaches " + at->first + " (deny " +
                                    denied->from + " " + denied->target + ")");
            }
        }
        for (const auto& [target, list] : texts) {
            const Rule* denied = DenyingRule(table, file, target);
            if (denied == nullptr)
                continue;
            for (const Literal& literal : literals) {
                if (literal.file != file)
                    continue;
                for (const std::string& text : list)
                    if (literal.value.find(text) != std::string::npos) {
                        found.push_back(file + ":" + std::to_string(literal.line) + ": names \"" + literal.value +
                                        "\" (deny " + denied->from + " " + denied->target + ")");
                        break;
                    }
            }
        }
        for (const Include& include : ReadIncludes(root, file)) {
            const Rule* denied = nullptr;
            bool allowed = false;
            for (const Rule& rule : table.rules) {
                if (!FromMatches(rule.from, file) || !TargetMatches(rule.target, include))
                    continue;
                if (rule.allow)
                    allowed = true;
                else if (denied == nullptr)
                    denied = &rule;
            }
            if (denied == nullptr || allowed)
                continue;
            const std::string shown = include.angle ? "<" + include.path + ">" : "\"" + include.path + "\"";
            found.push_back(file + ":" + std::to_string(include.line) + ": " + shown + " (deny " + denied->from + " " +
                            denied->target + ")");
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    std::string build, expect;
    bool usage = argc < 3;
    for (int i = 3; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc || (option != "--build" && option != "--expect"))
            usage = true;
        else
            (option == "--build" ? build : expect) = argv[i + 1];
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s <table> <root> [--build <dir>] [--expect <file>]\n", argv[0]);
        return 2;
    }
    Table table;
    if (!ReadTable(argv[1], table))
        return 2;
    const fs::path root = argv[2];
    std::vector<std::string> files;
    if (!ListSources(root, table, files))
        return 2;
    const std::vector<std::string> found = Violations(root, table, files, build);

    if (!expect.empty()) {
        std::ifstream in(expect);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", expect.c_str());
            return 2;
        }
        std::vector<std::string> expected;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.front() != '#')
                expected.push_back(line);
        }
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> sorted = found;
        std::sort(sorted.begin(), sorted.end());
        if (sorted == expected) {
            std::printf("%zu files, the %zu expected forbidden includes found\n", files.size(), found.size());
            return 0;
        }
        for (const std::string& line : sorted) {
            if (!std::binary_search(expected.begin(), expected.end(), line))
                std::printf("unexpected: %s\n", line.c_str());
        }
        for (const std::string& line : expected) {
            if (!std::binary_search(sorted.begin(), sorted.end(), line))
                std::printf("missed: %s\n", line.c_str());
        }
        return 1;
    }

    for (const std::string& line : found)
        std::printf("forbidden: %s\n", line.c_str());
    if (!found.empty()) {
        std::printf("%zu forbidden includes or uses; the layering is in tools/layering/layers.txt\n", found.size());
        return 1;
    }
    std::printf("%zu files keep the layering\n", files.size());
    return 0;
}
