// The names of the chest guide lines in the lead-placement pictures stand
// clear of every ink line (the torso's outline, the electrodes' rings), near
// the line each names and apart from each other, in the pictures as drawn
// and in the pictures the program folder ships, in each interface
// language; each language's pictures say what they say in it.
//
// What went wrong before: "MAL" stood centred under the mid-axillary line,
// which runs along the side of the torso, and the outline crossed it; the
// Chinese interface showed the pictures with English instructions.
#include "tools/help_pictures/HelpPictures.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/CLeadHlpDlg.h"

#include <wx/log.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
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

// The shipped language files, each loaded.
class ShippedLanguages {
public:
    ShippedLanguages() : m_saved(g_languageDir)
    {
        g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
        std::vector<std::string> names;
        ListLanguageFiles(names);
        for (const std::string& name : names) {
            auto language = std::make_unique<CLanguage>();
            EXPECT_GT(language->Load(name), 0) << name;
            m_languages.push_back(std::move(language));
        }
        EXPECT_GE(m_languages.size(), 2u);
    }
    ~ShippedLanguages() { g_languageDir = m_saved; }
    const std::vector<std::unique_ptr<CLanguage>>& All() const { return m_languages; }

private:
    std::string m_saved;
    std::vector<std::unique_ptr<CLanguage>> m_languages;
};

// The shipped file of a picture in a language.
wxImage ShippedPicture(const std::string& name, const CLanguage& language)
{
    wxLogNull quiet;
    return wxImage(
        wxString::FromUTF8(std::string(SOURCE_ROOT_DIR) + "/resources/" + LeadHelpPictureNameIn(name, language)),
        wxBITMAP_TYPE_JPEG);
}

// Whether the point lies inside the mark's outline, clear of the outline
// itself: inside the box less the pen, and at the rounded ends within the
// end circle less the pen.
bool InsideMark(const ElectrodeMark& mark, double x, double y)
{
    constexpr double kPen = 2;
    const double r = mark.height / 2;
    if (x < mark.x + kPen || x > mark.x + mark.width - kPen || y < mark.y + kPen || y > mark.y + mark.height - kPen)
        return false;
    const double cy = mark.y + r;
    const double left = mark.x + r, right = mark.x + mark.width - r;
    const double cx = x < left ? left : x > right ? right : x;
    return std::hypot(x - cx, y - cy) <= r - kPen;
}

// The names drawn are all that differs between the picture and the same
// picture without them: every such pixel lies inside a mark, clear of its
// outline, and the marks stand apart.
void ExpectNamesInsideTheirMarks(const wxImage& with, const wxImage& without, const std::vector<ElectrodeMark>& marks,
                                 const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(with.GetSize(), without.GetSize());
    ASSERT_FALSE(marks.empty());
    int differ = 0, outside = 0;
    std::string first;
    for (int y = 0; y < with.GetHeight(); ++y)
        for (int x = 0; x < with.GetWidth(); ++x) {
            if (with.GetRed(x, y) == without.GetRed(x, y) && with.GetGreen(x, y) == without.GetGreen(x, y) &&
                with.GetBlue(x, y) == without.GetBlue(x, y))
                continue;
            ++differ;
            bool inside = false;
            const ElectrodeMark* nearest = nullptr;
            double distance = 1e9;
            for (const ElectrodeMark& mark : marks) {
                inside = inside || InsideMark(mark, x + 0.5, y + 0.5);
                const double d = std::hypot(x - (mark.x + mark.width / 2), y - (mark.y + mark.height / 2));
                if (d < distance) {
                    distance = d;
                    nearest = &mark;
                }
            }
            if (!inside && outside++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + " by the mark of " +
                        (nearest != nullptr ? nearest->name : std::string("none"));
        }
    EXPECT_GT(differ, static_cast<int>(marks.size()) * 10) << "the names are not drawn";
    EXPECT_EQ(outside, 0) << "name pixels outside every mark, the first at " << first;
    for (size_t i = 0; i < marks.size(); ++i)
        for (size_t j = i + 1; j < marks.size(); ++j) {
            // Outlines may touch (a pixel of the pen each).
            const auto box = [](const ElectrodeMark& m) {
                return wxRect(wxPoint(std::lround(m.x), std::lround(m.y)),
                              wxSize(std::lround(m.width), std::lround(m.height)))
                    .Deflate(1);
            };
            EXPECT_FALSE(box(marks[i]).Intersects(box(marks[j])))
                << marks[i].name << " and " << marks[j].name << " overlap";
        }
}

} // namespace

TEST(LeadPlacementPictures, GuideNamesStandClearOfTheOutlineNearTheirLines)
{
    ShippedLanguages languages;
    for (const auto& language : languages.All())
        for (const PictureCase& picture : kPictures) {
            const std::string what = language->Name() + " " + WilsonPictureName(picture.standard, picture.leads);
            SCOPED_TRACE(what);
            std::vector<GuideLabel> labels;
            const wxImage image = DrawWilsonPicture(picture.standard, picture.leads, *language, &labels);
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
                    EXPECT_FALSE(label.box.Intersects(labels[j].box))
                        << label.text << " " << BoxText(label.box) << " over " << labels[j].text << " "
                        << BoxText(labels[j].box);
            }
        }
}

