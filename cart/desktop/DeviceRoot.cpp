/*
 * Builds the folder tree that stands in for the cart's devices and kernel files, and measures the
 * storage inside it. Prepare does the work in a fixed order: it resolves the root, points the path
 * table at it, makes folders and kernel files, links the pseudo-terminals and last the program
 * folder. The steps after the first take their places from CartPath or File, so they depend on the
 * root being set. What is found in place from an earlier run is mostly kept; only device links are
 * replaced.
 */
#include "cart/desktop/DeviceRoot.h"

#include "cart/base/CartPaths.h"
#include "cart/shell/CommandRules.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace {

// Looks at the name itself without following links, so even a dangling link counts as present and
// is left alone. An empty text still creates the file, because opening the stream does. A file
// that could not be opened gives false.
bool WriteIfMissing(const std::string& path, const std::string& text)
{
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found)
        return true;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    return static_cast<bool>(out << text);
}

} // namespace

// Points path at the slave end of device. A name that is neither missing nor a link returns true
// before the device is looked at, so a user's own device works even when no pseudo-terminal could
// be opened.
bool CDeviceRoot::LinkDevice(const CPtyDevice& device, const std::string& path, std::string* error)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::symlink)
        return true; // a device of the user's own
    if (!device.IsOpen()) {
        *error = "no pseudo-terminal for " + path;
        return false;
    }
    fs::create_directories(fs::path(path).parent_path(), ec);
    // A symlink cannot be created over an existing name, so the link of an earlier run goes first.
    // Each call sets ec anew, so the check below sees only the outcome of create_symlink.
    fs::remove(path, ec);
    fs::create_symlink(device.SlavePath(), path, ec);
    if (ec) {
        *error = path + ": " + ec.message();
        return false;
    }
    return true;
}

void CDeviceRoot::RemoveWorkstationPort()
{
    // An empty m_root means Prepare never got as far as a root, so there is no link to look for.
    // The destructor calls this while the members are still alive, so SlavePath can still be
    // asked.
    if (m_root.empty() || !m_workstationPort.IsOpen())
        return;
    const std::string path = WorkstationPortPath();
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::symlink)
        return;
    // The target tells whose link it is: a later run on the same root has put its own slave path
    // here, and that link must stay.
    if (fs::read_symlink(path, ec) == fs::path(m_workstationPort.SlavePath()) && !ec)
        fs::remove(path, ec);
}

