// cart_print_case: renders a stored cart case through one of the thermal
// layouts into the 1-bit paper the recorder would print, as a PNG strip at
// the paper's own proportions (8 pixels a millimetre both ways, as the
// desktop recorder draws its paper). The column and rhythm layouts print
// the case as the review screen prints it from its first frame (the
// length of a group or rhythm line, and the layout a record too short for
// the asked one falls back to, as the review chooses them), their labels
// naming the filters its row in the patients.db beside it keeps (the
// review's default without one), in the cart's print text. The cart is
// the build's cart folder with the cart's factory settings, or the cart
// folder given with the settings it keeps.
//
//   cart_print_case CASE LAYOUT OUT.png [name=value ...]
//
// CASE is the case's base path (archive/20260101120000), its .ecg file, or
// a folder holding one .ecg file. LAYOUT is auto, auto-rhythm, rhythm,
// average or stmap. Settings: CartFolder (a cart's program folder, a
// desktop cart's DEVICE_ROOT/program), Speed (index 0-6, 4 = 25 mm/s),
// Gain (index 0-6, 2 = 10 mm/mV), Columns (2, 3, 4, 6, 12), Strips (2-7),
// RhythmLead (0-11), Frames (per column or strip, the layout then as
// asked; a case shorter than the page shortens every column or strip
// alike), Sync (0 every column shows the same time, 1 they follow one
// another), Arrange (0 rows placed by amplitude), Length (strip limit
// index 0-8).
//
//   cart_print_case CASE usb-LANGUAGE OUT [name=value ...]
//
// renders the case as the USB printer page instead and writes the printer
// job in LANGUAGE (pcl5, pcl3gui, zjs, xqx, hbpl) to OUT and the page
// bitmap beside it as OUT.png. Settings: CartFolder, Speed, Gain.
// Exit status 0 on success, 1 for a usage error, 2 when the case cannot be
// rendered, 3 when the PNG cannot be written, 4 when a file of the cart is
// missing (named on stderr).
#include "cart/base/CartPaths.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/ReportPages.h"
#include "cart/printer/UsbPrintPage.h"
#include "tools/CartToolFolder.h"
#include "tools/CaseToolArgs.h"

#include <sqlite3.h>

#include <fstream>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: cart_print_case CASE auto|auto-rhythm|rhythm|average|stmap OUT.png [name=value ...]\n"
                         "       cart_print_case CASE usb-pcl5|usb-pcl3gui|usb-zjs|usb-xqx|usb-hbpl OUT "
                         "[CartFolder=DIR Speed=n Gain=n]\n");
    return 1;
}

std::string CaseBase(const std::string& arg)
{
    std::error_code ec;
    if (fs::is_directory(arg, ec))
        return CaseInFolder(arg);
    const fs::path p(arg);
    if (p.extension() == ".ecg" || p.extension() == ".recg")
        return (p.parent_path() / p.stem()).string();
    return fs::exists(arg + ".ecg", ec) || fs::exists(arg + ".recg", ec) ? arg : "";
}

