#include "tools/help_pictures/HelpPictures.h"

#include "workstation/core/CLanguage.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kWidth = 800;
constexpr double kMarkPen_px = 2;
constexpr int kHeight = 560;

struct Electrode {
    std::string name;
    double x;
    double y;
    wxColour colour;
    std::string where;
};

const wxColour kInk(40, 50, 60);
const wxColour kGuide(150, 170, 190);
const wxColour kSkin(250, 236, 222);
// Room between an electrode's name and its mark's outline, the outline
// included.
constexpr double kMarkPadding_px = 5;
// The smallest type of a name on the body.
constexpr double kLeastNameSize_pt = 6;

wxFont Font(double size, bool bold = false)
{
    wxFontInfo info(size);
    info.Family(wxFONTFAMILY_SWISS);
    if (bold)
        info.Bold();
    return wxFont(info);
}

// Text whose dark or light ink stays readable on the colour.
wxColour InkOn(const wxColour& fill)
{
    const int luminance = (fill.Red() * 299 + fill.Green() * 587 + fill.Blue() * 114) / 1000;
    return luminance > 140 ? kInk : *wxWHITE;
}

class Picture {
public:
    Picture(int width, int height) : m_image(width, height)
    {
        m_image.SetRGB(wxRect(0, 0, width, height), 255, 255, 255);
        Begin();
    }

    wxGraphicsContext& gc() { return *m_gc; }

    // What is drawn so far; drawing goes on afterwards.
    const wxImage& Drawn()
    {
        m_gc.reset(); // flushes the drawing into the image
        Begin();
        return m_image;
    }

    wxImage Take()
    {
        m_gc.reset();
        return m_image;
    }

    void Text(const wxString& text, double x, double y, const wxFont& font, const wxColour& colour)
    {
        m_gc->SetFont(font, colour);
        m_gc->DrawText(text, x, y);
        m_texts.push_back(text.utf8_string());
    }

    wxSize Extent(const wxString& text, const wxFont& font)
    {
        m_gc->SetFont(font, *wxBLACK);
        double w = 0;
        double h = 0;
        m_gc->GetTextExtent(text, &w, &h);
        return wxSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
    }

    void CentredText(const wxString& text, double cx, double cy, const wxFont& font, const wxColour& colour)
    {
        m_gc->SetFont(font, colour);
        double w = 0;
        double h = 0;
        m_gc->GetTextExtent(text, &w, &h);
        m_gc->DrawText(text, cx - w / 2, cy - h / 2);
        m_texts.push_back(text.utf8_string());
    }

    // Every text drawn, in order.
    const std::vector<std::string>& Texts() const { return m_texts; }

    void Dashed(double x1, double y1, double x2, double y2)
    {
        wxPen pen(kGuide, 1, wxPENSTYLE_SHORT_DASH);
        m_gc->SetPen(pen);
        m_gc->StrokeLine(x1, y1, x2, y2);
    }

    // How an electrode's mark holds its name: on the body (`grow`) a ring,
    // larger for a long name, its name's type made smaller until it fits,
    // since neighbouring rings lie close side by side; in the legend, whose
    // rows lie close, a capsule of the ring's height as wide as the name.
    struct MarkLayout {
        wxFont font;
        double radius = 0;
        double width = 0;
    };
    MarkLayout LayOutMark(const std::string& name, double radius, bool grow)
    {
        const wxString text = wxString::FromUTF8(name);
        double size = name.size() > 2 ? 7 : 8;
        MarkLayout layout {Font(size, true), radius, 2 * radius};
        if (grow && name.size() > 2)
            layout.radius += 3;
        const auto needed = [&] { return Extent(text, layout.font).x + 2 * kMarkPadding_px; };
        if (grow) {
            layout.width = 2 * layout.radius;
            while (needed() > layout.width && size > kLeastNameSize_pt) {
                size -= 0.5;
                layout.font = Font(size, true);
            }
        }
        layout.width = std::max(2 * layout.radius, needed());
        return layout;
    }
    double MarkWidth(const std::string& name, double radius, bool grow = true)
    {
        return LayOutMark(name, radius, grow).width;
    }

