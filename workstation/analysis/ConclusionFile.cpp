/*
 * Locates the statement file of the interface language and joins the texts of the flagged codes,
 * in code order, into one conclusion of limited size.
 */
#include "workstation/analysis/ConclusionFile.h"

#include "platform/ProgramFolder.h"
#include "platform/TextEncoding.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"

#include <string>

std::string ConclusionFilePath()
{
    const std::string name = g_language.GetString("IDS_STR_CONCLUSION");
    if (!IsPlainFileName(name))
        return {};
    return ProgramPath(name);
}

void AppendStatementTexts(std::string_view fileText, bool wholeFile, const StatementFlags& flags, std::string& buffer)
{
    // The text ends at its first NUL.
    fileText = fileText.substr(0, fileText.find('\0'));
    for (int code = kFirstStatementCode; code < kStatementCount; ++code) {
        if (flags[static_cast<size_t>(code)] == 0)
            continue;
        // The "=" belongs to the key: without it, code 11 would also match the line of code 110.
        const std::string key = "str" + std::to_string(code) + "=";
        const size_t at = fileText.find(key);
        if (at == std::string_view::npos)
            continue;
        size_t end = fileText.find("\r\n", at);
        if (end == std::string_view::npos) {
            if (!wholeFile)
                return;
            end = fileText.size();
        }
        const size_t from = at + key.size();
        std::string text(fileText.substr(from, end - from));
        // Converted before the size checks, because the conversion can change the number of bytes.
        if (!IsValidUtf8(text))
            text = GbkToUtf8(text);
        if (buffer.size() >= kStatementTextLimit)
            return;
        // With 65530 bytes in the buffer and a text of 10, only 5 are left for it; the text is cut
        // to fit and the lookup ends.
        if (buffer.size() + text.size() > kStatementTextLimit) {
            buffer += TruncateUtf8(text, kStatementTextLimit - buffer.size());
            return;
        }
        buffer += text;
    }
}
