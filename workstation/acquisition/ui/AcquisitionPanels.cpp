/*
 * Keeps the state of four status panels and turns it into pictures. Setters store a value and
 * request a repaint; the drawing itself happens later, when wxWidgets sends the paint event, so
 * several changes may end up in one paint. Each paint handler first draws the common frame, then
 * lays out its contents from the current window size, so nothing has to be recalculated on a
 * resize. The conversions to glyphs, bar heights, colours and alarm texts come from functions
 * declared elsewhere, and the results are drawn here.
 */
#include "workstation/acquisition/ui/AcquisitionPanels.h"

#include "workstation/core/CLanguage.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

namespace {

const wxColour kText(96, 230, 230);
const wxColour kGrid(75, 75, 75);

// Picks the font height from the width of display 0, not of the panel: 1024 gives 12, 1280 gives
// 13, and 1366 or more gives 15.
int BandFontHeight()
{
    const int width = wxDisplay(0u).GetGeometry().GetWidth();
    return width <= 1024 ? 12 : width < 1366 ? 13 : 15;
}

wxFont PanelFont(int height, bool bold)
{
    // Width 0 leaves the character width to the font, so only the pixel height is fixed.
    wxFont font(wxFontInfo(wxSize(0, height)).Family(wxFONTFAMILY_SWISS));
    if (bold)
        font.SetWeight(wxFONTWEIGHT_BOLD);
    return font;
}

// Takes 0xRRGGBB; the top eight bits are ignored.
wxColour ColourOf(uint32_t rgb)
{
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Glyphs 0 .. 9 and 10 (colon) as the clock shows them.
wxString GlyphText(const int* glyphs, int count)
{
    wxString out;
    // The glyphs 0, 9, 10, 0, 5, 10, 3, 0 come out as 09:05:30.
    for (int i = 0; i < count; ++i)
        out += glyphs[i] == 10 ? wxString(":") : wxString::Format("%d", glyphs[i]);
    return out;
}

void DrawLine(wxDC& dc, const wxRect& rect, const std::string& text, int flags = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL)
{
    dc.DrawLabel(wxString::FromUTF8(text), rect, flags);
}

} // namespace

// The frame takes three pixels on each side, so a client area of 100 x 40 returns 94 x 34. The DC
// is left with the black pen and brush, so callers must select their own before they draw.
wxRect DrawPanelFrame(wxDC& dc, const wxRect& client)
{
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT);
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    const auto edge = [&](const wxRect& r, const wxColour& topLeft, const wxColour& bottomRight) {
        dc.SetPen(wxPen(topLeft));
        dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
        dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetLeft(), r.GetBottom());
        dc.SetPen(wxPen(bottomRight));
        // DrawLine leaves out its end point; the + 1 makes the bottom line cover the right corner.
        dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight() + 1, r.GetBottom());
        dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
    };
    wxRect r = client;
    edge(r, light, dark);
    r.Deflate(2);
    edge(r, dark, light);
    r.Deflate(1);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(r);
    return r;
}

// --- Time and lamp ---------------------------------------------------------

CSmptimeInfo::CSmptimeInfo(wxWindow* parent) : wxWindow(parent, wxID_ANY), m_timer(this)
{
    // wxAutoBufferedPaintDC requires this style. It also stops the background from being erased
    // before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSmptimeInfo::OnPaint, this);
    // Ends the flash. The idle frame follows the mode stored last, so if a beat of another mode
    // came in meanwhile, the lamp settles on that newer one.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_lampFrame = LampIdleFrame(m_lampMode);
        Refresh(false);
    });
}

void CSmptimeInfo::SetText(const std::string& text)
{
    m_text = text;
    Refresh(false);
}

void CSmptimeInfo::SetClock(int hour, int minute, int second)
{
    int glyphs[8];
    ClockGlyphs(hour, minute, second, glyphs);
    // Repaints only if a glyph has changed, so the clock may be set many times a second at little
    // cost.
    if (!std::equal(glyphs, glyphs + 8, m_glyphs)) {
        std::copy(glyphs, glyphs + 8, m_glyphs);
        Refresh(false);
    }
}