    void Dot(const Electrode& e, double radius = 11, bool grow = true)
    {
        const MarkLayout layout = LayOutMark(e.name, radius, grow);
        m_gc->SetPen(wxPen(kInk, kMarkPen_px));
        m_gc->SetBrush(wxBrush(e.colour));
        const ElectrodeMark mark {e.name, e.x - layout.width / 2, e.y - layout.radius, layout.width, 2 * layout.radius};
        if (layout.width > mark.height)
            m_gc->DrawRoundedRectangle(mark.x, mark.y, mark.width, mark.height, layout.radius);
        else
            m_gc->DrawEllipse(mark.x, mark.y, mark.width, mark.height);
        if (m_withNames)
            CentredText(e.name, e.x, e.y, layout.font, InkOn(e.colour));
        m_marks.push_back(mark);
    }

    // Every electrode's mark, in order.
    const std::vector<ElectrodeMark>& Marks() const { return m_marks; }
    void LeaveOutNames() { m_withNames = false; }

private:
    void Begin()
    {
        m_gc.reset(wxGraphicsContext::Create(m_image));
        m_gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    }

    wxImage m_image;
    std::unique_ptr<wxGraphicsContext> m_gc;
    std::vector<std::string> m_texts;
    std::vector<ElectrodeMark> m_marks;
    bool m_withNames = true;
};

// The front of a torso with arms and legs, centred on x = 235; sternum and
// the intercostal spaces as guides.
void DrawFrontTorso(Picture& p)
{
    wxGraphicsContext& gc = p.gc();
    wxGraphicsPath body = gc.CreatePath();
    body.MoveToPoint(210, 30);
    body.AddLineToPoint(210, 75);
    body.AddCurveToPoint(170, 85, 110, 88, 95, 105);
    body.AddLineToPoint(60, 330); // right arm, outer edge
    body.AddLineToPoint(85, 335);
    body.AddLineToPoint(112, 190); // right armpit
    body.AddCurveToPoint(118, 300, 125, 420, 128, 480);
    body.AddLineToPoint(140, 550); // right leg
    body.AddLineToPoint(220, 550);
    body.AddLineToPoint(235, 500);
    body.AddLineToPoint(250, 550);
    body.AddLineToPoint(330, 550); // left leg
    body.AddLineToPoint(342, 480);
    body.AddCurveToPoint(345, 420, 352, 300, 358, 190);
    body.AddLineToPoint(385, 335); // left arm
    body.AddLineToPoint(410, 330);
    body.AddLineToPoint(375, 105);
    body.AddCurveToPoint(360, 88, 300, 85, 260, 75);
    body.AddLineToPoint(260, 30);
    body.CloseSubpath();
    gc.SetPen(wxPen(kInk, 2));
    gc.SetBrush(wxBrush(kSkin));
    gc.DrawPath(body);
    // Head.
    gc.DrawEllipse(200, 0, 70, 40);

    // Clavicles, sternum and ribs.
    gc.SetPen(wxPen(kGuide, 2));
    gc.StrokeLine(150, 110, 228, 122);
    gc.StrokeLine(242, 122, 320, 110);
    gc.StrokeLine(235, 125, 235, 300);
    gc.SetPen(wxPen(wxColour(205, 195, 185), 1));
    for (int space = 1; space <= 6; ++space) {
        const double y = 130 + space * 32;
        wxGraphicsPath rib = gc.CreatePath();
        rib.MoveToPoint(228, y - 8);
        rib.AddCurveToPoint(190, y - 4, 150, y + 6, 122, y + 26);
        rib.MoveToPoint(242, y - 8);
        rib.AddCurveToPoint(280, y - 4, 320, y + 6, 348, y + 26);
        gc.StrokePath(rib);
    }
}

// A text of the picture from the language, "%s" replaced by `values` in turn.
wxString Said(const CLanguage& language, const char* key, std::initializer_list<std::string> values = {})
{
    return wxString::FromUTF8(language.GetString(key, values));
}

struct Guide {
    double x;
    const char* key; // its name in the language
};

const Guide kLeftGuides[] = {{305, "IDS_LEADPIC_MCL"}, {335, "IDS_LEADPIC_AAL"}, {357, "IDS_LEADPIC_MAL"}};
const Guide kRightGuides[] = {{165, "IDS_LEADPIC_MCL"}, {135, "IDS_LEADPIC_AAL"}, {113, "IDS_LEADPIC_MAL"}};
constexpr double kGuideTop = 150;
constexpr double kGuideFoot = 330;
// The rows of the names below the lines: alternate rows keep the names of
// neighbouring lines apart; a third row below them takes a name too wide
// to stand between its neighbour and the outline (the Chinese names).
constexpr int kLabelRows[3] = {340, 352, 364};
// How far a name moves away from its line to stand clear of the outline.
constexpr int kMostShift_px = 24;