// The pictures the program shows are the ones drawn now: the names stand
// clear in the shipped files too, each language's under its own name.
TEST(LeadPlacementPictures, TheShippedPicturesShowTheNamesClear)
{
    ShippedLanguages languages;
    for (const auto& language : languages.All())
        for (const PictureCase& picture : kPictures) {
            const std::string name = WilsonPictureName(picture.standard, picture.leads);
            SCOPED_TRACE(language->Name() + " " + name);
            std::vector<GuideLabel> labels;
            const wxImage drawn = DrawWilsonPicture(picture.standard, picture.leads, *language, &labels);
            const wxImage shipped = ShippedPicture(name, *language);
            ASSERT_TRUE(shipped.IsOk());
            ASSERT_EQ(shipped.GetSize(), drawn.GetSize());
            ExpectNamesClear(shipped, labels, name);
            for (const GuideLabel& label : labels)
                EXPECT_LE(MovedPixels(shipped, drawn, label.box), 3)
                    << label.text << ": the shipped picture is not the one drawn now";
        }
}

// Every picture of every language as the program folder ships it is the one
// its language's texts draw now (a text changed in the language file and
// not drawn again would show the old words), and the Chinese ones carry no
// English: only the electrodes' and standards' names stay in Latin letters.
TEST(LeadPlacementPictures, EachLanguageShipsPicturesInItsOwnWords)
{
    const std::set<std::string> shared = {
        "C1", "C2", "C3", "C4",  "C5",  "C6",  "C3R", "C4R", "C5R", "C7", "C8", "C9",  "V1",   "V2",     "V3",
        "V4", "V5", "V6", "V3R", "V4R", "V5R", "V7",  "V8",  "V9",  "R",  "L",  "F",   "N",    "RA",     "LA",
        "LL", "RL", "I",  "E",   "C",   "A",   "H",   "M",   "X",   "Y",  "Z",  "IEC", "AAMI", "Wilson", "Frank"};
    ShippedLanguages languages;
    for (const auto& language : languages.All()) {
        struct Drawn {
            std::string name;
            wxImage image;
            std::vector<std::string> texts;
        };
        std::vector<Drawn> pictures;
        for (ElectrodeStandard standard : {ElectrodeStandard::Iec, ElectrodeStandard::Aami}) {
            for (int leads : {12, 15, 18}) {
                Drawn drawn {WilsonPictureName(standard, leads), wxImage(), {}};
                drawn.image = DrawWilsonPicture(standard, leads, *language, nullptr, &drawn.texts);
                pictures.push_back(drawn);
            }
            Drawn drawn {FrankPictureName(standard), wxImage(), {}};
            drawn.image = DrawFrankPicture(standard, *language, &drawn.texts);
            pictures.push_back(drawn);
        }
        for (const Drawn& picture : pictures) {
            const std::string what = language->Name() + " " + picture.name;
            SCOPED_TRACE(what);
            const wxImage shipped = ShippedPicture(picture.name, *language);
            ASSERT_TRUE(shipped.IsOk()) << LeadHelpPictureNameIn(picture.name, *language) << " is not shipped";
            ASSERT_EQ(shipped.GetSize(), picture.image.GetSize());
            // Beyond what the JPEG's compression changes at the edges.
            int differ = 0;
            for (int y = 0; y < shipped.GetHeight(); ++y)
                for (int x = 0; x < shipped.GetWidth(); ++x)
                    differ += std::abs(Luminance(shipped, x, y) - Luminance(picture.image, x, y)) > 64;
            EXPECT_LE(differ, shipped.GetWidth() * shipped.GetHeight() / 1000)
                << "the shipped picture is not the one its language draws now";
            if (language->Name() != "Chinese")
                continue;
            EXPECT_GT(picture.texts.size(), 10u);
            for (const std::string& text : picture.texts) {
                std::string word;
                for (size_t i = 0; i <= text.size(); ++i) {
                    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
                    if (c < 0x80 && std::isalnum(c)) {
                        word += static_cast<char>(c);
                        continue;
                    }
                    const bool latin = !word.empty() && std::isalpha(static_cast<unsigned char>(word[0]));
                    EXPECT_TRUE(!latin || shared.count(word) > 0) << "\"" << word << "\" in \"" << text << "\"";
                    word.clear();
                }
            }
        }
    }
}

// In every picture of every language the names in the legend ran past
// their rings ("C3R" in a ring of 16 pixels): each electrode's name stands
// inside its mark, on the body and in the legend.
TEST(LeadPlacementPictures, EveryElectrodeNameStandsInsideItsMark)
{
    ShippedLanguages languages;
    for (const auto& language : languages.All())
        for (ElectrodeStandard standard : {ElectrodeStandard::Iec, ElectrodeStandard::Aami}) {
            for (int leads : {12, 15, 18}) {
                std::vector<ElectrodeMark> marks;
                const wxImage with = DrawWilsonPicture(standard, leads, *language, nullptr, nullptr, &marks);
                const wxImage without = DrawWilsonPicture(standard, leads, *language, nullptr, nullptr, nullptr, false);
                ExpectNamesInsideTheirMarks(with, without, marks,
                                            language->Name() + " " + WilsonPictureName(standard, leads));
            }
            std::vector<ElectrodeMark> marks;
            const wxImage with = DrawFrankPicture(standard, *language, nullptr, &marks);
            const wxImage without = DrawFrankPicture(standard, *language, nullptr, nullptr, false);
            ExpectNamesInsideTheirMarks(with, without, marks, language->Name() + " " + FrankPictureName(standard));
        }
}