void CSmptimeInfo::SetLamp(int mode)
{
    // Every beat lights the lamp; two beats close together never leave it
    // dark or lit the wrong way round.
    m_lampMode = mode;
    m_lampFrame = LampFlashFrame(mode);
    // Starting a running one-shot timer begins its time anew: a second beat after 60 ms keeps the
    // lamp lit until 160 ms after the first.
    m_timer.StartOnce(100);
    Refresh(false);
}

void CSmptimeInfo::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxRect r = DrawPanelFrame(dc, GetClientRect());
    const int w = r.width, h = r.height;
    static const wxColour lamps[4] = {wxColour(40, 60, 40), wxColour(60, 40, 40), wxColour(0, 255, 0),
                                      wxColour(255, 40, 40)};
    // Frames 0 and 1 are the dim green and red, 2 and 3 the bright ones. The clamp keeps any other
    // frame number inside the table.
    dc.SetBrush(wxBrush(lamps[std::clamp(m_lampFrame, 0, 3)]));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawEllipse(r.x + 4, r.y + 6, std::min(16, w / 3), std::min(16, h - 8));
    dc.SetTextForeground(kText);
    dc.SetFont(PanelFont(std::max(10, h / 2 - 2), true));
    dc.DrawText(GlyphText(m_glyphs, 8), r.x + w / 10 + 3, r.y + h / 2 - 2);
    dc.SetFont(PanelFont(15, true));
    DrawLine(dc, wxRect(r.x + w / 3, r.y + h / 20, w - w / 3, 20), m_text, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
}

// --- Heart-rate band -----------------------------------------------------------

CHRBandStatic::CHRBandStatic(wxWindow* parent) : wxWindow(parent, wxID_ANY)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CHRBandStatic::OnPaint, this);
}

void CHRBandStatic::SetCaption(const std::string& text)
{
    m_caption = text;
    Refresh(false);
}

void CHRBandStatic::SetRateText(const std::string& text)
{
    m_rate = text;
    Refresh(false);
}

void CHRBandStatic::SetBeatText(const std::string& text)
{
    m_beats = text;
    Refresh(false);
}

void CHRBandStatic::SetElapsed(int64_t seconds)
{
    ElapsedGlyphs(seconds, m_glyphs);
    Refresh(false);
}

// The parameter is really a pointer, so the caller must supply at least 20 values. The last one
// also drives the level bar beside the trend.
void CHRBandStatic::SetHistory(const int history[20])
{
    std::copy(history, history + 20, m_history);
    Refresh(false);
}

void CHRBandStatic::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxRect client = GetClientRect();
    const wxRect r = DrawPanelFrame(dc, client);
    const int W = r.width, H = r.height;
    const int digitHeight = 20;
    const int captionHeight = std::max(H / 3, digitHeight);
    // Both corners belong to the rectangle. With W = 300 and r.x = 3 the trend runs from x = 13 to
    // 183, and the level bar takes the twelve columns from 188 to 199.
    const wxRect trend(wxPoint(r.x + W / 30, r.y + captionHeight + 5), wxPoint(r.x + W * 15 / 25, r.GetBottom() - 4));
    const wxRect level(wxPoint(trend.GetRight() + 5, trend.y), wxPoint(trend.GetRight() + 16, trend.GetBottom()));
    dc.SetFont(PanelFont(BandFontHeight(), true));
    dc.SetTextForeground(kText);
    DrawLine(dc, wxRect(wxPoint(r.x + W / 30, r.y + 3), wxPoint(r.x + W * 3 / 10, trend.y + 1)), m_caption);
    DrawLine(dc, wxRect(wxPoint(level.GetRight() + 2, r.y + captionHeight + 5), wxPoint(r.GetRight(), r.y + H * 2 / 3)),
             m_beats);
    DrawLine(dc, wxRect(wxPoint(level.GetRight() + 2, r.y + H * 2 / 3), wxPoint(r.GetRight(), r.GetBottom())), m_rate);
    const int TH = trend.height, TW = trend.width;
    dc.SetPen(wxPen(kGrid));
    for (int k = 0; k <= 3; ++k) {
        const int y = trend.GetBottom() - k * (TH / 3);
        dc.DrawLine(trend.x, y, trend.GetRight() + 1, y);
    }
    dc.SetFont(PanelFont(digitHeight - 2, true));
    dc.DrawText(GlyphText(m_glyphs, 5), client.x + client.width / 2 + 3, client.y + 6);
    // Bars: each row in its colour of the ramp.
    const int pitch = TW / 19;
    // Twenty bars have nineteen gaps. The division drops a remainder, and half of it goes to the
    // left to centre the row: TW = 180 gives a pitch of 9 and an offset of 4.
    const int offset = static_cast<int>((TW - 19 * pitch) * 0.5);
    for (int i = 0; i < 20; ++i) {
        const int n = BarHeight(TH, m_history[i]);
        const int x = trend.x + offset + pitch * i - 2;
        for (int j = 0; j < n; ++j) {
            // The colour depends on the row's height in the plot, not on the bar's length, so
            // equal heights match across all bars. With TH = 80, row 40 takes ramp entry 20. The
            // max avoids a division by zero in a tiny window.
            dc.SetPen(wxPen(ColourOf(RampColor(j * 40 / std::max(1, TH)))));
            dc.DrawLine(x, trend.GetBottom() - j, x + 3, trend.GetBottom() - j);
        }
    }
    const int rate = m_history[19];
    for (const LevelSegment& s : LevelSegments(level.GetBottom(), level.height, rate)) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kGrid));
        dc.DrawRectangle(level.x, s.top, level.width, s.bottom - s.top);
        // The whole segment is already grey; green covers only its lower part from greenFrom down.
        // A greenFrom at or below the bottom leaves the segment unlit.
        if (s.greenFrom < s.bottom) {
            dc.SetBrush(wxBrush(wxColour(0, 255, 0)));
            dc.DrawRectangle(level.x, s.greenFrom, level.width, s.bottom - s.greenFrom);
        }
    }
}