// Vertical guides: midclavicular, anterior and mid-axillary lines.
void DrawChestGuideLines(Picture& p, bool rightSide)
{
    for (const Guide& guide : kLeftGuides)
        p.Dashed(guide.x, kGuideTop, guide.x, kGuideFoot);
    if (rightSide)
        for (const Guide& guide : kRightGuides)
            p.Dashed(guide.x, kGuideTop, guide.x, kGuideFoot);
}

bool HasInk(const wxImage& image, const wxRect& box)
{
    const wxRect inside = box.Intersect(wxRect(image.GetSize()));
    if (inside != box)
        return true; // off the picture counts as taken
    for (int y = inside.y; y <= inside.GetBottom(); ++y)
        for (int x = inside.x; x <= inside.GetRight(); ++x)
            if (IsInkDark(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)))
                return true;
    return false;
}

// The guides' names under their lines. The mid-axillary line runs along
// the side of the torso, whose outline crossed its name ("MAL"): a name
// moves along its row, and then to the other rows, until it stands clear of
// every ink line drawn before it and of the other names.
void DrawChestGuideNames(Picture& p, bool rightSide, const CLanguage& language, std::vector<GuideLabel>* labels)
{
    const wxFont small = Font(7);
    const wxImage& drawn = p.Drawn();
    std::vector<GuideLabel> placed;
    const auto place = [&](const Guide& guide, int row, int outward) {
        const wxString name = Said(language, guide.key);
        const wxSize extent = p.Extent(name, small);
        const int centred = static_cast<int>(std::lround(guide.x - extent.x / 2.0));
        for (int r = 0; r < 3; ++r) {
            const int y = kLabelRows[r < 2 ? (row + r) % 2 : 2] - extent.y / 2;
            for (int shift = 0; shift <= kMostShift_px; ++shift) {
                for (const int side : {outward, -outward}) {
                    const wxRect box(centred + side * shift, y, extent.x, extent.y);
                    const wxRect clearance = wxRect(box).Inflate(2);
                    bool free = !HasInk(drawn, clearance);
                    for (const GuideLabel& other : placed)
                        free = free && !clearance.Intersects(other.box);
                    if (free) {
                        placed.push_back({name.utf8_string(), static_cast<int>(guide.x), box});
                        return;
                    }
                    if (shift == 0)
                        break;
                }
            }
        }
        // No clear place: under its line, as before.
        placed.push_back({name.utf8_string(), static_cast<int>(guide.x),
                          wxRect(centred, kLabelRows[row] - extent.y / 2, extent.x, extent.y)});
    };
    for (size_t i = 0; i < 3; ++i)
        place(kLeftGuides[i], static_cast<int>(i % 2), 1);
    if (rightSide)
        for (size_t i = 0; i < 3; ++i)
            place(kRightGuides[i], static_cast<int>(i % 2), -1);
    for (const GuideLabel& label : placed)
        p.Text(wxString::FromUTF8(label.text), label.box.x, label.box.y, small, kGuide);
    if (labels != nullptr)
        *labels = std::move(placed);
}

void DrawLegend(Picture& p, const wxString& title, const wxString& subtitle, const std::vector<Electrode>& all,
                double top = 20)
{
    p.Text(title, 470, top, Font(14, true), kInk);
    p.Text(subtitle, 470, top + 26, Font(9), kGuide.ChangeLightness(70));
    constexpr double kLeft = 476;
    constexpr double kRadius = 8;
    // The texts start past the widest mark, so every name has its mark's room.
    double widest = 2 * kRadius;
    for (const auto& e : all)
        widest = std::max(widest, p.MarkWidth(e.name, kRadius, false));
    double y = top + 60;
    const double spacing = all.size() > 12 ? 20 : 22;
    for (const auto& e : all) {
        Electrode dot = e;
        dot.x = kLeft + widest / 2;
        dot.y = y + 8;
        p.Dot(dot, kRadius, false);
        p.Text(wxString::FromUTF8(e.where), kLeft + widest + 10, y, Font(8.5), kInk);
        y += spacing;
    }
}

