// The cart program: the input engine and the toolkit, then the
// application's main function on the toolkit's GUI thread.
#include "cart/gui/Gui.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/StartUp.h"
#include "cart/shell/ToolkitInput.h"

int main(int argc, char** argv)
{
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
