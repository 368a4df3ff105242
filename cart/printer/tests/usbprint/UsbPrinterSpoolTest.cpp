/*
 * Runs the spooler against fake printers and compares what comes out with a job rendered directly
 * by WritePcl5Job. The fixture points the cart's global paths into a temporary folder, and Plug
 * puts a link there to a pseudo-terminal, plain file or pipe, with a device id beside it. A test
 * must call Plug before print_pthread or IdentifyUsbPrinter to have a device, and StartReading
 * first if the job is to drain. Paths and the printer setting are process-wide, so TearDown puts
 * them back for the next test.
 */
#include "cart/printer/UsbPrinterSpool.h"

#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/printer/PageBitmap.h"
#include "cart/printer/Pcl5Writer.h"
#include "platform/AtomicFile.h"
#include "support/TestPages.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The printer's end of a pseudo-terminal whose other end stands in for the
// printer device.
class PrinterPty {
public:
    PrinterPty()
    {
        // O_NOCTTY keeps the terminal from becoming the test's controlling one. O_CLOEXEC keeps
        // child processes from holding the line open after CloseMaster.
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The other end can be opened only after grantpt and unlockpt; if a step fails, m_slave
        // stays empty.
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slave = ptsname(m_master);
    }
    ~PrinterPty()
    {
        // The reader uses m_master, so it is joined before the descriptor closes. Destroying a
        // thread that is still joinable would end the process.
        Stop();
        CloseMaster();
    }
    const std::string& SlavePath() const { return m_slave; }

    // Reads everything the cart sends; closes the line after limit bytes.
    void StartReading(size_t limit = SIZE_MAX)
    {
        m_reader = std::thread([this, limit] {
            char buffer[4096];
            while (!m_stop) {
                pollfd wait {m_master, POLLIN, 0};
                // The 50 ms timeout lets an idle reader notice m_stop.
                if (poll(&wait, 1, 50) <= 0)
                    continue;
                const ssize_t got = read(m_master, buffer, sizeof buffer);
                if (got <= 0) {
                    // With the other end closed, poll returns at once and read gives EIO, so
                    // without the pause this loop would spin. The reader stays on, since the cart
                    // may open the line later.
                    if (got < 0 && errno == EIO)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // no one on the cart side yet
                    continue;
                }
                m_received.append(buffer, static_cast<size_t>(got));
                // Checked after the append, so m_received can pass limit by almost one buffer:
                // 19999 bytes plus a read of 4096 gives 24095.
                if (m_received.size() >= limit) {
                    CloseMaster();
                    return;
                }
            }
        });
    }
    // Stops the reader; results: the bytes received.
    const std::string& Stop()
    {
        // Bytes still waiting in the line are dropped, so a test that wants all of them pauses
        // first. m_stop is never cleared, so one object serves one reading.
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        return m_received;
    }

private:
    void CloseMaster()
    {
        if (m_master >= 0)
            close(m_master);
        m_master = -1;
    }
    int m_master = -1;
    std::string m_slave;
    std::thread m_reader;
    std::atomic<bool> m_stop {false};
    // Filled by the reader thread without a lock; read it only after Stop has joined that thread.
    std::string m_received;
};

class UsbSpool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCartPaths();
        SetCartPath(CartPathId::RuntimeDir, folder.File("run"));
        SetCartPath(CartPathId::UsbPrinter, folder.File("lp0"));
        SetCartPath(CartPathId::UsbPrinterDeviceId, folder.File("ieee1284_id"));
        savedType = g_Settings.USBPrinttype;
        page = MakeTestPage();
    }
    void TearDown() override
    {
        g_Settings.USBPrinttype = savedType;
        ResetCartPaths();
    }
    void Plug(const std::string& device, const std::string& model)
    {
        // Removes the link itself, not its target, and does nothing if there is none.
        // create_symlink would throw on an existing name.
        std::filesystem::remove(folder.File("lp0"));
        std::filesystem::create_symlink(device, folder.File("lp0"));
        // CMD is the same for each model, so only MDL can tell the printers apart.
        WriteWholeFile(folder.File("ieee1284_id"), "MFG:HP;CMD:PJL,PCL;MDL:" + model + ";CLS:PRINTER;\n");
    }
    std::string Pcl5Job() const
    {
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* file = open_memstream(&buffer, &size);
        WritePcl5Job(file, page.data(), 1);
        // buffer and size are settled only once the stream is flushed or closed, so the copy comes
        // after fclose; the buffer is then ours to free.
        std::fclose(file);
        std::string bytes(buffer, size);
        std::free(buffer);
        return bytes;
    }
    bool RuntimeFolderIsEmpty() const
    {
        // A job may end before the folder is made, and is_empty throws on a missing path, hence
        // the exists test first.
        return !std::filesystem::exists(folder.File("run")) || std::filesystem::is_empty(folder.File("run"));
    }

    TempFolder folder;
    std::vector<uint8_t> page;
    int savedType = 1;
    UsbSpoolLimits quick {2000, 0};
};