// The chest and limb electrodes of one standard.
struct Names {
    std::string chest[6];
    wxColour chestColour[6];
    std::string right[3];
    std::string back[3];
    std::string limb[4]; // right arm, left arm, left leg, right leg
    wxColour limbColour[4];
    const char* standard;
};

Names NamesOf(ElectrodeStandard standard)
{
    if (standard == ElectrodeStandard::Iec) {
        return {{"C1", "C2", "C3", "C4", "C5", "C6"},
                {{220, 40, 40}, {240, 210, 40}, {40, 160, 70}, {140, 90, 50}, {30, 30, 30}, {140, 70, 170}},
                {"C3R", "C4R", "C5R"},
                {"C7", "C8", "C9"},
                {"R", "L", "F", "N"},
                {{220, 40, 40}, {240, 210, 40}, {40, 160, 70}, {30, 30, 30}},
                "IEC"};
    }
    return {{"V1", "V2", "V3", "V4", "V5", "V6"},
            {{220, 40, 40}, {240, 210, 40}, {40, 160, 70}, {50, 100, 210}, {240, 140, 30}, {140, 70, 170}},
            {"V3R", "V4R", "V5R"},
            {"V7", "V8", "V9"},
            {"RA", "LA", "LL", "RL"},
            {{255, 255, 255}, {30, 30, 30}, {220, 40, 40}, {40, 160, 70}},
            "AAMI"};
}

std::string Where(const CLanguage& language, const char* key, std::initializer_list<std::string> names)
{
    return language.GetString(key, names);
}

std::vector<Electrode> LimbElectrodes(const Names& n, const CLanguage& l)
{
    return {
        {n.limb[0], 72, 318, n.limbColour[0], Where(l, "IDS_LEADPIC_RA", {n.limb[0]})},
        {n.limb[1], 398, 318, n.limbColour[1], Where(l, "IDS_LEADPIC_LA", {n.limb[1]})},
        {n.limb[2], 300, 530, n.limbColour[2], Where(l, "IDS_LEADPIC_LL", {n.limb[2]})},
        {n.limb[3], 170, 530, n.limbColour[3], Where(l, "IDS_LEADPIC_RL", {n.limb[3]})},
    };
}

std::vector<Electrode> ChestElectrodes(const Names& n, const CLanguage& l)
{
    const wxColour* c = n.chestColour;
    return {
        {n.chest[0], 220, 226, c[0], Where(l, "IDS_LEADPIC_CHEST1", {n.chest[0]})},
        {n.chest[1], 250, 226, c[1], Where(l, "IDS_LEADPIC_CHEST2", {n.chest[1]})},
        {n.chest[2], 277, 243, c[2], Where(l, "IDS_LEADPIC_CHEST3", {n.chest[2], n.chest[1], n.chest[3]})},
        {n.chest[3], 305, 260, c[3], Where(l, "IDS_LEADPIC_CHEST4", {n.chest[3]})},
        {n.chest[4], 335, 260, c[4], Where(l, "IDS_LEADPIC_CHEST5", {n.chest[4], n.chest[3]})},
        {n.chest[5], 357, 260, c[5], Where(l, "IDS_LEADPIC_CHEST6", {n.chest[5], n.chest[3]})},
    };
}

std::vector<Electrode> RightChestElectrodes(const Names& n, const CLanguage& l)
{
    const wxColour extra(235, 235, 235);
    return {
        {n.right[0], 193, 243, extra, Where(l, "IDS_LEADPIC_RIGHT1", {n.right[0], n.chest[2]})},
        {n.right[1], 165, 260, extra, Where(l, "IDS_LEADPIC_RIGHT2", {n.right[1]})},
        {n.right[2], 135, 260, extra, Where(l, "IDS_LEADPIC_RIGHT3", {n.right[2]})},
    };
}