// --- Dot plot -------------------------------------------------------------------

CHRDotStatic::CHRDotStatic(wxWindow* parent) : wxWindow(parent, wxID_ANY)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CHRDotStatic::OnPaint, this);
}

// A clear ignores the rate and adds no point. Rates from 1 to 39 are counted without a repaint,
// because OnPaint draws no dots below 40.
void CHRDotStatic::AddPoint(int rate, bool clear)
{
    if (clear) {
        std::fill(std::begin(m_counts), std::end(m_counts), 0);
        m_lastRate = 0;
        Refresh(false);
        return;
    }
    // Keeps rate - 1 inside the 180 counters: rate 1 uses index 0 and rate 180 index 179.
    if (rate < 1 || rate > 180)
        return;
    m_lastRate = rate;
    ++m_counts[rate - 1];
    if (rate >= 40)
        Refresh(false);
}

void CHRDotStatic::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxRect client = GetClientRect();
    DrawPanelFrame(dc, client);
    wxRect plot(wxPoint(client.x + 14, client.y), wxPoint(client.GetRight() - 15, client.GetBottom()));
    // A wide panel gets a fixed plot of 200 pixels around its middle: a width of 300 starting at x
    // = 14 has its middle at 164 and becomes 64 to 263.
    if (plot.width > 180) {
        const int middle = plot.x + plot.width / 2;
        plot.x = middle - 100;
        plot.width = 200;
    }
    const double scale = plot.width / 180.0;
    // The smaller y is the higher line, so the axis lies at least 17 pixels above the bottom,
    // which leaves room for the labels. A height of 72 would give only 16 and is raised to 17; a
    // height of 144 gives 32.
    const int axis =
        std::min(plot.GetBottom() - static_cast<int>(std::lround(plot.height * 16 / 72.0)), plot.GetBottom() - 17);
    dc.SetPen(wxPen(kGrid));
    dc.DrawLine(plot.x, axis, plot.GetRight() + 1, axis);
    dc.SetFont(PanelFont(12, false));
    dc.SetTextForeground(kText);
    for (int v = 0; v <= 180; v += 30) {
        const wxString label = wxString::Format("%d", v);
        const int x = plot.x + static_cast<int>(v * scale);
        dc.DrawText(label, x - dc.GetTextExtent(label).x / 2, axis + 4);
        const int tick = plot.x + static_cast<int>(std::lround(v * scale));
        dc.DrawLine(tick, axis, tick, axis + 4);
    }
    // The same dots that AddPoint stacks: from 40 bpm on, dot j one pixel
    // above dot j - 1, starting one above the axis.
    for (int rate = 40; rate <= 180; ++rate) {
        const int c = m_counts[rate - 1];
        // On a narrow plot neighbouring rates can share a column: at a scale of 0.5, rates 60 and
        // 61 both land on 30, and the later one paints over the earlier.
        const int x = plot.x + static_cast<int>(rate * scale);
        for (int j = 1; j <= c; ++j) {
            // Dots that would rise above the frame's inner edge all land on the same top pixel, so
            // a very high count no longer makes the stack grow.
            const int y = std::max(axis - j, client.y + 4);
            // Runs from green to yellow as the stack rises: red is 6 for the first dot, 252 for
            // dot 42 and 255 from dot 43 on.
            dc.SetPen(wxPen(wxColour(std::min(6 * j, 255), 255, 0)));
            dc.DrawPoint(x, y);
        }
    }
}

