// Draws the pictures the workstation shows and writes them into a folder:
// the start view's MainPic.jpg and the eight lead-placement pictures
// (HelpPictures.h) of each language of the folder's Language/, under the
// names the program looks for in that language.
//
// Usage: draw_help_pictures <folder> [<folder for PNG previews>]
#include "tools/help_pictures/HelpPictures.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/CLeadHlpDlg.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <string>
#include <vector>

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
    g_languageDir = folder + "/Language";
    std::vector<std::string> languages;
    ListLanguageFiles(languages);
    if (languages.empty()) {
        std::fprintf(stderr, "no language files in %s\n", g_languageDir.c_str());
        ok = false;
    }
    for (const std::string& name : languages) {
        CLanguage language;
        if (language.Load(name) <= 0) {
            std::fprintf(stderr, "the language file %s cannot be read\n", name.c_str());
            ok = false;
            continue;
        }
        for (ElectrodeStandard standard : {ElectrodeStandard::Iec, ElectrodeStandard::Aami}) {
            for (int leads : {12, 15, 18})
                ok = Save(DrawWilsonPicture(standard, leads, language), folder,
                          LeadHelpPictureNameIn(WilsonPictureName(standard, leads), language), previewFolder) &&
                     ok;
            ok = Save(DrawFrankPicture(standard, language), folder,
                      LeadHelpPictureNameIn(FrankPictureName(standard), language), previewFolder) &&
                 ok;
        }
    }
    wxEntryCleanup();
    if (!ok) {
        std::fprintf(stderr, "a picture could not be written\n");
        return 1;
    }
    return 0;
}