// The filter code the case's row keeps in the patients.db of its folder,
// read without changing the file; 0 without one.
int CaseFilterCode(const std::string& base)
{
    const fs::path path(base);
    const std::string database = (path.parent_path() / "patients.db").string();
    std::error_code ec;
    if (!fs::is_regular_file(database, ec))
        return 0;
    sqlite3* db = nullptr;
    int code = 0;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string id = path.filename().string();
        if (sqlite3_prepare_v2(db, "SELECT iFilter FROM patients WHERE szID = ?1", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            code = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return code;
}

// The printer language of "usb-LANGUAGE"; -1 for another name.
int UsbLanguage(const std::string& name)
{
    static const std::pair<const char*, int> kLanguages[] = {{"usb-pcl5", kPrintTypePcl5},
                                                             {"usb-pcl3gui", kPrintTypePcl3Gui},
                                                             {"usb-zjs", kPrintTypeZjs},
                                                             {"usb-xqx", kPrintTypeXqx},
                                                             {"usb-hbpl", kPrintTypeHbpl}};
    for (const auto& language : kLanguages) {
        if (name == language.first)
            return language.second;
    }
    return -1;
}

int PrintUsbPage(const std::string& base, int language, const std::string& out, int argc, char** argv)
{
    PrintTask task;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        int value = 0;
        if (arg.rfind("CartFolder=", 0) == 0)
            continue;
        if (eq == std::string::npos || !ParseInt(arg.substr(eq + 1), value) || value < 0 || value > 6)
            return Usage();
        const std::string name = arg.substr(0, eq);
        if (name == "Speed")
            task.speed = value;
        else if (name == "Gain")
            task.gain = value;
        else
            return Usage();
    }
    // The page's statements come from the cart's conclusion files.
    std::vector<std::string> files = {ConclusionFilePath()};
    if (g_Settings.analyarrhythmia != 0)
        files.push_back(RhythmConclusionFilePath());
    if (!CartFilesPresent("cart_print_case", files))
        return 4;
    char folder[] = "/tmp/cart_print_caseXXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "cart_print_case: no scratch folder\n");
        return 2;
    }
    SetCartPath(CartPathId::RuntimeDir, std::string(folder) + "/run");
    const fs::path path(base);
    UsbPageOptions options;
    options.text = ReportText;
    std::vector<uint8_t> page;
    std::string job;
    const int result = RenderUsbCase(path.parent_path().string(), path.filename().string(), language, options, &page,
                                     &job, task.speed, task.gain);
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (result != 0) {
        std::fprintf(stderr, "cart_print_case: %s cannot be rendered\n", base.c_str());
        return 2;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(job.data(), static_cast<std::streamsize>(job.size()));
    file.close();
    if (!file || !WriteUsbPagePng(out + ".png", page.data())) {
        std::fprintf(stderr, "cart_print_case: cannot write %s\n", out.c_str());
        return 3;
    }
    std::printf("Bytes=%zu\n", job.size());
    return 0;
}

// Frames of the case's recording (.ecg, else .recg).
int RecordFrames(const std::string& base)
{
    for (const char* extension : {".ecg", ".recg"}) {
        std::error_code ec;
        const auto size = fs::file_size(base + extension, ec);
        if (!ec)
            return static_cast<int>(std::min<std::uintmax_t>(size / 24, 1u << 30));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    std::string cartFolder;
    for (int i = 4; i < argc; ++i)
        if (std::string(argv[i]).rfind("CartFolder=", 0) == 0)
            cartFolder = std::string(argv[i]).substr(11);
    if (!UseCartFolder("cart_print_case", cartFolder.empty() ? DRIVER_CART_DIR : cartFolder, !cartFolder.empty()))
        return 4;
    // The text the cart prints in its interface's language.
    textbold = PrintTextBold(LanguageCharset());
    if (UsbLanguage(argv[2]) >= 0) {
        const std::string base = CaseBase(argv[1]);
        if (base.empty()) {
            std::fprintf(stderr, "cart_print_case: no case at %s\n", argv[1]);
            return 2;
        }
        return PrintUsbPage(base, UsbLanguage(argv[2]), argv[3], argc, argv);
    }
    PaperOptions options;
    if (!ParsePaperLayout(argv[2], &options.layout))
        return Usage();
    const std::string base = CaseBase(argv[1]);
    if (base.empty()) {
        std::fprintf(stderr, "cart_print_case: no case at %s\n", argv[1]);
        return 2;
    }
    bool framesGiven = false;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        int value = 0;
        if (arg.rfind("CartFolder=", 0) == 0)
            continue;
        if (eq == std::string::npos || !ParseInt(arg.substr(eq + 1), value))
            return Usage();
        const std::string name = arg.substr(0, eq);
        if (name == "Speed" && value >= 0 && value <= 6)
            options.speed = value;
        else if (name == "Gain" && value >= 0 && value <= 6)
            options.gain = value;
        else if (name == "Columns" && (value == 2 || value == 3 || value == 4 || value == 6 || value == 12))
            options.columns = value;
        else if (name == "Strips" && value >= 2 && value <= 7)
            options.strips = value;
        else if (name == "RhythmLead" && value >= 0 && value <= 11)
            options.rhythmLead = value;
        else if (name == "Frames" && value >= 100) {
            options.subDots = value;
            framesGiven = true;
        } else if (name == "Sync" && (value == 0 || value == 1))
            g_Settings.printsyncmode = value;
        else if (name == "Arrange" && (value == 0 || value == 1))
            g_Settings.printarrange = value;
        else if (name == "Length" && value >= 0 && value <= 8)
            g_Settings.printlength = value;
        else
            return Usage();
    }
    if (options.layout == PaperLayout::AutoRhythm && options.columns == 12)
        options.columns = 4;
    options.storedCase = options.layout == PaperLayout::Auto || options.layout == PaperLayout::AutoRhythm ||
                         options.layout == PaperLayout::Rhythm;
    bool synchronous = false;
    if (options.storedCase && !framesGiven && TakeReviewPrint(&options, RecordFrames(base), &synchronous) &&
        synchronous)
        g_Settings.printsyncmode = 0;
    options.filterCode = CaseFilterCode(base);

    // The print bitmap's scratch file goes to a private folder of this run.
    char folder[] = "/tmp/cart_print_caseXXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "cart_print_case: no scratch folder\n");
        return 2;
    }
    SetCartPath(CartPathId::RuntimeDir, std::string(folder) + "/run");
    std::vector<uint8_t> paper;
    const int result = RenderCasePaper(base, options, &paper);
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (result != 0 || paper.empty()) {
        std::fprintf(stderr, "cart_print_case: %s cannot be rendered\n", base.c_str());
        return 2;
    }
    const std::vector<uint8_t> pitch(paper.size() / 104,
                                     static_cast<uint8_t>(PaperLinesPerMm(PaperSpeedIndex(options))));
    if (!WritePaperPngToScale(argv[3], paper, pitch)) {
        std::fprintf(stderr, "cart_print_case: cannot write %s\n", argv[3]);
        return 3;
    }
    std::printf("Lines=%zu\n", paper.size() / 104);
    return 0;
}