// --- Alarm panel -------------------------------------------------------------------

CSmpAlarmInfo::CSmpAlarmInfo(wxWindow* parent) : wxWindow(parent, wxID_ANY)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSmpAlarmInfo::OnPaint, this);
}

void CSmpAlarmInfo::SetCaption(const std::string& text)
{
    m_caption = text;
    Refresh(false);
}

void CSmpAlarmInfo::SetSpeedText(const std::string& text)
{
    m_speed = text;
    Refresh(false);
}

void CSmpAlarmInfo::SetGainText(const std::string& text)
{
    m_gain = text;
    Refresh(false);
}

void CSmpAlarmInfo::SetStateText(int index, const std::string& text)
{
    m_stateIndex = index;
    m_state = text;
    Refresh(false);
}

void CSmpAlarmInfo::SetAlarm(int flags, bool iconOn, bool active, int kind)
{
    m_flags = flags;
    m_iconOn = iconOn;
    m_active = active;
    m_kind = kind;
    // The text is built here and not in the paint handler, so model, leadStandard and
    // wilsonLeadCode must be set before the call; changing them later has no effect until the next
    // SetAlarm.
    const ::AlarmText built = BuildAlarmText(model, kind, flags, active, leadStandard, wilsonLeadCode, m_toggle,
                                             [](const std::string& key) { return g_language.GetString(key); });
    // While an alarm is active, a result that is not marked as shown keeps the previous text on
    // the panel. An inactive alarm always replaces it, which is how the old text goes away.
    if (built.shown || !active)
        m_alarm = built;
    Refresh(false);
}

// Changes flags and icon but leaves text and kind alone, so the icon can be switched on and off
// without rebuilding the alarm. Flags of 0 hide the icon, text and title together.
void CSmpAlarmInfo::ShowAlarmIcon(int flags, bool iconOn)
{
    m_flags = flags;
    m_iconOn = iconOn;
    Refresh(false);
}

