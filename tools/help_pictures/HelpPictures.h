#pragma once

// The pictures the workstation shows, drawn: the start view's picture and
// the eight lead-placement pictures (12, 15 and 18 Wilson leads and the
// Frank leads, each with the electrode names and colours of the IEC and of
// the AAMI standard) in each interface language. Drawing needs the window
// library started.

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <string>
#include <vector>

class CLanguage;

enum class ElectrodeStandard { Iec, Aami };

// The name of a chest guide line as a picture draws it.
struct GuideLabel {
    std::string text;
    int guideX = 0; // the line it names
    wxRect box;     // where its text lies
};

// The mark of an electrode: a ring, or a capsule of the ring's height where
// the name is wider than a ring holds; its name stands inside it.
struct ElectrodeMark {
    std::string name;
    double x = 0, y = 0, width = 0, height = 0; // the outline's box; its corners round at height / 2
};

// The texts of the pictures (title, legend, guide and view names) come from
// the language's IDS_LEADPIC_ keys: each interface language has pictures of
// its own. Results: the picture; `labels` (may be null) gets where the chest
// guides' names went, `texts` (may be null) every text drawn, `marks` (may
// be null) every electrode's mark. Without `withNames` the electrodes' names
// are left out of their marks (to see what they cover).
wxImage DrawWilsonPicture(ElectrodeStandard standard, int leads, const CLanguage& language,
                          std::vector<GuideLabel>* labels = nullptr, std::vector<std::string>* texts = nullptr,
                          std::vector<ElectrodeMark>* marks = nullptr, bool withNames = true);
wxImage DrawFrankPicture(ElectrodeStandard standard, const CLanguage& language,
                         std::vector<std::string>* texts = nullptr, std::vector<ElectrodeMark>* marks = nullptr,
                         bool withNames = true);
wxImage DrawMainPicture();

// Results: the file names the program folder holds them under.
std::string WilsonPictureName(ElectrodeStandard standard, int leads);
std::string FrankPictureName(ElectrodeStandard standard);
inline constexpr const char* kMainPictureName = "MainPic.jpg";

// Results: true when a pixel is as dark as the outlines and rings drawn in
// ink; the guide names and lines are far lighter.
bool IsInkDark(unsigned char red, unsigned char green, unsigned char blue);
