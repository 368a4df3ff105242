// The names of the chest guide lines in the lead-placement pictures stand
// clear of every ink line (the torso's outline, the electrodes' rings), near
// the line each names and apart from each other, in the pictures as drawn
// and in the pictures the program folder ships.
//
// What went wrong before: "MAL" stood centred under the mid-axillary line,
// which runs along the side of the torso, and the outline crossed it.
#include "tools/help_pictures/HelpPictures.h"

#include <wx/log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct PictureCase {
    ElectrodeStandard standard;
    int leads;
    size_t names; // the left side's three guides; with the right chest leads, its three too
};

const PictureCase kPictures[] = {
    {ElectrodeStandard::Iec, 12, 3},  {ElectrodeStandard::Iec, 15, 6},  {ElectrodeStandard::Iec, 18, 6},
    {ElectrodeStandard::Aami, 12, 3}, {ElectrodeStandard::Aami, 15, 6}, {ElectrodeStandard::Aami, 18, 6},
};

std::string BoxText(const wxRect& box)
{
    return std::to_string(box.width) + "x" + std::to_string(box.height) + " at " + std::to_string(box.x) + "," +
           std::to_string(box.y);
}

int Luminance(const wxImage& image, int x, int y)
{
    return (image.GetRed(x, y) * 299 + image.GetGreen(x, y) * 587 + image.GetBlue(x, y) * 114) / 1000;
}

// Pixels of ink darkness in the box.
int InkPixels(const wxImage& image, const wxRect& box)
{
    int count = 0;
    for (int y = box.y; y <= box.GetBottom(); ++y)
        for (int x = box.x; x <= box.GetRight(); ++x)
            count += IsInkDark(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    return count;
}

// Pixels of the names' grey: darker than the skin, the paper and the ribs
// (luminance 197 and above), lighter than ink.
int NamePixels(const wxImage& image, const wxRect& box)
{
    int count = 0;
    for (int y = box.y; y <= box.GetBottom(); ++y)
        for (int x = box.x; x <= box.GetRight(); ++x)
            count += Luminance(image, x, y) < 190 &&
                     !IsInkDark(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    return count;
}

// Pixels around the box whose grey differs much between the pictures:
// text standing elsewhere.
int MovedPixels(const wxImage& a, const wxImage& b, const wxRect& box)
{
    const wxRect around = wxRect(box).Inflate(6).Intersect(wxRect(a.GetSize()));
    int count = 0;
    for (int y = around.y; y <= around.GetBottom(); ++y)
        for (int x = around.x; x <= around.GetRight(); ++x)
            count += std::abs(Luminance(a, x, y) - Luminance(b, x, y)) > 50;
    return count;
}

// Each name in `image` at its box: whole on the picture, not crossed by ink,
// its text there.
void ExpectNamesClear(const wxImage& image, const std::vector<GuideLabel>& labels, const std::string& what)
{
    for (const GuideLabel& label : labels) {
        SCOPED_TRACE(what + " " + label.text + " " + BoxText(label.box));
        ASSERT_TRUE(wxRect(image.GetSize()).Contains(label.box));
        EXPECT_EQ(InkPixels(image, label.box), 0) << "an ink line crosses the name";
        EXPECT_GT(NamePixels(image, label.box), 5) << "the name is not drawn there";
    }
}

} // namespace

TEST(LeadPlacementPictures, GuideNamesStandClearOfTheOutlineNearTheirLines)
{
    for (const PictureCase& picture : kPictures) {
        const std::string what = WilsonPictureName(picture.standard, picture.leads);
        SCOPED_TRACE(what);
        std::vector<GuideLabel> labels;
        const wxImage image = DrawWilsonPicture(picture.standard, picture.leads, &labels);
        ASSERT_TRUE(image.IsOk());
        ASSERT_EQ(labels.size(), picture.names);
        ExpectNamesClear(image, labels, what);
        for (size_t i = 0; i < labels.size(); ++i) {
            const GuideLabel& label = labels[i];
            // Under the line's foot (y 330), and beside it by no more than
            // its own width.
            EXPECT_GT(label.box.y, 330) << label.text;
            EXPECT_LE(label.box.x - label.box.width, label.guideX) << label.text;
            EXPECT_GE(label.box.GetRight() + label.box.width, label.guideX) << label.text;
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(label.box.Intersects(labels[j].box)) << label.text << " " << BoxText(label.box) << " over "
                                                                  << labels[j].text << " " << BoxText(labels[j].box);
        }
    }
}

// The pictures the program shows are the ones drawn now: the names stand
// clear in the shipped files too.
TEST(LeadPlacementPictures, TheShippedPicturesShowTheNamesClear)
{
    wxLogNull quiet;
    for (const PictureCase& picture : kPictures) {
        const std::string name = WilsonPictureName(picture.standard, picture.leads);
        SCOPED_TRACE(name);
        std::vector<GuideLabel> labels;
        const wxImage drawn = DrawWilsonPicture(picture.standard, picture.leads, &labels);
        const wxImage shipped(wxString::FromUTF8(std::string(SOURCE_ROOT_DIR) + "/resources/" + name),
                              wxBITMAP_TYPE_JPEG);
        ASSERT_TRUE(shipped.IsOk());
        ASSERT_EQ(shipped.GetSize(), drawn.GetSize());
        ExpectNamesClear(shipped, labels, name);
        for (const GuideLabel& label : labels)
            EXPECT_LE(MovedPixels(shipped, drawn, label.box), 3)
                << label.text << ": the shipped picture is not the one drawn now";
    }
}