void CSmpAlarmInfo::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxRect client = GetClientRect();
    const int W = client.width, H = client.height;
    const wxRect alarm(wxPoint(client.x + W / 50, client.y + 5 * H / 11),
                       wxPoint(client.x + 11 * W / 25, client.GetBottom()));
    const wxRect r = DrawPanelFrame(dc, client);
    const int W2 = r.width, H2 = r.height;
    const wxRect caption(wxPoint(r.x + W2 / 20, r.y), wxPoint(r.x + 9 * W2 / 20, r.y + H2 / 3));
    const int textRight = r.x + 12 * W2 / 20 - 15;
    const int rowsRight = r.GetRight() - W2 / 100;
    const wxRect row1(wxPoint(textRight, r.y), wxPoint(rowsRight, caption.GetBottom()));
    const wxRect row2(wxPoint(textRight, r.y + H2 / 3), wxPoint(rowsRight, r.y + 2 * H2 / 3));
    const wxRect row3(wxPoint(textRight, r.y + 2 * H2 / 3), wxPoint(rowsRight, r.GetBottom()));
    dc.SetFont(PanelFont(BandFontHeight(), true));
    dc.SetTextForeground(wxColour(224, 230, 230));
    // The measuring uses the font currently selected in the DC, so the caption font must be set
    // before this call. The cut caption is stored during painting, so ShownCaption is empty until
    // the first paint.
    m_shownCaption = CutCaption(m_caption, [&](const std::string& text) {
        return dc.GetTextExtent(wxString::FromUTF8(text)).x < caption.width;
    });
    DrawLine(dc, caption, m_shownCaption);
    DrawLine(dc, row2, m_speed);
    DrawLine(dc, row3, m_gain);
    // -1 is the initial value and draws no state at all. Other indexes are clamped to the five
    // colours, so 7 would show the grey of index 4.
    if (m_stateIndex != -1) {
        static const wxColour states[5] = {wxColour(0, 200, 0), wxColour(200, 200, 0), wxColour(200, 120, 0),
                                           wxColour(200, 0, 0), wxColour(120, 120, 120)};
        dc.SetBrush(wxBrush(states[std::clamp(m_stateIndex, 0, 4)]));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(textRight - 10, r.y + 8, 40, std::min(12, row1.height));
        DrawLine(dc, wxRect(row1.x + 48, row1.y, std::max(0, row1.width - 48), row1.height), m_state);
    }
    if (m_flags == 0)
        return;
    // The icon's place is reserved even while it is off, so the text beside it does not jump when
    // the icon is toggled.
    const wxRect icon(alarm.x + 1, alarm.y + alarm.height / 2 - 16, 31, 32);
    if (m_iconOn) {
        dc.SetBrush(wxBrush(wxColour(230, 40, 40)));
        dc.SetPen(wxPen(wxColour(255, 220, 0), 2));
        const wxPoint triangle[3] = {{icon.x + 15, icon.y + 2}, {icon.x + 29, icon.y + 29}, {icon.x + 1, icon.y + 29}};
        dc.DrawPolygon(3, triangle);
    }
    const wxRect textArea(wxPoint(icon.GetRight() + 3, alarm.y), wxPoint(alarm.GetRight(), alarm.y + alarm.height / 2));
    const wxRect titleArea(wxPoint(textArea.x, alarm.y + alarm.height / 2),
                           wxPoint(alarm.GetRight(), alarm.GetBottom() - 5));
    const int h = std::max(6, textArea.height);
    const int lineHeight = textArea.height / 2;
    const wxRect line1(textArea.x, textArea.y, std::max(0, textRight - textArea.x), lineHeight);
    const wxRect line2(textArea.x, textArea.y + lineHeight, std::max(0, textRight - textArea.x), lineHeight);
    dc.SetTextForeground(wxColour(196, 50, 50));
    // This kind shows its text alone, in bold, and returns before the title is drawn.
    if (m_kind == 3) {
        dc.SetFont(PanelFont(h * 16 / 24, true));
        DrawLine(dc, wxRect(textArea.x, textArea.y, textArea.width, textArea.height), m_alarm.text,
                 wxALIGN_LEFT | wxALIGN_TOP);
        return;
    }
    // Entries 0 to 2 are read below, so the split must return at least three strings.
    const std::vector<std::string> lines = SplitAlarmLines(m_alarm.text, m_alarm.count);
    // Fewer than five names, or a text under ten bytes, fit on a single line: "R C3R " has six
    // bytes, so just the middle entry is drawn, in the larger font. With h = 50 that font is 32
    // pixels high, against 26 for the longer lists.
    if (m_alarm.count < 5 || m_alarm.text.size() < 10) {
        dc.SetFont(PanelFont(std::max(6, h * 16 / 25), false));
        DrawLine(dc, wxRect(textArea.x, textArea.y, textArea.width, textArea.height), lines[1],
                 wxALIGN_LEFT | wxALIGN_TOP);
    } else {
        dc.SetFont(PanelFont(std::max(6, h * 13 / 25), false));
        // The extra first line goes one line height above the text area, so the other two keep
        // their places whether it is there or not.
        if (!lines[0].empty())
            DrawLine(dc, wxRect(line1.x, line1.y - lineHeight, line1.width, lineHeight), lines[0]);
        DrawLine(dc, line1, lines[1]);
        DrawLine(dc, line2, lines[2]);
    }
    dc.SetFont(PanelFont(std::max(6, h * 16 / 24), true));
    DrawLine(dc, titleArea, g_language.GetString(m_kind == 1 ? "IDS_TXT_OVERLOAD" : "IDS_TXT_033"));
}