TEST_F(UsbSpool, ModelsOfTheTableChooseTheirLanguage)
{
    PrinterPty pty;
    struct Case {
        const char* model;
        int type;
        std::array<int, 5> parameters;
    };
    // Empty braces mean five zeros, so those models must come back with p[0] to p[4] all 0. The
    // lower-case P1108 row checks that the match ignores case.
    const Case cases[] = {
        {"HP LaserJet Professional P1606dn", kPrintTypeZjs, {2, 0, 0, 0, 2}},
        {"hp laserjet professional p1108", kPrintTypeZjs, {2, 0, 0, 0, 2}},
        {"HP LaserJet P1008", kPrintTypeXqx, {}},
        {"Deskjet 1010 series", kPrintTypePcl3Gui, {}},
        {"DocuPrint M158 b", kPrintTypeHbpl, {}},
        {"HP LaserJet Professional M203d", kPrintTypePcl5, {}},
    };
    for (const Case& c : cases) {
        Plug(pty.SlavePath(), c.model);
        const PrinterType printer = IdentifyUsbPrinter();
        EXPECT_EQ(printer.type, c.type) << c.model;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(printer.p[i], c.parameters[static_cast<size_t>(i)]) << c.model;
    }
}

TEST_F(UsbSpool, AnUnknownOrMissingPrinterTakesTheSetting)
{
    PrinterPty pty;
    Plug(pty.SlavePath(), "LaserJet 9999");
    g_Settings.USBPrinttype = kPrintTypePcl5;
    EXPECT_EQ(IdentifyUsbPrinter().type, kPrintTypePcl5);
    g_Settings.USBPrinttype = kPrintTypeZjs;
    // Only the link goes; the id file still names the unknown model. The setting must also bring
    // the parameters that the table gives its Zjs models, 2 first and 2 last.
    std::filesystem::remove(folder.File("lp0"));
    const PrinterType printer = IdentifyUsbPrinter();
    EXPECT_EQ(printer.type, kPrintTypeZjs);
    EXPECT_EQ(printer.p[0], 2);
    EXPECT_EQ(printer.p[4], 2);
}

TEST(DeviceId, FieldsByShortOrLongKey)
{
    // Spaces around keys and values must be trimmed, and an absent field reads as an empty string.
    const std::string id = "MANUFACTURER:Hewlett-Packard; MODEL: HP LaserJet P1008 ;CMD:XQX;";
    EXPECT_EQ(DeviceIdField(id, "MFG", "MANUFACTURER"), "Hewlett-Packard");
    EXPECT_EQ(DeviceIdField(id, "MDL", "MODEL"), "HP LaserJet P1008");
    EXPECT_EQ(DeviceIdField(id, "SN", "SERIALNUMBER"), "");
}

TEST_F(UsbSpool, APageReachesThePrinterWhole)
{
    PrinterPty pty;
    Plug(pty.SlavePath(), "HP LaserJet Professional M203d");
    pty.StartReading();
    EXPECT_EQ(print_pthread(page.data(), quick), UsbSpoolResult::Sent);
    // Gives the reader time to drain what the terminal still holds before Stop ends it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string received = pty.Stop();
    EXPECT_EQ(received.size(), Pcl5Job().size());
    // EXPECT_TRUE keeps a failure from dumping the whole binary job. Equality also shows that the
    // terminal did not expand newlines to CR LF.
    EXPECT_TRUE(received == Pcl5Job());
    EXPECT_TRUE(RuntimeFolderIsEmpty()) << "the job file goes with the job";
}

