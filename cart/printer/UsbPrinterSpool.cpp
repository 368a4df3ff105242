/*
 * Finds out which printer is attached, renders one page bitmap in that printer's language and
 * copies the result to the device. print_pthread runs the steps in order: IdentifyUsbPrinter
 * yields a PrinterType record, RenderUsbJob turns the page into a job file with that record, and
 * SendUsbJob copies the file out. The job passes between the last two as an open descriptor, which
 * print_pthread closes. The device is opened twice, once for reading to ask its identity and once
 * for writing, and no state is kept from one job to the next.
 */
#include "cart/printer/UsbPrinterSpool.h"

#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/printer/JbigJobWriters.h"
#include "cart/printer/Pcl3GuiWriter.h"
#include "cart/printer/Pcl5Writer.h"
#include "cart/printer/UsbPrintPage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr unsigned long kIoctlGetVidPid = 0x80085006;
constexpr int kVidHp = 1008;
constexpr int kVidFujiXerox = 1360;
constexpr int kVidPantum = 9003;

// Rows are matched by pid and vid together, or by model text when the numbers cannot be read, so
// the model strings must equal the printer's own apart from letter case. The rows with type 5 or 6
// are recognised but have no writer, so print_pthread ends with NoWriter for them instead of
// trying the language from the settings. The trailing numbers are passed on for kPrintTypeZjs
// only.
const PrinterType kPrinters[] = {
    {34833, kVidHp, "Deskjet 1000 J110 series", "HP", "", kPrintTypePcl3Gui, {}},
    {46353, kVidHp, "Deskjet 1010 series", "HP", "", kPrintTypePcl3Gui, {}},
    {18711, kVidHp, "HP LaserJet P1008", "Hewlett-Packard", "", kPrintTypeXqx, {}},
    {42, kVidHp, "HP LaserJet Professional P1108", "Hewlett-Packard", "", kPrintTypeZjs, {2, 0, 0, 0, 2}},
    {2602, kVidHp, "HP LaserJet Professional P1606dn", "HP", "", kPrintTypeZjs, {2, 0, 0, 0, 2}},
    {236, kVidFujiXerox, "DocuPrint P105 b", "FUJI XEROX", "", kPrintTypeHbpl, {}},
    {356, kVidFujiXerox, "DocuPrint P218 b", "FUJI XEROX", "", kPrintTypeHbpl, {}},
    {313, kVidFujiXerox, "DocuPrint M158 f", "FUJI XEROX", "", kPrintTypeHbpl, {}},
    {311, kVidFujiXerox, "DocuPrint M158 b", "FUJI XEROX", "", kPrintTypeHbpl, {}},
    {381, kVidFujiXerox, "DocuPrint P118 w", "FX", "", 6, {}},
    {397, kVidFujiXerox, "DocuPrint P268 b", "FX", "", 6, {}},
    {2080, kVidPantum, "P2500 series", "Pantum", "", 5, {}},
    {6160, kVidPantum, "P2200 series", "Pantum", "", 5, {}},
    {25386, kVidHp, "HP LaserJet Professional M203d", "HP", "", kPrintTypePcl5, {}},
    {3829, kVidPantum, "pantum330idn", "pantum", "", kPrintTypePcl5, {}},
};

