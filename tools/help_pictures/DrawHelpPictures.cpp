// Draws the pictures the workstation shows and writes them into a folder:
// the start view's MainPic.jpg and the eight lead-placement pictures
// (HelpPictures.h).
//
// Usage: draw_help_pictures <folder> [<folder for PNG previews>]
#include "tools/help_pictures/HelpPictures.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <string>

namespace {

// Writes the picture as a JPEG, and a loss-free copy to look at when a
// preview folder is given.
bool Save(wxImage image, const std::string& folder, const std::string& name, const std::string& previewFolder)
{
    image.SetOption(wxIMAGE_OPTION_QUALITY, 95);
    if (!image.SaveFile(wxString::FromUTF8(folder + "/" + name), wxBITMAP_TYPE_JPEG))
        return false;
    if (!previewFolder.empty())
        image.SaveFile(wxString::FromUTF8(previewFolder + "/" + name + ".png"), wxBITMAP_TYPE_PNG);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> [<folder for PNG previews>]\n", argv[0]);
        return 2;
    }
    const std::string previewFolder = argc == 3 ? argv[2] : "";
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the window library (no display?)\n");
        return 1;
    }
    wxInitAllImageHandlers();
    const std::string folder = argv[1];
    bool ok = Save(DrawMainPicture(), folder, kMainPictureName, previewFolder);
    for (ElectrodeStandard standard : {ElectrodeStandard::Iec, ElectrodeStandard::Aami}) {
        for (int leads : {12, 15, 18})
            ok = Save(DrawWilsonPicture(standard, leads), folder, WilsonPictureName(standard, leads), previewFolder) &&
                 ok;
        ok = Save(DrawFrankPicture(standard), folder, FrankPictureName(standard), previewFolder) && ok;
    }
    wxEntryCleanup();
    if (!ok) {
        std::fprintf(stderr, "a picture could not be written\n");
        return 1;
    }
    return 0;
}
