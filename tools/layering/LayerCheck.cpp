// Checks the include graph of the source tree against the layering table
// (tools/layering/layers.txt): every #include of every source file whose
// folder and included path cross a "deny" edge, and no "allow" line covers,
// is reported as "<file>:<line>: <include> (<rule>)". A use (a named set of
// words, such as the ways to name a case's member files) is checked the
// same way in the code of each file, comments left out: "<file>:<line>:
// uses <word> (<rule>)".
//
// Usage: LayerCheck <table> <root> [--expect <file>]
//   Results: 0 when the tree keeps the table (with --expect: when the
//   violations found are exactly the lines of that file); 1 when it does not;
//   2 when the table or the tree cannot be read.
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
//                 within each line of the code, reported as the text it found
// A quoted include names a path from the root; a bare name that exists
// beside the including file ("Foo.h") is taken from that folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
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

std::vector<std::string> Violations(const fs::path& root, const Table& table, const std::vector<std::string>& files)
{
    std::vector<std::string> found;
    for (const std::string& file : files) {
        for (const Use& use : ReadUses(root, file, table)) {
            const Rule* denied = nullptr;
            bool allowed = false;
            for (const Rule& rule : table.rules) {
                if (rule.target != use.target || !FromMatches(rule.from, file))
                    continue;
                if (rule.allow)
                    allowed = true;
                else if (denied == nullptr)
                    denied = &rule;
            }
            if (denied != nullptr && !allowed)
                found.push_back(file + ":" + std::to_string(use.line) + ": uses " + use.word + " (deny " +
                                denied->from + " " + denied->target + ")");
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
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--expect")) {
        std::fprintf(stderr, "usage: %s <table> <root> [--expect <file>]\n", argv[0]);
        return 2;
    }
    Table table;
    if (!ReadTable(argv[1], table))
        return 2;
    const fs::path root = argv[2];
    std::vector<std::string> files;
    if (!ListSources(root, table, files))
        return 2;
    const std::vector<std::string> found = Violations(root, table, files);

    if (argc == 5) {
        std::ifstream in(argv[4]);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[4]);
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