// A small view of the back with the posterior electrodes at the level of
// the sixth chest electrode; the patient's left is on the viewer's left.
void DrawBackInset(Picture& p, const Names& n, const CLanguage& l, std::vector<Electrode>& legend)
{
    wxGraphicsContext& gc = p.gc();
    const double ox = 575;
    const double oy = 415;
    gc.SetPen(wxPen(kInk, 2));
    gc.SetBrush(wxBrush(kSkin));
    wxGraphicsPath back = gc.CreatePath();
    back.MoveToPoint(ox + 20, oy + 10);
    back.AddLineToPoint(ox + 180, oy + 10);
    back.AddLineToPoint(ox + 172, oy + 135);
    back.AddLineToPoint(ox + 28, oy + 135);
    back.CloseSubpath();
    gc.DrawPath(back);
    p.Dashed(ox + 100, oy + 12, ox + 100, oy + 133);
    p.CentredText(Said(l, "IDS_LEADPIC_BACKVIEW"), ox + 100, oy - 6, Font(7.5), kInk);
    const wxColour extra(235, 235, 235);
    const Electrode posterior[] = {
        {n.back[0], ox + 34, oy + 65, extra, Where(l, "IDS_LEADPIC_BACK1", {n.back[0], n.chest[5]})},
        {n.back[1], ox + 62, oy + 65, extra, Where(l, "IDS_LEADPIC_BACK2", {n.back[1]})},
        {n.back[2], ox + 90, oy + 65, extra, Where(l, "IDS_LEADPIC_BACK3", {n.back[2]})},
    };
    for (const auto& e : posterior) {
        p.Dot(e, 10);
        legend.push_back(e);
    }
}

} // namespace

bool IsInkDark(unsigned char red, unsigned char green, unsigned char blue)
{
    return (red * 299 + green * 587 + blue * 114) / 1000 < 110;
}

std::string WilsonPictureName(ElectrodeStandard standard, int leads)
{
    return std::string("wilson_help_") + std::to_string(leads) + (standard == ElectrodeStandard::Aami ? "_A" : "") +
           ".jpg";
}

std::string FrankPictureName(ElectrodeStandard standard)
{
    return std::string("frank_help") + (standard == ElectrodeStandard::Aami ? "_A" : "") + ".jpg";
}

wxImage DrawWilsonPicture(ElectrodeStandard standard, int leads, const CLanguage& language,
                          std::vector<GuideLabel>* labels, std::vector<std::string>* texts,
                          std::vector<ElectrodeMark>* marks, bool withNames)
{
    const Names n = NamesOf(standard);
    Picture p(kWidth, kHeight);
    if (!withNames)
        p.LeaveOutNames();
    DrawFrontTorso(p);
    DrawChestGuideLines(p, leads >= 15);
    std::vector<Electrode> legend = ChestElectrodes(n, language);
    if (leads >= 15) {
        for (const auto& e : RightChestElectrodes(n, language))
            legend.push_back(e);
    }
    std::vector<Electrode> back;
    if (leads >= 18)
        DrawBackInset(p, n, language, back);
    for (const auto& e : legend)
        p.Dot(e);
    for (const auto& e : LimbElectrodes(n, language)) {
        p.Dot(e);
        legend.push_back(e);
    }
    for (const auto& e : back)
        legend.push_back(e);
    // The names last, placed clear of all drawn before them.
    DrawChestGuideNames(p, leads >= 15, language, labels);
    DrawLegend(p, Said(language, "IDS_LEADPIC_TITLE", {std::to_string(leads)}),
               Said(language, "IDS_LEADPIC_WILSON", {n.standard}), legend, leads >= 18 ? 4 : 20);
    if (texts != nullptr)
        *texts = p.Texts();
    if (marks != nullptr)
        *marks = p.Marks();
    return p.Take();
}

