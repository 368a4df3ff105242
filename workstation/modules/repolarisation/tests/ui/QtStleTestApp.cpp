// The window tests of the QT-dispersion and ST-level modules link the
// start page's windows, which name the application object; the tests
// never open them.
#include <wx/app.h>

class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}
