/*
 * Runs outside PDF tools on files and hands their exit code and output to the tests, along with
 * small file helpers. The qpdf, text and rendering helpers all go through RunTool, which starts a
 * process, waits for it and reads back what it wrote into a scratch folder. That folder lives only
 * as long as the call, so results are returned as strings. PdfText also folds full-width
 * characters into ASCII before tests search the text.
 */
#include "pdfsift/tests/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; RunTool passes it on so that the tools inherit the
// environment of the test.
extern char** environ;

namespace pdfsift::test {

std::string DataPath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// A file that cannot be opened reads as an empty string, with no failure reported.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ASSERT_TRUE needs a function returning void, and it leaves only this function: after a failure
// the calling test goes on.
void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

CScratchFolder::CScratchFolder()
{
    // mkdtemp overwrites the six X in place, so it needs a writable buffer, and pattern then holds
    // the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "pdfsift-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder";
    }
    m_path = pattern;
}

CScratchFolder::~CScratchFolder()
{
    // The error_code overload does not throw on file system errors; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& stdinPath)
{
    ToolRun run;
    CScratchFolder scratch;
    const std::string outPath = (scratch / "stdout").string();
    const std::string errPath = (scratch / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without a given input the tool reads end-of-file at once and cannot wait for the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
    // Output goes to files and not pipes, so a tool with much to say cannot block on a full pipe
    // while waitpid waits for it.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // The pointers borrow from argv, which outlives the spawn call. The argument list must end
        // in a null pointer, added after the loop.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly; exitCode keeps its default of -1.
    if (spawned != 0) {
        run.errors = "cannot start " + argv[0];
        return run;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadFile(outPath);
    run.errors = ReadFile(errPath);
    return run;
}

// Any exit code but 0 counts as a fault, so qpdf's code 3 for mere warnings gives a report too.
std::string QpdfCheckFaults(const std::string& path)
{
    const ToolRun run = RunTool({"qpdf", "--check", path});
    if (run.exitCode == 0) {
        return {};
    }
    return "qpdf --check exit " + std::to_string(run.exitCode) + ":\n" + run.output + run.errors;
}

std::string PdfText(const std::string& path)
{
    const ToolRun run = RunTool({"pdftotext", "-enc", "UTF-8", path, "-"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // U+FF01..U+FF5E (EF BC 81 .. EF BD 9E) are the full-width forms of
    // "!" to "~".
    std::string text;
    const std::string& in = run.output;
    for (size_t i = 0; i < in.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 == 0xEF && i + 2 < in.size()) {
            const auto b1 = static_cast<unsigned char>(in[i + 1]);
            const auto b2 = static_cast<unsigned char>(in[i + 2]);
            // The full-width colon EF BC 9A gives F000 | F00 | 1A = FF1A; less FF01 and plus "!"
            // (21) that is 3A, the ASCII colon.
            const unsigned code = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (code >= 0xFF01 && code <= 0xFF5E) {
                text += static_cast<char>(code - 0xFF01 + '!');
                // Skips two bytes, and the loop's own step the third.
                i += 2;
                continue;
            }
        }
        text += in[i];
    }
    return text;
}

bool Renders(const std::string& path, std::string& why)
{
    CScratchFolder scratch;
    const ToolRun mutool = RunTool({"mutool", "draw", "-q", "-r", "20", "-o", (scratch / "m%d.png").string(), path});
    // Error text fails the check even when mutool exits with 0; for pdftoppm below, any text on
    // standard error does.
    if (mutool.exitCode != 0 || mutool.errors.find("error") != std::string::npos) {
        why = "mutool draw: " + mutool.errors;
        return false;
    }
    const ToolRun poppler = RunTool({"pdftoppm", "-r", "20", "-png", path, (scratch / "p").string()});
    if (poppler.exitCode != 0 || !poppler.errors.empty()) {
        why = "pdftoppm: " + poppler.errors;
        return false;
    }
    return true;
}

// Gives the bytes as stored, still compressed, where QpdfDecodedStream applies the filters first.
// A failed run marks the test as failed but still returns whatever was printed.
std::string QpdfRawStream(const std::string& path, int objectNumber)
{
    const ToolRun run = RunTool({"qpdf", "--show-object=" + std::to_string(objectNumber), "--raw-stream-data", path});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return run.output;
}

std::string QpdfDecodedStream(const std::string& path, int objectNumber)
{
    const ToolRun run =
        RunTool({"qpdf", "--show-object=" + std::to_string(objectNumber), "--filtered-stream-data", path});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return run.output;
}

} // namespace pdfsift::test