wxImage DrawFrankPicture(ElectrodeStandard standard, const CLanguage& l, std::vector<std::string>* texts,
                         std::vector<ElectrodeMark>* marks, bool withNames)
{
    const Names n = NamesOf(standard);
    Picture p(kWidth, kHeight);
    if (!withNames)
        p.LeaveOutNames();
    DrawFrontTorso(p);
    const wxColour frank(70, 130, 200);
    const wxColour ground = n.limbColour[3];
    std::vector<Electrode> front = {
        {"I", 113, 260, frank, Where(l, "IDS_LEADPIC_FRANK_I", {"I"})},
        {"E", 235, 260, frank, Where(l, "IDS_LEADPIC_FRANK_E", {"E"})},
        {"C", 300, 260, frank, Where(l, "IDS_LEADPIC_FRANK_C", {"C", "E", "A"})},
        {"A", 357, 260, frank, Where(l, "IDS_LEADPIC_FRANK_A", {"A"})},
        {"H", 235, 62, frank, Where(l, "IDS_LEADPIC_FRANK_H", {"H"})},
        {"F", 300, 530, frank, Where(l, "IDS_LEADPIC_LL", {"F"})},
        {n.limb[3], 170, 530, ground, Where(l, "IDS_LEADPIC_RL", {n.limb[3]})},
    };
    p.Dashed(100, 260, 370, 260);
    for (const auto& e : front)
        p.Dot(e);

    // A cross-section of the chest at the electrode level, seen from above,
    // with M on the back.
    wxGraphicsContext& gc = p.gc();
    const double cx = 640;
    const double cy = 440;
    gc.SetPen(wxPen(kInk, 2));
    gc.SetBrush(wxBrush(kSkin));
    gc.DrawEllipse(cx - 100, cy - 60, 200, 120);
    p.CentredText(Said(l, "IDS_LEADPIC_SECTION"), cx, cy - 82, Font(7.5), kInk);
    p.CentredText(Said(l, "IDS_LEADPIC_FRONT"), cx, cy - 36, Font(7), kGuide);
    p.CentredText(Said(l, "IDS_LEADPIC_BACK"), cx, cy + 36, Font(7), kGuide);
    const double a45 = std::cos(M_PI / 4);
    const Electrode ring[] = {
        {"E", cx, cy - 60, frank, ""},  {"C", cx + 100 * a45, cy - 60 * a45, frank, ""},
        {"A", cx + 100, cy, frank, ""}, {"M", cx, cy + 60, frank, Where(l, "IDS_LEADPIC_FRANK_M", {"M"})},
        {"I", cx - 100, cy, frank, ""},
    };
    for (const auto& e : ring)
        p.Dot(e, 10);
    front.push_back(ring[3]);
    DrawLegend(p, Said(l, "IDS_LEADPIC_FRANK"), Said(l, "IDS_LEADPIC_FRANKSUB", {n.standard}), front, 20);
    if (texts != nullptr)
        *texts = p.Texts();
    if (marks != nullptr)
        *marks = p.Marks();
    return p.Take();
}

wxImage DrawMainPicture()
{
    Picture p(kWidth, 600);
    wxGraphicsContext& gc = p.gc();
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 0, 600, wxColour(32, 74, 125), wxColour(88, 140, 195)));
    gc.DrawRectangle(0, 0, kWidth, 600);
    // A strip of ECG paper with a rhythm on it.
    const double left = 60;
    const double top = 250;
    const double width = 680;
    const double height = 200;
    gc.SetBrush(wxBrush(wxColour(255, 250, 248)));
    gc.DrawRoundedRectangle(left, top, width, height, 6);
    gc.SetPen(wxPen(wxColour(255, 224, 223), 1));
    for (double x = left; x <= left + width; x += 8)
        gc.StrokeLine(x, top, x, top + height);
    for (double y = top; y <= top + height; y += 8)
        gc.StrokeLine(left, y, left + width, y);
    gc.SetPen(wxPen(wxColour(240, 143, 143), 1));
    for (double x = left; x <= left + width; x += 40)
        gc.StrokeLine(x, top, x, top + height);
    for (double y = top; y <= top + height; y += 40)
        gc.StrokeLine(left, y, left + width, y);
    wxGraphicsPath trace = gc.CreatePath();
    const double base = top + 130;
    trace.MoveToPoint(left, base);
    for (double beat = left; beat < left + width - 10; beat += 170) {
        trace.AddLineToPoint(beat + 30, base);
        trace.AddQuadCurveToPoint(beat + 40, base - 14, beat + 50, base);
        trace.AddLineToPoint(beat + 62, base);
        trace.AddLineToPoint(beat + 66, base + 10);
        trace.AddLineToPoint(beat + 73, base - 105);
        trace.AddLineToPoint(beat + 80, base + 22);
        trace.AddLineToPoint(beat + 85, base);
        trace.AddLineToPoint(beat + 105, base);
        trace.AddQuadCurveToPoint(beat + 122, base - 30, beat + 139, base);
        trace.AddLineToPoint(std::min(beat + 170, left + width), base);
    }
    gc.SetPen(wxPen(wxColour(30, 30, 30), 2));
    gc.StrokePath(trace);

    p.Text("Corvella", 60, 90, Font(44, true), *wxWHITE);
    // The start view writes its lines in the interface's language at y 170
    // and 500 from x 64 (CEcgView::DrawPictureTexts).
    return p.Take();
}
