// The cart program: the input engine and the toolkit, then the
// application's main function on the toolkit's GUI thread. With a device
// root it runs on a desktop instead (cart/desktop/DesktopCart.h).
#include "cart/desktop/DesktopCart.h"
#include "cart/gui/Gui.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/StartUp.h"
#include "cart/shell/ToolkitInput.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    DesktopCartOptions desktop;
    std::string error;
    if (!TakeDesktopOptions(argc, argv, desktop, &error)) {
        std::fprintf(stderr, "tavroa: %s\n", error.c_str());
        return 2;
    }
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