// Text made up of blanks alone gives an empty string, because begin then reaches end and the
// second loop stops at once.
std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// The lengths must agree first, so a model name that merely starts with the other one does not
// match. The casts keep bytes above 127 from reaching tolower as negative values, which is
// undefined.
bool SameText(const std::string& a, const char* b)
{
    const size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Takes the language from the settings for a printer that the table does not settle. pid and vid
// are 0 when the device did not tell them.
PrinterType Fallback(int pid, int vid)
{
    CartLogWrite("get_printer_type", CartLogBaseName(__FILE__), __LINE__, "pid = %d, vid  = %d\n", pid, vid);
    PrinterType printer {pid, vid, "", "", "", g_Settings.USBPrinttype, {}};
    // The ZJS writer takes its parameters from p, so the fallback record needs the same values as
    // the ZJS rows of the table.
    if (printer.type == kPrintTypeZjs) {
        printer.p[0] = 2;
        printer.p[4] = 2;
    }
    CART_LOG("printer_type->type:%d\n", printer.type);
    return printer;
}

// The steady clock does not jump when the system time is set, so a clock change can neither
// trigger nor delay the stall limit in SendUsbJob.
long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SettleAfterJob(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

const PrinterType* UsbPrinterTable(size_t* count)
{
    *count = sizeof kPrinters / sizeof kPrinters[0];
    return kPrinters;
}

int GetUsbPrinterIds(int fd, int* pid, int* vid)
{
    if (fd < 0)
        return -1;
    // The driver fills in the vendor first and the product second. The caller's pid and vid stay
    // untouched when the call fails.
    int ids[2] = {0, 0};
    const int result = ioctl(fd, kIoctlGetVidPid, ids);
    if (result != 0)
        return result;
    *vid = ids[0];
    *pid = ids[1];
    return 0;
}

// An answer from the device with no text after its length bytes counts as none, and the file is
// tried next. If the file holds only blanks, the result is false although deviceId has been
// overwritten.
bool GetUsbPrinterDeviceId(int fd, std::string* deviceId)
{
    if (fd >= 0) {
        char buffer[1024] = {};
        const unsigned long request = _IOC(_IOC_READ, 'P', 1, sizeof buffer);
        if (ioctl(fd, request, buffer) >= 0) {
            // Two big-endian length bytes (counting themselves) lead the text.
            size_t length = (static_cast<unsigned char>(buffer[0]) << 8) | static_cast<unsigned char>(buffer[1]);
            // Keeps the copy inside the buffer when the printer announces more than fits. Length
            // bytes 0 and 42 give 40 characters of text; an announced 2000 is cut to 1024, which
            // gives 1022.
            length = std::min(length, sizeof buffer);
            if (length > 2) {
                *deviceId = std::string(buffer + 2, length - 2);
                return true;
            }
        }
    }
    std::ifstream file(CartPath(CartPathId::UsbPrinterDeviceId));
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    *deviceId = text.str().substr(0, 1024);
    return !Trimmed(*deviceId).empty();
}

// Walks the fields between semicolons and returns the first whose key matches either name in any
// letter case. In "MFG:HP;MDL:Deskjet 1010 series;" the keys MDL and MODEL give "Deskjet 1010
// series". A field without a colon is skipped, and the value may itself contain colons.
std::string DeviceIdField(const std::string& deviceId, const char* shortKey, const char* longKey)
{
    size_t start = 0;
    while (start < deviceId.size()) {
        size_t end = deviceId.find(';', start);
        if (end == std::string::npos)
            end = deviceId.size();
        const std::string field = deviceId.substr(start, end - start);
        const size_t colon = field.find(':');
        if (colon != std::string::npos) {
            const std::string key = Trimmed(field.substr(0, colon));
            if (SameText(key, shortKey) || SameText(key, longKey))
                return Trimmed(field.substr(colon + 1));
        }
        start = end + 1;
    }
    return {};
}

// Once the numbers have been read they alone decide: a pair missing from the table goes straight
// to the fallback, without a look at the model name. If the device cannot be opened, the fallback
// is used as well, with both numbers 0.
PrinterType IdentifyUsbPrinter()
{
    int pid = 0, vid = 0;
    std::string deviceId;
    bool haveIds = false;
    const int fd = open(CartPath(CartPathId::UsbPrinter).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        haveIds = GetUsbPrinterIds(fd, &pid, &vid) == 0;
        if (!haveIds)
            GetUsbPrinterDeviceId(fd, &deviceId);
        close(fd);
    }
    size_t count = 0;
    const PrinterType* table = UsbPrinterTable(&count);
    if (haveIds) {
        for (size_t i = 0; i < count; ++i) {
            if (table[i].pid == pid && table[i].vid == vid)
                return table[i];
        }
    } else if (!deviceId.empty()) {
        const std::string model = DeviceIdField(deviceId, "MDL", "MODEL");
        // An empty model ends the search before it starts, so a device ID without a model field
        // matches no row.
        for (size_t i = 0; i < count && !model.empty(); ++i) {
            if (SameText(model, table[i].model))
                return table[i];
        }
        CART_LOG("unknown printer \"%s\"\n", model.c_str());
    }
    return Fallback(pid, vid);
}

int RenderUsbJob(const uint8_t* page, const PrinterType& printer)
{
    if (!page)
        return -1;
    if (EnsureRuntimeDir() != 0) {
        CART_LOG("no runtime folder: %s\n", std::strerror(errno));
        return -1;
    }
    // mkostemp replaces the six X characters in place, so the name must be a writable string of
    // its own.
    std::string name = CartRuntimeFile("usbjob-XXXXXX");
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        CART_LOG("cannot create the job file: %s\n", std::strerror(errno));
        return -1;
    }
    // The job lives only as long as its descriptor.
    unlink(name.c_str());
    // fclose closes the descriptor it was given. Handing it a duplicate lets the stream be flushed
    // and closed while fd keeps the unlinked file alive for the caller.
    const int writerFd = dup(fd);
    std::FILE* file = writerFd >= 0 ? fdopen(writerFd, "w") : nullptr;
    if (!file) {
        if (writerFd >= 0)
            close(writerFd);
        close(fd);
        return -1;
    }
    // Stays -1 for a type without a writer, so such a job is reported as failed and not returned
    // as an empty file.
    int written = -1;
    switch (printer.type) {
    case kPrintTypePcl3Gui:
        CART_LOG("1111111111111111111111111PRINTTYPE_PCL3\n");
        written = WritePcl3GuiJob(file, page, 1);
        break;
    case kPrintTypePcl5:
        CART_LOG("1111111111111111111111111PRINTTYPE_PCL5\n");
        written = WritePcl5Job(file, page, 1);
        break;
    case kPrintTypeXqx:
        CART_LOG("1111111111111111111111111PRINTTYPE_P1008\n");
        written = WriteXqxJob(file, page, 0);
        break;
    case kPrintTypeZjs:
        written = WriteZjsJob(file, page, printer.p[0], printer.p[1], printer.p[2], printer.p[3], printer.p[4]);
        break;
    case kPrintTypeHbpl:
        written = WriteHbplJob(file, page);
        break;
    default:
        CART_LOG("no writer for printer type %d\n", printer.type);
        break;
    }
    // Buffered data may reach the file only here, so a full disk can first show up as an error of
    // fclose.
    if (std::fclose(file) != 0)
        written = -1;
    // Both descriptors share one file position, which the writer has left at the end. Without the
    // rewind SendUsbJob would read nothing and report an empty job as sent.
    if (written != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

UsbSpoolResult SendUsbJob(int jobFd, const UsbSpoolLimits& limits)
{
    // Non-blocking mode makes write return at once when the printer is busy, which is what lets
    // the loop below measure the stall time.
    const int device = open(CartPath(CartPathId::UsbPrinter).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (device < 0) {
        CART_LOG("cannot open the printer: %s\n", std::strerror(errno));
        return UsbSpoolResult::NoPrinter;
    }
    // A plain file in place of the printer (the desktop's stand-in) holds
    // the last job whole.
    struct stat deviceInfo {};
    // The open call does not truncate, so the tail of a longer earlier job would otherwise remain
    // behind a shorter one.
    if (fstat(device, &deviceInfo) == 0 && S_ISREG(deviceInfo.st_mode) && ftruncate(device, 0) != 0) {
        close(device);
        return UsbSpoolResult::WriteFailed;
    }
    // A tty in place of the printer passes the job's bytes unchanged.
    termios mode {};
    if (isatty(device) && tcgetattr(device, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(device, TCSANOW, &mode);
    }
    struct stat info {};
    if (fstat(jobFd, &info) == 0)
        std::printf("st.st_size = %ld\n", static_cast<long>(info.st_size));

    UsbSpoolResult result = UsbSpoolResult::Sent;
    char block[1024];
    // Moves forward whenever the device takes bytes, so the limit covers a pause in progress and
    // not the length of the whole job.
    long long lastProgress = NowMs();
    while (result == UsbSpoolResult::Sent) {
        const ssize_t got = read(jobFd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = UsbSpoolResult::RenderFailed;
            break;
        }
        if (got == 0)
            break;
        size_t done = 0;
        // The device may take only part of a block, so the rest is offered again from done
        // onwards.
        while (done < static_cast<size_t>(got)) {
            const ssize_t sent = write(device, block + done, static_cast<size_t>(got) - done);
            if (sent > 0) {
                done += static_cast<size_t>(sent);
                lastProgress = NowMs();
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                std::printf("err = %d \n", errno);
                result = UsbSpoolResult::WriteFailed;
                break;
            }
            // With a limit of 30000 ms and the last byte taken 12000 ms ago, 18000 ms are left.
            // The wait below is cut to 1000 ms, and the remaining time is worked out again after
            // each round.
            const long long left = limits.stallMs - (NowMs() - lastProgress);
            if (left <= 0) {
                CART_LOG("printer took no data for %d ms\n", limits.stallMs);
                result = UsbSpoolResult::WriteFailed;
                break;
            }
            pollfd wait {device, POLLOUT, 0};
            const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left, 1000)));
            // If the device reports an error but also claims to be writable, the loop goes on and
            // the next write delivers the actual error.
            if (ready > 0 && (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(wait.revents & POLLOUT)) {
                CART_LOG("printer gone\n");
                result = UsbSpoolResult::WriteFailed;
                break;
            }
        }
    }
    // An error on close turns a sent job into a failed one, but an interrupted close does not, and
    // an earlier failure keeps its own result.
    if (close(device) != 0 && result == UsbSpoolResult::Sent && errno != EINTR)
        result = UsbSpoolResult::WriteFailed;
    return result;
}

UsbSpoolResult print_pthread(const uint8_t* page, const UsbSpoolLimits& limits)
{
    const PrinterType printer = IdentifyUsbPrinter();
    // The comparison relies on the writable languages being numbered without gaps from
    // kPrintTypePcl3Gui to kPrintTypeHbpl. It runs before rendering, so an unsupported printer
    // costs no job file.
    if (printer.type < kPrintTypePcl3Gui || printer.type > kPrintTypeHbpl) {
        CART_LOG("no writer for printer type %d; nothing sent\n", printer.type);
        return UsbSpoolResult::NoWriter;
    }
    const int job = RenderUsbJob(page, printer);
    if (job < 0) {
        CART_LOG("the page could not be rendered; nothing sent\n");
        return UsbSpoolResult::RenderFailed;
    }
    const UsbSpoolResult result = SendUsbJob(job, limits);
    close(job);
    // A printer that is a plain file also gets the page as a picture
    // beside it, as the recorder's stand-in gives its paper.
    struct stat printerFile {};
    const std::string path = CartPath(CartPathId::UsbPrinter);
    // The picture is written only after a successful send, and failing to write it is logged
    // without changing the result.
    if (result == UsbSpoolResult::Sent && stat(path.c_str(), &printerFile) == 0 && S_ISREG(printerFile.st_mode) &&
        !WriteUsbPagePng(path + ".png", page))
        CART_LOG("cannot write %s.png\n", path.c_str());
    // A failed write gets the pause too, since part of the job may already be in the printer.
    // Without a device there is nothing to wait for.
    if (result != UsbSpoolResult::NoPrinter)
        SettleAfterJob(limits.settleMs);
    return result;
}
