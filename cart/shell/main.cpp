// The cart program: the input engine and the toolkit, then the
// application's main function on the toolkit's GUI thread. With a device
// root it runs on a desktop instead (cart/desktop/DesktopCart.h).
#include "cart/desktop/DesktopCart.h"
#include "cart/gui/Gui.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/StartUp.h"
#include "cart/shell/ToolkitInput.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage = "usage: tavroa [--device-root DIR] [--script FILE] [PRINTER_BAUD]\n"
                               "  --device-root DIR  run on a desktop, with the cart's devices simulated under DIR\n"
                               "                     (also TAVROA_DEVICE_ROOT)\n"
                               "  --script FILE      drive the desktop cart by an input script\n"
                               "  PRINTER_BAUD       speed of the printer board's line\n";

// Results: 0 to go on; otherwise the exit code (usage shown).
int CheckArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 1;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' || i > 1) {
            std::fprintf(stderr, "tavroa: unexpected argument %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    DesktopCartOptions desktop;
    std::string error;
    if (!TakeDesktopOptions(argc, argv, desktop, &error)) {
        std::fprintf(stderr, "tavroa: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // Nothing starts (no window, no files) for a mistyped command line.
    if (const int code = CheckArguments(argc, argv))
        return code == 1 ? 0 : code;
    if (!desktop.deviceRoot.empty())
        return RunDesktopCart(desktop, argc, argv);

    CToolkitInputSink sink;
    InitMPC823Input(&sink);
    CMpc823Input input(TheInputEngine());
    SetDefaultInputEngine(&input);
    SetDesktopPictureHook(DesktopPicturePath);
    if (InitGUI(argc, argv) != 0) {
        TermMPC823Input();
        return 1;
    }
    const int result = MiniGUIAppMain(argc, argv);
    TerminateGUI(result);
    TermMPC823Input();
    return result;
}