bool CDeviceRoot::Prepare(const std::string& root, const std::string& programSource, std::string* error)
{
    std::error_code ec;
    fs::create_directories(root, ec);
    // The folder has to exist before canonical can resolve it. The absolute form keeps the paths
    // valid if the working directory changes later.
    const fs::path absolute = fs::canonical(root, ec);
    if (ec || !fs::is_directory(absolute)) {
        *error = root + ": " + (ec ? ec.message() : "not a folder");
        return false;
    }
    m_root = absolute.string();
    // Must come before the first CartPath call below, or folders and files would be made at the
    // cart's own places.
    SetCartDeviceRoot(m_root);
    SetCommandDeviceRoot(m_root);

    // Only the parent folders are made for these two; the brightness file itself is written
    // further down.
    fs::create_directories(fs::path(CartPath(CartPathId::RuntimeDir)).parent_path(), ec);
    fs::create_directories(fs::path(CartPath(CartPathId::BacklightBrightness)).parent_path(), ec);
    // The command helper serves only from a folder nobody else can enter.
    const fs::path helperDir = fs::path(CartPath(CartPathId::HelperSocket)).parent_path();
    fs::create_directories(helperDir, ec);
    fs::permissions(helperDir, fs::perms::owner_all, fs::perm_options::replace, ec);
    for (const CartPathId id : {CartPathId::UsbMountPoint, CartPathId::InternalStorage}) {
        fs::create_directories(CartPath(id), ec);
        if (ec) {
            *error = CartPath(id) + ": " + ec.message();
            return false;
        }
    }

    // The chain stops at the first file that cannot be written. The SCSI list and the mount table
    // belong together: one describes the disk, the other shows it mounted.
    const bool written =
        WriteIfMissing(CartPath(CartPathId::CpuInfo), "Processor\t: ARM926EJ-S\nHardware\t: SmartARM3250\n") &&
        WriteIfMissing(CartPath(CartPathId::SerialNumber), "DESKTOP00000001\n") &&
        WriteIfMissing(CartPath(CartPathId::ScsiDevices),
                       "Attached devices:\nHost: scsi0 Channel: 00 Id: 00 Lun: 00\n"
                       "  Vendor: Desktop  Model: Folder           Rev: 1.00\n"
                       "  Type:   Direct-Access                    ANSI  SCSI revision: 02\n") &&
        WriteIfMissing(CartPath(CartPathId::Mounts), "rootfs / rootfs rw 0 0\n/dev/sda1 /mnt vfat rw 0 0\n") &&
        WriteIfMissing(CartPath(CartPathId::InputDevices), "") &&
        WriteIfMissing(CartPath(CartPathId::BacklightBrightness), "200\n") &&
        WriteIfMissing(CartPath(CartPathId::KernelVersion), "Linux version (desktop cart)\n") &&
        WriteIfMissing(CartPath(CartPathId::SystemVersion), "desktop device root\n") &&
        // The USB printer is a plain file that holds the last job (and the
        // page as lp0.png beside it), known as a PCL5 printer.
        WriteIfMissing(CartPath(CartPathId::UsbPrinter), "") &&
        WriteIfMissing(CartPath(CartPathId::UsbPrinterDeviceId),
                       "MFG:HP;CMD:PJL,PCL;MDL:HP LaserJet Professional M203d;CLS:PRINTER;\n");
    if (!written) {
        *error = "cannot write the kernel files under " + m_root;
        return false;
    }
    SetCommandLog(File("commands.log"));

    if (!m_board.IsOpen()) {
        *error = "no pseudo-terminals for the key and power board";
        return false;
    }
    // LinkDevice fills error itself, and the chain ends at the first failure. The sync port is
    // linked under two names, so both lead to the same pseudo-terminal.
    if (!LinkDevice(m_board.Device(CKeyBoardSimulator::kPower), CartPath(CartPathId::PowerBoard), error) ||
        !LinkDevice(m_board.Device(CKeyBoardSimulator::kKeys), CartPath(CartPathId::KeyBoard), error) ||
        !LinkDevice(m_board.Device(CKeyBoardSimulator::kPrinter), CartPath(CartPathId::PrinterBoard), error) ||
        !LinkDevice(m_acquisitionBoard, CartPath(CartPathId::AcquisitionBoard), error) ||
        !LinkDevice(m_syncPort, CartPath(CartPathId::SyncPort), error) ||
        !LinkDevice(m_syncPort, CartPath(CartPathId::SyncPortBridge), error) ||
        !LinkDevice(m_workstationPort, WorkstationPortPath(), error) ||
        !LinkDevice(m_thermalHead, CartPath(CartPathId::ThermalHead), error))
        return false;

    const fs::path program = File("program");
    fs::create_directories(program, ec);
    // With ec given, a source folder that cannot be opened yields an empty loop, and Prepare still
    // succeeds with nothing linked.
    for (const fs::directory_entry& entry : fs::directory_iterator(programSource, ec)) {
        const std::string name = entry.path().filename().string();
        // Data files (conclusion texts) are read from the program folder;
        // the programs themselves stay where they were built.
        const bool dataFile =
            entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_exec) == fs::perms::none;
        // Leaves out executables and the archive. A link to the real archive would send this run's
        // recordings into the real program folder.
        if ((!entry.is_directory() && !dataFile) || name == "archive")
            continue;
        const fs::path link = program / name;
        // An existing entry wins, so a file or folder put here by the user or an earlier run is
        // not replaced.
        if (fs::symlink_status(link, ec).type() != fs::file_type::not_found)
            continue;
        // The target is made absolute because a relative one would be resolved from the folder
        // that holds the link.
        if (dataFile)
            fs::create_symlink(fs::canonical(entry.path(), ec), link, ec);
        else
            fs::create_directory_symlink(fs::canonical(entry.path(), ec), link, ec);
    }
    // Done last, once the folder is filled, as it moves the program folder from its default place
    // to this one.
    SetCartPath(CartPathId::ProgramDir, program.string());
    return true;
}

// Adds up the file sizes under folder and takes the free space from the host's file system. Both
// results are zeroed first, so a failed measurement leaves 0 in them.
int MeasureStorageFolder(const std::string& folder, unsigned long long& totalBytes, unsigned long long& freeBytes)
{
    totalBytes = 0;
    freeBytes = 0;
    struct statvfs host {};
    if (statvfs(folder.c_str(), &host) != 0)
        return 0;
    const fs::path usbDisk = CartPath(CartPathId::UsbMountPoint);
    std::error_code ec;
    // When folder is the USB disk itself, its own contents must count, so the exclusion below
    // applies only to another folder.
    const bool internal = !fs::equivalent(folder, usbDisk, ec);
    unsigned long long used = 0;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return 0;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(ec)) {
        if (ec)
            return 0;
        const fs::file_status status = walk->symlink_status(ec);
        if (internal && status.type() == fs::file_type::directory && fs::equivalent(walk->path(), usbDisk, ec)) {
            // Keeps the walk from descending into the USB folder; continue alone would skip only
            // the folder's own entry.
            walk.disable_recursion_pending();
            continue;
        }
        // The type is that of the entry itself, so links, such as those in the program folder, add
        // nothing.
        if (status.type() == fs::file_type::regular) {
            const std::uintmax_t size = walk->file_size(ec);
            if (!ec)
                used += size;
        }
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes
    // before the product so that it cannot overflow a 32-bit type.
    freeBytes = static_cast<unsigned long long>(host.f_bavail) * host.f_frsize;
    // The host's other files do not appear: 300 MB of files here and 700 MB free give a total of
    // 1000 MB.
    totalBytes = used + freeBytes;
    return 1;
}