// The desktop's USB printer is a plain file: it holds the last job whole,
// however long the one before, and the page as a picture beside it.
TEST_F(UsbSpool, APrinterThatIsAFileHoldsTheLastJobAndItsPicture)
{
    const std::string printer = folder.File("printer");
    // The old content is 5000 bytes longer than the new job, so a write without truncation would
    // leave a tail of x.
    WriteWholeFile(printer, std::string(Pcl5Job().size() + 5000, 'x'));
    Plug(printer, "HP LaserJet Professional M203d");
    EXPECT_EQ(print_pthread(page.data(), quick), UsbSpoolResult::Sent);
    std::string held;
    ASSERT_TRUE(ReadWholeFile(printer, held, nullptr, 1 << 24) == FileReadResult::Ok);
    EXPECT_TRUE(held == Pcl5Job()) << held.size() << " bytes held, " << Pcl5Job().size() << " sent";
    // The picture is named after the link, lp0, not after its target.
    EXPECT_TRUE(std::filesystem::exists(folder.File("lp0.png")));
    EXPECT_TRUE(RuntimeFolderIsEmpty());
}

TEST_F(UsbSpool, AStalledPrinterEndsTheJobWithinTheLimit)
{
    PrinterPty pty; // never read
    Plug(pty.SlavePath(), "HP LaserJet Professional M203d");
    const auto start = std::chrono::steady_clock::now();
    // With no reader the terminal's small buffer fills and takes no more. The 20 seconds below are
    // a loose bound that catches a hang, not a measure of the limit.
    EXPECT_EQ(print_pthread(page.data(), UsbSpoolLimits {300, 0}), UsbSpoolResult::WriteFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(RuntimeFolderIsEmpty());
}

TEST_F(UsbSpool, APrinterUnpluggedDuringTheJobFailsIt)
{
    PrinterPty pty;
    Plug(pty.SlavePath(), "HP LaserJet Professional M203d");
    // The line closes after 20000 bytes, so the job must be longer than that for the cart to meet
    // the hang-up while writing.
    pty.StartReading(20000);
    EXPECT_EQ(print_pthread(page.data(), quick), UsbSpoolResult::WriteFailed);
    pty.Stop();
}

TEST_F(UsbSpool, ARefusingOrMissingDeviceGetsNothing)
{
    // A device that exists but takes no writer: a pipe nobody reads.
    ASSERT_EQ(mkfifo(folder.File("refusing").c_str(), 0600), 0);
    // Opening a pipe for writing without a reader fails at once only in non-blocking mode; a
    // blocking open would hang here.
    Plug(folder.File("refusing"), "HP LaserJet Professional M203d");
    EXPECT_EQ(print_pthread(page.data(), quick), UsbSpoolResult::NoPrinter);
    std::filesystem::remove(folder.File("lp0"));
    EXPECT_EQ(print_pthread(page.data(), quick), UsbSpoolResult::NoPrinter);
    EXPECT_TRUE(RuntimeFolderIsEmpty());
}

TEST_F(UsbSpool, NoJobWithoutAWriterOrAPage)
{
    PrinterPty pty;
    // This model is recognised or falls to the setting, but either way must end in NoWriter.
    Plug(pty.SlavePath(), "P2500 series");
    pty.StartReading();
    EXPECT_EQ(print_pthread(page.data(), quick), UsbSpoolResult::NoWriter);
    Plug(pty.SlavePath(), "HP LaserJet Professional M203d");
    // The model now has a writer, so the null page alone causes the failure. One reader spans both
    // attempts, and neither may send a byte.
    EXPECT_EQ(print_pthread(nullptr, quick), UsbSpoolResult::RenderFailed);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pty.Stop(), "") << "an older job is never sent in place of the page";
}

} // namespace
