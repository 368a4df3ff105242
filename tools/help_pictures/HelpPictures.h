#pragma once

// The pictures the workstation shows, drawn: the start view's picture and
// the eight lead-placement pictures (12, 15 and 18 Wilson leads and the
// Frank leads, each with the electrode names and colours of the IEC and of
// the AAMI standard). Drawing needs the window library started.

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <string>
#include <vector>

enum class ElectrodeStandard { Iec, Aami };

// The name of a chest guide line as a picture draws it.
struct GuideLabel {
    std::string text;
    int guideX = 0; // the line it names
    wxRect box;     // where its text lies
};

// Results: the picture; `labels` (may be null) gets where the chest
// guides' names went.
wxImage DrawWilsonPicture(ElectrodeStandard standard, int leads, std::vector<GuideLabel>* labels = nullptr);
wxImage DrawFrankPicture(ElectrodeStandard standard);
wxImage DrawMainPicture();

// Results: the file names the program folder holds them under.
std::string WilsonPictureName(ElectrodeStandard standard, int leads);
std::string FrankPictureName(ElectrodeStandard standard);
inline constexpr const char* kMainPictureName = "MainPic.jpg";

// Results: true when a pixel is as dark as the outlines and rings drawn in
// ink; the guide names and lines are far lighter.
bool IsInkDark(unsigned char red, unsigned char green, unsigned char blue);
