/*
 * Runs the window that records a case: a frame holds a form, and the form holds the wave view and
 * the controls. Commands go down as numbered calls to CCollectView::OnSampleNotify, which drives
 * the sampling part and the painter; reports come up through the Post functions, queued with
 * CallAfter, to the form's own OnSampleNotify, which numbers its kinds separately. DrawBlock draws
 * samples into the painter and Blit carries its pixels to the screen. A recording passes through
 * OnStart, OnStop and OnExit; OnExit finishes the part, releases g_openWindow and posts
 * WM_SAMPLE_END.
 */
#include "workstation/acquisition/ui/CCollectFrm.h"

#include "platform/AdoDatabase.h"
#include "platform/IniFile.h"
#include "workstation/acquisition/StoreSettings.h"
#include "workstation/acquisition/ui/AcquisitionPanels.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/casestore/SamplingChoice.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/ui/DrawingUtils.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/reportpages/LiveStripPrint.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/rawbmp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>

namespace {

using Store = CSystemSettingStore;

// The window that counts as open. The frame's constructor sets it; OnExit clears it before the
// frame is really destroyed, so that the next part can open meanwhile.
CCollectFrm* g_openWindow = nullptr;

// An empty string counts as missing, so a key without a text still shows the fallback. WText reads
// the result as UTF-8, so fallbacks must be UTF-8 too.
std::string Text(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    return text.empty() ? fallback : text;
}

wxString WText(const char* key, const char* fallback)
{
    return wxString::FromUTF8(Text(key, fallback));
}

// The help texts of the recording's steps: before Start, while recording,
// stopped with marked strips, stopped.
const std::pair<const char*, const char*> kHelpTexts[4] = {
    {"IDS_TXT_273", "Check the electrodes, then press Start."},
    {"IDS_TXT_274", "Recording. Press Stop to end it."},
    {"IDS_TXT_275", "Stopped. Choose a marked strip to show it, or press Exit."},
    {"IDS_TXT_276", "Stopped. Press Exit to save the recording."},
};

// Indexed by the speed and gain choices, 0 to 2. The order matters: perColumn in ShowStoredStrip
// uses the same speed index, and kGainValues must stay in step with kGains, because a print job
// takes its number from there while the screen shows the text.
const char* const kSpeeds[3] = {"12.5", "25", "50"};
const char* const kGains[3] = {"5", "10", "20"};
const int kGainValues[3] = {5, 10, 20};

// A marked strip: `seconds` from `second` on of the analysis copy, as far as
// the copy reaches. Results: false when nothing of it can be read.
bool ReadLiveStripAt(const std::string& path, int leads, int second, int seconds, EcgPageData& data, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file || leads <= 0 || leads > 18 || second < 0) {
        error = "cannot open " + path;
        return false;
    }
    // The file length gives the number of whole frames, a frame being one 16-bit sample per lead;
    // the division cuts off an incomplete last frame. With 12 leads a frame has 24 bytes, so
    // 192,010 bytes hold 8000 frames.
    file.seekg(0, std::ios::end);
    const int64_t frameBytes = 2 * static_cast<int64_t>(leads);
    const int64_t available = static_cast<int64_t>(file.tellg()) / frameBytes;
    const int64_t first = static_cast<int64_t>(second) * 1000;
    // At 1000 frames a second, 10 seconds from second 5 of those 8000 frames start at frame 5000
    // and get min(10000, 3000) = 3000 frames. A start at or past the end gives zero or less and is
    // refused below.
    const int64_t frames = std::min<int64_t>(static_cast<int64_t>(seconds) * 1000, available - first);
    if (frames <= 0) {
        error = "the strip lies beyond the recording";
        return false;
    }
    // data is changed before the read, so if the read fails it holds a frame count without valid
    // samples; callers must go by the return value.
    data.channels = leads;
    data.frames = static_cast<int>(frames);
    data.samples.assign(static_cast<size_t>(frames * leads), 2048);
    file.seekg(first * frameBytes);
    file.read(reinterpret_cast<char*>(data.samples.data()), static_cast<std::streamsize>(frames * frameBytes));
    if (file.gcount() != frames * frameBytes) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Renders a text white on black and lays it over the layer in its colour,
// the grey levels as coverage.
void BlendText(CPixelLayer& layer, int x, int y, const wxString& text, const wxFont& font, uint32_t color)
{
    if (text.empty())
        return;
    // The size is needed before the real bitmap can be made, so the text is measured with a
    // one-pixel bitmap selected into the DC.
    wxBitmap probe(1, 1, 24);
    wxMemoryDC measure(probe);
    measure.SetFont(font);
    const wxSize size = measure.GetTextExtent(text);
    measure.SelectObject(wxNullBitmap);
    if (size.x <= 0 || size.y <= 0)
        return;
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The DC has its own block because it must let go of the bitmap before ConvertToImage
        // reads it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(text, 0, 0);
    }
    const wxImage image = bitmap.ConvertToImage();
    const int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    for (int row = 0; row < size.y; ++row) {
        for (int col = 0; col < size.x; ++col) {
            // Red alone serves as the coverage. 0 leaves the layer as it is, 255 puts the text
            // colour in its place, and values between mix: a channel of 255 over 0 with coverage
            // 128 gives (255 * 128 + 0 * 127) / 255 = 128.
            const int a = image.GetRed(col, row);
            if (a == 0)
                continue;
            const uint32_t under = layer.At(x + col, y + row);
            const auto mix = [a](int top, int bottom) { return (top * a + bottom * (255 - a)) / 255; };
            layer.Set(x + col, y + row,
                      Rgb(mix(r, (under >> 16) & 0xFF), mix(g, (under >> 8) & 0xFF), mix(b, under & 0xFF)));
        }
    }
}

// The height is in pixels, and width 0 leaves the proportions to the font. Heights below 6 are
// raised to 6, so a tiny window still gets a usable font.
wxFont LabelFont(int height, bool bold)
{
    wxFont font(wxFontInfo(wxSize(0, std::max(6, height))).Family(wxFONTFAMILY_SWISS));
    if (bold)
        font.SetWeight(wxFONTWEIGHT_BOLD);
    return font;
}

} // namespace

void CWxLabelPainter::DrawLabel(CPixelLayer& layer, int x, int y, const std::string& text, uint32_t color, int height,
                                bool bold)
{
    BlendText(layer, x, y, wxString::FromUTF8(text), LabelFont(height, bold), color);
}

// Measures first, as BlendText places by the top left corner, then halves the space left over: a
// text 60 wide in a box 100 wide starts 20 pixels in. A text wider than the box gets a negative
// offset and sticks out on both sides.
void CWxLabelPainter::DrawCentred(CPixelLayer& layer, const PixelRect& box, const std::string& text, uint32_t color,
                                  int height)
{
    const wxFont font(wxFontInfo(wxSize(0, std::max(6, height))).Family(wxFONTFAMILY_ROMAN).Bold());
    wxBitmap probe(1, 1, 24);
    wxMemoryDC measure(probe);
    measure.SetFont(font);
    const wxSize size = measure.GetTextExtent(wxString::FromUTF8(text));
    measure.SelectObject(wxNullBitmap);
    BlendText(layer, box.left + (box.Width() - size.x) / 2, box.top + (box.Height() - size.y) / 2,
              wxString::FromUTF8(text), font, color);
}

// --- Wave view ---------------------------------------------------------------

CCollectView::CCollectView(CCollectFView* form, const AcquisitionWindowContext& context, const PartSetup& setup)
    : wxWindow(form, wxID_ANY), m_form(form), m_context(context), m_setup(setup), m_blitTimer(this)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The part calls back into this object (DrawBlock, the Post functions), so the destructor has
    // to take it down while the painter still exists.
    m_part = std::make_unique<CAcquisitionPart>(*context.cartLink, *this, setup, AnalysisSettingsFromStore());
    // Start indexes into kGains and kSpeeds: 20 mm/mV for part 1, 10 for part 0, and 25 mm/s for
    // both. CCollectFView's constructor sets the same values in m_gainIndex and m_speedIndex. The
    // two must agree, since a choice equal to the view's own index is ignored.
    m_nGain = setup.part == 1 ? 2 : 1;
    m_nSpeed = 1;
    Bind(wxEVT_PAINT, &CCollectView::OnPaint, this);
    Bind(wxEVT_SIZE, &CCollectView::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CCollectView::OnLeftDown, this);
    // The next frame is asked for once this one is made: where making one
    // takes longer than the interval (a slow machine), a repeating timer
    // would always be due and starve painting, clicks and queued calls.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        Blit();
        // At least 40 ms lie between two frames, so no more than 25 are made in a second.
        m_blitTimer.StartOnce(40);
    });
    m_blitTimer.StartOnce(40);
}

CCollectView::~CCollectView()
{
    m_blitTimer.Stop();
    // The thread ends before the painter and this window go.
    m_part.reset();
}

// Creates the painter for the new client size. Until a size above zero has arrived, m_created is
// false and RedrawBackground and ShowStoredStrip do nothing. After each Create, speed, gain and
// the rhythm leads are handed over again from m_nSpeed, m_nGain and the form's m_addLead, which
// hold the current choices independently of the painter.
void CCollectView::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    if (size.x > 0 && size.y > 0) {
        PainterSettings settings = PainterSettingsFromStore();
        settings.demo = m_setup.demo;
        settings.frankTitles[0] = Text("IDS_TXT_063", "X-Y");
        settings.frankTitles[1] = Text("IDS_TXT_064", "X-Z");
        settings.frankTitles[2] = Text("IDS_TXT_065", "Z-Y");
        m_draw.Create(0, 0, size.x, size.y, settings, &m_labels);
        m_draw.SetSpeed(m_nSpeed);
        m_draw.SetGain(m_nGain);
        for (int k = 0; k < 3; ++k)
            m_draw.SetRhythmLead(k, m_form->m_addLead[k]);
        m_created = true;
        RedrawBackground();
    }
    event.Skip();
}

// Draws the background for the part and the current style, then copies it to the window at once
// instead of at the next timer tick. A change of speed, gain, style or rhythm lead calls
// ResetSweep first, then this.
void CCollectView::RedrawBackground()
{
    if (!m_created)
        return;
    if (m_setup.part == 1)
        m_draw.DrawFrankBackground();
    else
        m_draw.DrawWilsonBackground(m_nStyle, m_setup.leads);
    Blit();
}

// Turns the painter's pixels into the bitmap that OnPaint shows. When CopyScreen returns false,
// the last bitmap stays and no repaint is requested, which keeps such a timer tick cheap.
void CCollectView::Blit()
{
    int width = 0, height = 0;
    if (!m_draw.CopyScreen(m_pixels, width, height, m_version) || width <= 0 || height <= 0)
        return;
    // The image is created uncleared because the loop fills it. That relies on m_pixels holding
    // exactly width * height entries: fewer would leave random pixels, more would write past the
    // image. Red, green and blue are packed from bit 16 down, so 0xFF8000 becomes 255, 128, 0.
    wxImage image(width, height, false);
    unsigned char* rgb = image.GetData();
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>((m_pixels[i] >> 16) & 0xFF);
        rgb[i * 3 + 1] = static_cast<unsigned char>((m_pixels[i] >> 8) & 0xFF);
        rgb[i * 3 + 2] = static_cast<unsigned char>(m_pixels[i] & 0xFF);
    }
    m_bitmap = wxBitmap(image, 24);
    Refresh(false);
}

// Paints from m_bitmap and does not touch the painter. Before the first successful Blit there is
// no bitmap and the window is cleared to black. The waiting text is laid over the bitmap without
// becoming part of it, so it is gone with the first paint after m_waiting is cleared.
void CCollectView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, 0, 0);
    else
        dc.Clear();
    DrawWaitingText(dc, GetClientSize());
}

void CCollectView::DrawWaitingText(wxDC& dc, const wxSize& size)
{
    // Comes before the early return, so that texts kept by an earlier paint are forgotten even
    // when nothing is drawn now.
    ForgetDrawnTexts();
    if (!m_waiting || m_setup.demo)
        return;
    dc.SetFont(wxFontInfo(20).Family(wxFONTFAMILY_SWISS).Bold());
    dc.SetTextForeground(wxColour(96, 230, 230));
    // From a sixth of the width in, and as far from the right edge: the
    // no-cart message ran past the wave area of a small window.
    const int left = size.x / 6;
    const wxString text = WText(m_startFailed ? "IDS_TXT_NOCART" : "IDS_TXT_449",
                                m_startFailed ? "The cart is not connected." : "Waiting for the signal...");
    // In a window 900 wide and 600 high the text starts at x 150 and y 200 and is wrapped to 900 -
    // 300 = 600 pixels, with each further line one character height lower.
    int y = size.y / 3;
    for (const wxString& line : WrapTextToWidth(dc, text, std::max(1, size.x - 2 * left))) {
        DrawKeptText(dc, line, left, y);
        y += dc.GetCharHeight();
    }
}

void CCollectView::OnLeftDown(wxMouseEvent& event)
{
    event.Skip();
    // Rhythm leads can be chosen in part 0 with a style above 1; elsewhere the click has no effect
    // here.
    if (m_nStyle <= 1 || m_setup.part != 0)
        return;
    const wxPoint at = event.GetPosition();
    for (int s = 0; s < 3; ++s) {
        if (m_draw.m_rcRhythmMark[s].Empty() || !m_draw.m_rcRhythmMark[s].Contains(at.x, at.y))
            continue;
        wxMenu menu;
        // A menu id is the lead number plus wxID_HIGHEST + 100, clear of the stock ids, and the
        // answer is turned back the same way: lead 4 has wxID_HIGHEST + 104. A menu closed without
        // a choice returns wxID_NONE, which lies below the range and changes nothing.
        for (int i = 0; i < m_setup.leads && i < kLeadNameCount; ++i)
            menu.AppendCheckItem(wxID_HIGHEST + 100 + i, g_leadNames[i]);
        const int current = m_draw.RhythmLead(s);
        if (current >= 0 && current < m_setup.leads)
            menu.Check(wxID_HIGHEST + 100 + current, true);
        m_draw.m_nSelRhythm = s;
        const int chosen = GetPopupMenuSelectionFromUser(menu, at);
        if (chosen >= wxID_HIGHEST + 100 && chosen < wxID_HIGHEST + 100 + m_setup.leads) {
            const int lead = chosen - wxID_HIGHEST - 100;
            // Stored in the form as well: SaveStyle writes it to the settings file from there, and
            // OnSize hands it to the painter again after a resize.
            m_form->m_addLead[s] = lead;
            m_draw.SetRhythmLead(s, lead);
            m_draw.ResetSweep();
            RedrawBackground();
        }
        return;
    }
}

// Starts sampling for display, before any recording. A failure is not reported here but kept in
// m_startFailed, which makes DrawWaitingText choose the message about the missing cart over the
// one about waiting.
void CCollectView::StartMonitoring()
{
    CCartLinkHost& host = *m_context.cartLink;
    if (!m_part->CreateSampleFiles()) {
        m_startFailed = true;
        Refresh(false);
        return;
    }
    m_startFailed = m_part->StartSampling() != 1;
    // Read after StartSampling, so that the context takes over the model the host holds by then;
    // the form's ready timer and lead-off display go by this copy. A demo keeps the model already
    // in the context.
    if (!m_setup.demo)
        m_context.deviceModel = host.m_deviceModel;
    m_draw.SetFirmwareDate(m_part->Link().FirmwareDate());
    Refresh(false);
}

int64_t CCollectView::GetDisplayedCount() const
{
    return m_part->Session().m_nDisplayed.load();
}

// The form's ready timer polls this to decide when Start may be enabled.
bool CCollectView::DataArrived() const
{
    return m_part->Session().m_bDataArrived.load() != 0;
}

// Carries out a command of the form: 0 start, 1 stop, 3, 4 and 15 the filters, 5 speed, 6 gain, 7
// style, 8 heart-rate channel, 9 show a marked strip; other numbers are ignored. lParam is the new
// value, except for 9, where it is the address of a StripMarks and low is the row. The form calls
// this directly, not through the queue, so that address need only be valid during the call.
void CCollectView::OnSampleNotify(int kind, int low, intptr_t lParam)
{
    CCollectSession& session = m_part->Session();
    switch (kind) {
    case 0: // Start: a recording on empty files
        // Monitoring stops before the recording starts. m_bRecording is set ahead of
        // StartRecording, so that DrawBlock sees it from the recording's first block on. A restart
        // takes the same path and replaces CheckTime with the new start.
        m_part->StopSampling();
        session.m_bRecording = 1;
        m_draw.ResetSweep();
        RedrawBackground();
        GetLocalTime(m_context.currentCase.CheckTime);
        m_startFailed = m_part->StartRecording() != 1;
        m_draw.SetFirmwareDate(m_part->Link().FirmwareDate());
        if (!m_setup.demo)
            m_context.deviceModel = m_context.cartLink->m_deviceModel;
        Refresh(false);
        break;
    case 1:
        m_part->StopRecording();
        break;
    case 3:
        session.m_bPfFilter = static_cast<int>(lParam);
        break;
    case 4:
        session.m_bBaseFilter = static_cast<int>(lParam);
        // The legacy recorder gets the value as it is. Other models get a mode, and only where
        // m_oldFirmware is 0: 0 for off, 1 for on with BaseLineType 0, 2 for on with another type.
        // The session's flag is set in each case.
        if (m_context.cartLink->m_deviceModel == kLegacyRecorderModel)
            m_part->Link().SendBaseFilter(static_cast<int>(lParam));
        else if (m_context.cartLink->m_oldFirmware == 0)
            m_part->Link().SendFilterMode(lParam == 0 ? 0 : Store::BaseLineType == 0 ? 1 : 2);
        break;
    case 5:
        // An unchanged or out-of-range index is dropped, so the sweep is not restarted for
        // nothing. The sweep is reset before the redraw because columns drawn at the old speed do
        // not fit the new one.
        if (lParam != m_nSpeed && lParam >= 0 && lParam <= 2) {
            m_nSpeed = static_cast<int>(lParam);
            session.m_nSpeed = m_nSpeed;
            m_draw.SetSpeed(m_nSpeed);
            m_draw.ResetSweep();
            RedrawBackground();
        }
        break;
    case 6:
        if (lParam != m_nGain && lParam >= 0 && lParam <= 2) {
            m_nGain = static_cast<int>(lParam);
            m_draw.SetGain(m_nGain);
            m_draw.ResetSweep();
            RedrawBackground();
        }
        break;
    case 7:
        // m_format is the copy of the style that DrawBlock loads; m_nStyle serves the window's own
        // drawing. Part 1 ignores the command.
        if (m_setup.part == 0 && lParam != m_nStyle) {
            m_nStyle = static_cast<int>(lParam);
            m_format = m_nStyle;
            m_draw.ResetSweep();
            RedrawBackground();
        }
        break;
    case 8:
        session.m_nHrChannel = static_cast<int>(lParam);
        break;
    case 9:
        ShowStoredStrip(low, *reinterpret_cast<const StripMarks*>(lParam));
        break;
    case 15:
        session.m_bEmgFilter = static_cast<int>(lParam);
        break;
    default:
        break;
    }
}

// Draws a marked strip from the analysis file, with a box at the right naming its start, time,
// speed and gain. It uses the current m_nSpeed and m_nGain, so a change of either needs another
// call, which OnSpeedChange and OnGainChange make. An unknown row, a painter not created yet or a
// file that cannot be opened leaves the screen as it is.
void CCollectView::ShowStoredStrip(int row, const StripMarks& marks)
{
    if (row < 0 || row >= marks.count || !m_created)
        return;
    const int leads = m_setup.leads;
    std::ifstream in(m_part->Paths().analysis, std::ios::binary);
    if (!in)
        return;
    in.seekg(0, std::ios::end);
    const int64_t length = in.tellg();
    // 1000 frames a second and 2 bytes a sample: second 5 with 12 leads starts at byte 5 * 1000 *
    // 2 * 12 = 120000. The divisions by leads below rely on OpenAcquisitionWindow opening no
    // window for a lead count of 0.
    const int64_t offset = static_cast<int64_t>(marks.startSecond[row]) * 1000 * 2 * leads;
    const PixelRect r = m_draw.Rect();
    // Frames per pixel column by speed index; twice the paper speed means half the frames. At
    // index 1, 10 frames a column make 100 columns a second.
    static const int perColumn[3] = {20, 10, 5};
    const int fpc = perColumn[std::clamp(m_nSpeed, 0, 2)];
    // A strip that starts past the end gives 0 frames; a negative count would turn into a huge
    // vector size.
    const int64_t available = std::max<int64_t>(0, (length - offset) / leads / 2);
    // The trace gets six sevenths of the width and the box the rest: a width of 1400 leaves 1200
    // columns, which at 10 frames each take 12000 frames, or 12 seconds.
    const int64_t wanted = static_cast<int64_t>(r.Width() * 6 / 7) * fpc;
    const int64_t frames = std::min(available, wanted);
    std::vector<int16_t> samples(static_cast<size_t>(frames * leads));
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    // Whole frames actually read, so a short read shortens the trace and the unread end of samples
    // is not drawn.
    const int64_t drawn = in.gcount() / 2 / leads;
    const bool wilson = m_setup.part == 0;
    const uint32_t pen = Store::SmpBkNetPlan == 1 && wilson ? Rgb(0, 0, 0) : Rgb(0, 255, 0);
    if (wilson)
        m_draw.DrawWilsonBackground(0, leads);
    else
        m_draw.DrawFrankReviewBackground();
    // These locals are captured by reference, so DrawOnScreen has to run the lambda before it
    // returns.
    const int gain = m_nGain;
    const std::string label = marks.labels[row];
    const int second = marks.startSecond[row];
    const std::time_t clock = marks.clock[row];
    const int speed = m_nSpeed;
    m_draw.DrawOnScreen([&](CPixelLayer& screen) {
        const int W = r.Width(), H = r.Height();
        // The grey box is laid first and the cyan one, called shadow in the code, over it 5 pixels
        // up and to the left. The texts go into the cyan one, and the grey edge that remains looks
        // like its shadow.
        const PixelRect box {W * 6 / 7 + 5, r.top + 10, r.right - 3, r.top + 100};
        screen.Fill({box.left, box.top, box.right, box.bottom}, Rgb(75, 75, 75));
        const PixelRect shadow {box.left - 5, box.top - 5, box.right - 5, box.bottom - 5};
        screen.Fill(shadow, Rgb(0, 255, 255));
        const int textHeight = std::max(8, H * 8 / 400);
        const uint32_t blue = Rgb(0, 0, 255);
        m_labels.DrawLabel(screen, shadow.left + 5, shadow.top + 4, label, blue, textHeight, false);
        const std::string captions[4] = {Text("IDS_TXT_036", "Start:"), Text("IDS_TXT_037", "Time:"),
                                         Text("IDS_TXT_038", "Speed:"), Text("IDS_TXT_039", "Gain:")};
        const std::string values[4] = {FormatElapsed(second), FormatClock(clock),
                                       std::string(kSpeeds[std::clamp(speed, 0, 2)]) + Text("IDC_UNIT_SPEED", "mm/s"),
                                       std::string(kGains[std::clamp(gain, 0, 2)]) + Text("IDC_UNIT_GAIN", "mm/mV")};
        for (int k = 1; k <= 4; ++k) {
            // Four rows below the label, a fifth of the height apart: 90 / 5 = 18 pixels, so they
            // start 22, 40, 58 and 76 pixels below the top.
            const int y = shadow.top + k * (shadow.Height() / 5) + 4;
            m_labels.DrawLabel(screen, shadow.left + 5, y, captions[k - 1], blue, textHeight, false);
            m_labels.DrawLabel(screen, (shadow.left + shadow.right) / 2, y, values[k - 1], blue, textHeight, false);
        }
        // A last group of fewer than fpc frames gets no column, which keeps c * fpc below drawn
        // and the sample index inside the vector.
        const int columns = static_cast<int>(drawn / fpc);
        if (wilson) {
            for (int lead = 0; lead < leads; ++lead) {
                // Middle of the lead's band when the height is shared evenly: with a height of
                // 1200 and 12 leads, lead 0 lies at 50 and lead 1 at 150.
                const int centre = r.top + (H + 2 * lead * H) / (2 * leads);
                int px = 0, py = 0;
                for (int c = 0; c < columns; ++c) {
                    const int v = samples[static_cast<size_t>(c) * fpc * leads + lead];
                    const int x = r.left + 20 + c;
                    // A column shows the first sample of its group, not a mean or a peak. 2048 is
                    // the zero line: a sample of 2303 at gain index 1 gives 2 * 12 * 255 / 255 =
                    // 24 pixels, subtracted because y grows downwards.
                    const int y = centre - (gain + 1) * 12 * (v - 2048) / 255;
                    if (c > 0)
                        screen.Line(px, py, x, y, pen);
                    px = x;
                    py = y;
                }
            }
        } else {
            // These samples are centred on 0, so nothing is subtracted from them. The factor
            // doubles with each gain index; at index 1 a sample of 1000 rises about 90 pixels.
            static const double gains[3] = {0.5, 1.0, 2.0};
            const double f = 0.09 * gains[std::clamp(gain, 0, 2)];
            for (int k = 0; k < 3; ++k) {
                // The three traces share the upper half, a sixth of the height each: at a height
                // of 600 their middles lie at 50, 150 and 250. The index below counts 3 samples a
                // frame, so this branch needs a lead count of 3.
                const int centre = r.top + H * (2 * k + 1) / 2 / 6;
                int px = 0, py = 0;
                for (int c = 0; c < columns; ++c) {
                    const int x = r.left + 40 + c;
                    const int y = centre - static_cast<int>(samples[static_cast<size_t>(c) * fpc * 3 + k] * f);
                    if (c > 0)
                        screen.Line(px, py, x, y, pen);
                    px = x;
                    py = y;
                }
            }
        }
    });
    Blit();
}

// Finishes the part and enters its result in the plan. False means that the operator chose to
// stay, before anything was finished, and goOn is then left unset. A demo is ended without the
// question.
bool CCollectView::EndPart(bool& goOn)
{
    if (!m_setup.demo && !m_part->RecordStarted()) {
        const int answer = wxMessageBox(WText("IDS_TXT_030", "No recording has been made. Exit anyway?"), "Corvella",
                                        wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES)
            return false;
    }
    m_context.busy = 0;
    AcquisitionPlan& plan = m_context.plan;
    PartEnd end = m_part->Finish(m_context.database, m_context.currentCase, plan);
    // State 4 means that the case could not be written. The loop ends when Finish returns another
    // state or the operator gives up; in the second case 4 is what goes into the plan.
    while (end.state == 4) {
        // The part's files stay; the row can be written again.
        const wxString text = WText("IDS_TXT_RECORDING_UNSAVED", "The case could not be saved in the case database:") +
                              "\n" + wxString::FromUTF8(end.error) + "\n\n" + WText("IDS_TXT_SAVERETRY", "Try again?");
        if (wxMessageBox(text, "Corvella", wxYES_NO | wxICON_WARNING, this) != wxYES)
            break;
        end = m_part->Finish(m_context.database, m_context.currentCase, plan);
    }
    if (end.state == 2)
        wxMessageBox(WText("IDS_TXT_031", "The recording is too short and has been discarded."), "Corvella",
                     wxOK | wxICON_QUESTION, this);
    // ChoosePart is given these states when the next window is opened, to decide which part comes
    // next.
    if (m_setup.part == 0)
        plan.m_wilsonState = end.state;
    else
        plan.m_frankState = end.state;
    goOn = end.goOn;
    return true;
}

void CCollectView::PostSampleNotify(int kind, uint16_t low, int32_t lParam)
{
    // The part may call the Post functions from its own thread. CallAfter copies the captured
    // values and runs the handler later on the window's thread, the only one that may touch
    // controls.
    CallAfter([this, kind, low, lParam] { m_form->OnSampleNotify(kind, low, lParam); });
}

void CCollectView::PostSampleFull(int32_t lParam)
{
    CallAfter([this, lParam] { m_form->OnSampleFull(lParam); });
}

void CCollectView::PostSampleFailure(const std::string& languageKey)
{
    // A key without a translation is shown itself, so that the message box is not empty. The key
    // is captured by value because the caller's string may be gone when this runs.
    CallAfter([this, languageKey] {
        const std::string text = g_language.GetString(languageKey);
        wxMessageBox(wxString::FromUTF8(text.empty() ? languageKey : text), "Corvella", wxOK | wxICON_WARNING, this);
    });
}

void CCollectView::OnWarmingUp()
{
    CallAfter([this] {
        m_waiting = true;
        Refresh(false);
    });
}

void CCollectView::OnFirstOutput()
{
    CallAfter([this] {
        m_waiting = false;
        RedrawBackground();
    });
}

void CCollectView::DrawBlock(const int16_t* displayRing, int channels, int64_t displayed, int beatMark,
                             const int* markerRing)
{
    // Unlike the Post functions this is not queued: it draws into the painter on the caller's
    // thread, and the next Blit brings the result to the window. That is why the style comes from
    // m_format through load() and not from m_nStyle.
    m_draw.DrawStep(displayRing, channels, displayed, markerRing, m_format.load(),
                    m_part->Session().m_bRecording.load() != 0, beatMark != 0);
}

// --- Form ---------------------------------------------------------------------

CCollectFView::CCollectFView(wxWindow* parent, const AcquisitionWindowContext& context)
    : wxPanel(parent, wxID_ANY), m_context(context), m_clockTimer(this, 1), m_blinkTimer(this, 2),
      m_readyTimer(this, 3), m_captionTimer(this, 4)
{
    // Takes the same inputs as OpenAcquisitionWindow and so arrives at the same part; that
    // function has already turned away a lead count of 0.
    const AcquisitionPlan& plan = context.plan;
    const PartChoice choice =
        ChoosePart(plan.m_wilsonLeadCode, plan.m_wilsonState, plan.m_frankOn, plan.m_frankState, plan.m_firstPart);
    m_part = choice.part;
    m_leadCount = choice.leadCount;
    m_gainIndex = m_part == 1 ? 2 : 1;
    m_speedIndex = 1;
    m_hrSound = Store::HRSound;
    // No separator is added, so programDir has to end in one. The rhythm leads must be in
    // m_addLead before the view gets its first size, as OnSize hands them to the painter.
    CIniFile ini(context.programDir + "Settings.ini");
    if (m_part == 0) {
        const WaveStyle style = ReadWaveStyle(ini, m_leadCount);
        m_layout = style.style;
        std::copy(style.addLead, style.addLead + 3, m_addLead);
    }

    SetBackgroundColour(wxColour(212, 208, 200));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    m_time = new CSmptimeInfo(this);
    m_band = new CHRBandStatic(this);
    m_dots = new CHRDotStatic(this);
    m_alarm = new CSmpAlarmInfo(this);
    top->Add(m_time, 2, wxEXPAND | wxRIGHT, 2);
    top->Add(m_band, 3, wxEXPAND | wxRIGHT, 2);
    top->Add(m_dots, 3, wxEXPAND | wxRIGHT, 2);
    top->Add(m_alarm, 4, wxEXPAND);

    PartSetup setup;
    setup.part = m_part;
    setup.leads = m_leadCount;
    setup.demo = context.demoPlayback == 1;
    setup.archiveDir = context.archiveDir;
    setup.programDir = context.programDir;
    setup.caseId = context.currentCase.CaseID;
    m_view = new CCollectView(this, context, setup);
    m_view->m_nStyle = m_layout;
    m_view->OnSampleNotify(7, 0, m_layout);

    auto* column = new wxBoxSizer(wxVERTICAL);
    m_help = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(-1, 70),
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL);
    m_channel = new wxChoice(this, wxID_ANY);
    m_style = new wxChoice(this, wxID_ANY);
    m_speed = new wxChoice(this, wxID_ANY);
    m_gain = new wxChoice(this, wxID_ANY);
    m_baseFilter = new wxCheckBox(this, wxID_ANY, WText("IDS_ACQ_BASEFILTER", "Base Filter"));
    m_pfFilter = new wxCheckBox(this, wxID_ANY, WText("IDS_ACQ_PFFILTER", "PF Filter"));
    m_emgFilter = new wxCheckBox(this, wxID_ANY, WText("IDS_ACQ_EMGFILTER", "EMG Filter"));
    // Made at a size its scroll bars have room in; the layout sizes it.
    m_strips = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 110),
                              wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    m_recordStrip = new wxButton(this, wxID_ANY, WText("IDS_TXT_264", "Record ECG Strip"));
    m_currentPrint = new wxButton(this, wxID_ANY, WText("IDS_TXT_CURPRINT", "Current Print"));
    m_start = new wxButton(this, wxID_ANY, WText("IDS_ACQ_START", "Start"));
    m_stop = new wxButton(this, wxID_ANY, WText("IDS_ACQ_STOP", "Stop"));
    m_exit = new wxButton(this, wxID_ANY, WText("IDS_ACQ_EXIT", "Exit"));
    // The column holds every control at the main window's smallest size:
    // two lines of help (every help text takes two; a scroll bar has no
    // room beside them), the heart-rate channel
    // beside its heading, the filters as many to a row as fit, the strip
    // list in what is left, down to its heading and two strips.
    const auto heading = [&](const char* key, const char* fallback) {
        auto* label = new wxStaticText(this, wxID_ANY, WText(key, fallback));
        label->SetFont(label->GetFont().Bold());
        return label;
    };
    column->Add(heading("IDS_ACQ_HELP", "Help Information"), 0, wxTOP, 2);
    // A line as high as the help texts themselves (Chinese glyphs come
    // from a taller font than the field's own), and the spacing the text
    // view adds to its lines.
    int line = m_help->GetCharHeight();
    for (const auto& [key, english] : kHelpTexts)
        line = std::max(line, m_help->GetTextExtent(WText(key, english)).y);
    // Two lines plus a quarter: a line of 16 pixels gives 2 * 16 + 4 = 36, and GetSizeFromTextSize
    // adds the control's borders.
    m_help->SetMinSize(m_help->GetSizeFromTextSize(-1, 2 * line + line / 4));
    column->Add(m_help, 0, wxEXPAND);
    auto* channel = new wxBoxSizer(wxHORIZONTAL);
    channel->Add(heading("IDS_ACQ_HRCHANNEL", "Heart Rate Channel"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    channel->Add(m_channel, 1);
    column->Add(channel, 0, wxEXPAND | wxTOP, 2);
    column->Add(heading("IDS_ACQ_VIEW", "View Preferences"), 0, wxTOP, 2);
    auto* view = new wxFlexGridSizer(2, 2, 4);
    view->AddGrowableCol(1);
    const auto row = [&](const char* key, const char* fallback, wxWindow* control) {
        view->Add(new wxStaticText(this, wxID_ANY, WText(key, fallback)), 0, wxALIGN_CENTER_VERTICAL);
        view->Add(control, 1, wxEXPAND);
    };
    row("IDS_ACQ_STYLE", "Style:", m_style);
    row("IDS_ACQ_SPEED", "Speed:", m_speed);
    row("IDS_ACQ_GAIN", "Gain:", m_gain);
    column->Add(view, 0, wxEXPAND | wxTOP, 2);
    column->Add(heading("IDS_ACQ_FILTERS", "Filter Settings"), 0, wxTOP, 2);
    auto* filters = new wxWrapSizer(wxHORIZONTAL);
    filters->Add(m_baseFilter, 0, wxRIGHT, 2);
    filters->Add(m_pfFilter, 0, wxRIGHT, 2);
    filters->Add(m_emgFilter);
    column->Add(filters, 0, wxEXPAND);
    // The strip list is the one item in this column with a proportion above 0, so it takes the
    // height left over and gives way when the window shrinks.
    column->Add(m_strips, 1, wxEXPAND | wxTOP, 2);
    auto* strip = new wxBoxSizer(wxHORIZONTAL);
    strip->Add(m_recordStrip, 1);
    strip->Add(m_currentPrint, 1, wxLEFT, 3);
    column->Add(strip, 0, wxEXPAND | wxTOP, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_start, 1);
    buttons->Add(m_stop, 1, wxLEFT, 3);
    buttons->Add(m_exit, 1, wxLEFT, 3);
    column->Add(buttons, 0, wxEXPAND | wxTOP, 2);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    // The width is shared 39 to 9, which gives the wave view about four fifths.
    middle->Add(m_view, 39, wxEXPAND | wxRIGHT, 5);
    middle->Add(column, 9, wxEXPAND);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 0, wxEXPAND | wxALL, 3);
    all->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    top->SetMinSize(wxSize(-1, 64));
    SetSizer(all);

    // Controls.
    m_time->SetText(Text("IDS_TXT_268", "Waiting"));
    m_band->SetCaption(Text("IDS_TXT_017", "Heart Rate"));
    m_alarm->model = context.deviceModel;
    m_alarm->leadStandard = Store::LeadStandard;
    m_alarm->wilsonLeadCode = plan.m_wilsonLeadCode;
    m_alarm->SetSpeedText(std::string("Speed:") + kSpeeds[m_speedIndex] + Text("IDC_UNIT_SPEED", "mm/s"));
    m_alarm->SetGainText(std::string("Gain:") + kGains[m_gainIndex] + Text("IDC_UNIT_GAIN", "mm/mV"));
    if (m_part == 1) {
        const bool v = Store::FrankStandard == 0;
        for (const char* name : {v ? "Vx" : "X", v ? "Vy" : "Y", v ? "Vz" : "Z"})
            m_channel->Append(name);
        m_channel->SetSelection(std::clamp<int>(Store::FilterFrankChan, 0, 2));
        m_style->Disable();
    } else {
        for (int i = 0; i < m_leadCount && i < kLeadNameCount; ++i)
            m_channel->Append(g_leadNames[i]);
        // The heart-rate channel is stored separately for each lead count. A value outside the
        // range leaves the choice empty and does not select another lead.
        const int channel = m_leadCount == 18   ? Store::FilterWilsonChan18
                            : m_leadCount == 15 ? Store::FilterWilsonChan15
                                                : Store::FilterWilsonChan12;
        if (channel >= 0 && channel < m_leadCount)
            m_channel->SetSelection(channel);
        for (const std::string& name : WaveStyleNames(m_leadCount))
            m_style->Append(name);
        if (m_layout < static_cast<int>(m_style->GetCount()))
            m_style->SetSelection(m_layout);
    }
    m_band->SetElapsed(0);
    m_help->SetValue(WText(kHelpTexts[0].first, kHelpTexts[0].second));
    for (int k = 0; k < 3; ++k) {
        m_speed->Append(wxString(kSpeeds[k]) + WText("IDC_UNIT_SPEED", "mm/s"));
        m_gain->Append(wxString(kGains[k]) + WText("IDC_UNIT_GAIN", "mm/mV"));
    }
    m_speed->SetSelection(m_speedIndex);
    m_gain->SetSelection(m_gainIndex);
    m_strips->InsertColumn(0, WText("IDS_TXT_261", "Strip"), wxLIST_FORMAT_CENTRE, 60);
    m_strips->InsertColumn(1, WText("IDS_TXT_262", "Elapsed"), wxLIST_FORMAT_CENTRE, 60);
    m_strips->InsertColumn(2, WText("IDS_TXT_263", "Time"), wxLIST_FORMAT_CENTRE, 70);
    // Its heading and two strips.
    m_strips->SetMinSize(wxSize(-1, 4 * m_strips->GetCharHeight() + 24));
    m_strips->Disable();
    // Start waits for the ready timer, Stop for a recording and Current Print for OnSampleFull.
    m_start->Disable();
    m_stop->Disable();
    m_currentPrint->Disable();
    // SetValue and SetSelection send no events in wxWidgets, so filling in the stored values does
    // not call the view.
    m_pfFilter->SetValue(Store::Filter50Hz != 0);
    m_emgFilter->SetValue(Store::FilterEMG != 0);
    m_baseFilter->SetValue(Store::FilterBase != 0);
    m_stripMarks.Reset(Text("IDS_TXT_035", "Strip "));

    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); });
    m_stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStop(); });
    m_exit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExit(); });
    m_recordStrip->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecordStrip(); });
    m_currentPrint->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartStripPrint(0); });
    m_speed->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnSpeedChange(e.GetSelection()); });
    m_gain->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnGainChange(e.GetSelection()); });
    m_style->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnStyleChange(e.GetSelection()); });
    m_channel->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { m_view->OnSampleNotify(8, 0, e.GetSelection()); });
    m_pfFilter->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_view->OnSampleNotify(3, 0, e.IsChecked()); });
    m_baseFilter->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_view->OnSampleNotify(4, 0, e.IsChecked()); });
    m_emgFilter->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_view->OnSampleNotify(15, 0, e.IsChecked()); });
    m_strips->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnStripClick(static_cast<int>(e.GetIndex())); });
    Bind(wxEVT_TIMER, &CCollectFView::OnTimer, this);

    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    m_time->SetClock(local.tm_hour, local.tm_min, local.tm_sec);
    m_time->SetLamp(0);
    // The timers share OnTimer and are told apart by the ids from the initialiser list. The ready
    // timer polls until Start may be enabled, the caption comes once after 10 ms, and ShowAlarm
    // starts the blink timer when needed.
    m_clockTimer.Start(1000);
    m_readyTimer.Start(1978);
    m_captionTimer.StartOnce(10);
    // Queued, so that sampling starts from the event loop after the constructors of the form and
    // the frame are through.
    CallAfter([this] {
        if (m_view != nullptr)
            m_view->StartMonitoring();
    });
}

CCollectFView::~CCollectFView()
{
    // A running print reports through CallAfter on this form, so its thread has to end before the
    // form goes. SaveStyle can still read m_style, since child windows are destroyed after this
    // body.
    if (m_stripPrinter)
        m_stripPrinter->Wait();
    m_clockTimer.Stop();
    m_blinkTimer.Stop();
    m_readyTimer.Stop();
    m_captionTimer.Stop();
    SaveStyle();
}

void CCollectFView::SaveStyle()
{
    // The layout is kept for part 0 only, under its lead count. An empty style choice gives
    // wxNOT_FOUND, -1, and is saved as 0.
    if (m_part != 0 || m_leadCount == 0)
        return;
    CIniFile ini(m_context.programDir + "Settings.ini");
    WaveStyle style;
    style.style = std::max(0, m_style->GetSelection());
    std::copy(m_addLead, m_addLead + 3, style.addLead);
    WriteWaveStyle(ini, m_leadCount, style);
}

void CCollectFView::OnTimer(wxTimerEvent& event)
{
    switch (event.GetId()) {
    case 1: {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        m_time->SetClock(local.tm_hour, local.tm_min, local.tm_sec);
        break;
    }
    case 2:
        // Each tick shows the other phase, so at 500 ms the icon goes through on and off once a
        // second.
        m_alarm->SetAlarm(m_alarmBits, m_blinkPhase != 0, true, m_alarmKind);
        m_alarm->ShowAlarmIcon(m_alarmBits, m_blinkPhase != 0);
        m_blinkPhase ^= 1;
        break;
    case 3:
        // The model TAVROY has to deliver data before Start is offered; other models pass at the
        // first tick. After OnStart the same check brings back Start and Stop. During a print
        // Start stays off, and OnStripPrintDone enables it.
        if (m_view->DataArrived() || m_context.deviceModel != "TAVROY") {
            m_readyTimer.Stop();
            m_start->Enable(m_printing == 0);
            if (m_recording != 0)
                m_stop->Enable();
        }
        break;
    case 4:
        m_alarm->SetCaption(Text("IDS_TXT_271", "Patient") + ":" + m_context.currentCase.CaseName);
        break;
    default:
        break;
    }
}

// Serves as both Start and Restart. Marks, history, texts and m_recording are reset first and the
// view is told last, so that reports of the new recording find the form ready for them.
void CCollectFView::OnStart()
{
    // A restart during a print would throw away the analysis copy it reads.
    if (m_ended || m_exiting || m_printing != 0)
        return;
    m_speed->Enable();
    m_gain->Enable();
    m_style->Enable(m_part == 0);
    m_blinkTimer.Stop();
    m_alarm->Refresh(false);
    m_strips->DeleteAllItems();
    m_strips->Disable();
    m_stop->Enable();
    m_help->SetValue(WText(kHelpTexts[1].first, kHelpTexts[1].second));
    m_recordStrip->SetLabel(WText("IDS_TXT_264", "Record ECG Strip"));
    m_recordStrip->Enable();
    m_stripMarks.Reset(Text("IDS_TXT_035", "Strip "));
    m_recording = 1;
    m_start->SetLabel(WText("IDS_TXT_272", "Restart"));
    m_firstStart = 0;
    m_dots->AddPoint(0, true);
    m_time->SetText(Text("IDS_TXT_269", "Recording"));
    m_band->SetBeatText("0 beat");
    m_band->SetRateText("0 bpm");
    std::fill(std::begin(m_hrHistory), std::end(m_hrHistory), 0);
    ShowHistory();
    // Both buttons stay off until the ready timer, now polling every 10 ms, brings them back.
    m_start->Disable();
    m_stop->Disable();
    m_readyTimer.Start(10);
    m_currentPrintAllowed = 0;
    m_currentPrint->Disable();
    m_view->OnSampleNotify(0, 0, 0);
}

void CCollectFView::OnStop()
{
    if (m_recording != 1 || m_ended)
        return;
    m_recording = 0;
    // With marks, the strip button now means printing and stays off until OnStripClick chooses a
    // row. That click also brings back speed and gain, which are disabled below.
    if (m_stripMarks.count > 0) {
        m_strips->Enable();
        m_recordStrip->SetLabel(WText("IDS_TXT_265", "Print ECG Strip"));
        m_help->SetValue(WText(kHelpTexts[2].first, kHelpTexts[2].second));
        m_recordStrip->Disable();
    } else {
        m_help->SetValue(WText(kHelpTexts[3].first, kHelpTexts[3].second));
    }
    m_time->SetText(Text("IDS_TXT_270", "Stopped"));
    ShowAlarm(0, false, 0);
    m_readyTimer.Stop();
    m_start->Enable(m_printing == 0);
    m_speed->Disable();
    m_gain->Disable();
    m_style->Disable();
    m_view->OnSampleNotify(1, 0, 0);
}

void CCollectFView::OnExit()
{
    // One Exit at a time: a second click or a time limit arriving while the
    // question is open does nothing.
    if (m_exiting || m_ended)
        return;
    m_exiting = true;
    m_context.printPowerFilter = Store::Filter50Hz;
    m_context.printBaseFilter = Store::FilterBase;
    m_context.printEmgFilter = Store::FilterEMG;
    m_recording = 0;
    m_strips->Disable();
    m_readyTimer.Stop();
    bool goOn = true;
    // False means that the operator chose to stay; the flag is released so that Exit works again.
    if (!m_view->EndPart(goOn)) {
        m_exiting = false;
        return;
    }
    // From here on OnSampleNotify drops reports still in the queue, and OnStart, OnStop and
    // StartStripPrint refuse to act.
    m_ended = true;
    auto* frame = dynamic_cast<CCollectFrm*>(GetParent());
    const int part = m_part;
    if (frame != nullptr) {
        // The window goes at the next idle time; the next part may open
        // before that.
        if (g_openWindow == frame)
            g_openWindow = nullptr;
        m_context.acquisitionOpen = 0;
        // The frame is a page of the main frame: hiding it as a top-level
        // window made GTK complain (gtk_window_move on no window). Its
        // contents go out of sight instead.
        Hide();
        frame->Destroy();
    }
    // The main window goes on once this window is gone.
    PostMainWindowMessage(WM_SAMPLE_END, 0, MakeSampleEnd(goOn, part));
}

void CCollectFView::OnSpeedChange(int index)
{
    if (index < 0 || index > 2)
        return;
    m_speedIndex = index;
    m_alarm->SetSpeedText(std::string("Speed:") + kSpeeds[index] + Text("IDC_UNIT_SPEED", "mm/s"));
    // A new speed makes the view redraw its background, so a chosen strip has to be drawn again
    // afterwards. While recording, the running trace is shown instead.
    m_view->OnSampleNotify(5, 0, index);
    if (m_stripMarks.printIndex >= 0 && m_recording == 0)
        m_view->ShowStoredStrip(m_stripMarks.printIndex, m_stripMarks);
}

void CCollectFView::OnGainChange(int index)
{
    if (index < 0 || index > 2)
        return;
    m_gainIndex = index;
    m_alarm->SetGainText(std::string("Gain:") + kGains[index] + Text("IDC_UNIT_GAIN", "mm/mV"));
    m_view->OnSampleNotify(6, 0, index);
    if (m_stripMarks.printIndex >= 0 && m_recording == 0)
        m_view->ShowStoredStrip(m_stripMarks.printIndex, m_stripMarks);
}

void CCollectFView::OnStyleChange(int index)
{
    m_layout = index;
    m_view->OnSampleNotify(7, 0, index);
}

void CCollectFView::OnRecordStrip()
{
    // One button with two jobs: during a recording it marks a strip at the current second,
    // afterwards it prints the chosen one.
    if (m_recording != 1) {
        if (m_stripMarks.count > 0 && m_stripMarks.printIndex >= 0)
            StartStripPrint(1);
        return;
    }
    // Marks are kept in whole seconds, which is how the file is addressed later: 12,345 displayed
    // frames give second 12.
    const int second = static_cast<int>(m_view->GetDisplayedCount() / 1000);
    // Taken before Add, so it is the index of the new mark. When Add refuses, the list is left
    // alone too, which keeps its rows in step with the marks.
    const int row = m_stripMarks.count;
    const std::time_t now = std::time(nullptr);
    if (!m_stripMarks.Add(second, now))
        return;
    m_strips->InsertItem(row, wxString::FromUTF8(m_stripMarks.labels[row]));
    m_strips->SetItem(row, 1, FormatElapsed(second));
    m_strips->SetItem(row, 2, FormatClock(now));
}

void CCollectFView::OnStripClick(int row)
{
    if (row < 0 || row >= m_stripMarks.count)
        return;
    m_stripMarks.printIndex = row;
    m_stripMarks.viewIndex = row;
    // The view handles this within the call, so the address of the member is enough. It must not
    // go through PostSampleNotify, whose 32-bit lParam would cut a pointer short.
    m_view->OnSampleNotify(9, row, reinterpret_cast<intptr_t>(&m_stripMarks));
    m_speed->Enable();
    m_gain->Enable();
    if (m_context.demoPlayback != 1)
        m_recordStrip->Enable();
}

void CCollectFView::ShowHistory()
{
    m_band->SetHistory(m_hrHistory);
}

// Keeps bits and kind for the blink timer, which shows them until they are replaced. A new alarm
// during blinking changes what is shown but not the rhythm, as the timer is not restarted. An
// inactive alarm stops the blinking, whichever kind started it.
void CCollectFView::ShowAlarm(int bits, bool active, int kind)
{
    m_alarmBits = bits;
    m_alarmKind = kind;
    if (active) {
        m_alarm->SetAlarm(bits, true, true, kind);
        if (!m_blinkTimer.IsRunning()) {
            m_alarm->ShowAlarmIcon(bits, m_blinkPhase != 0);
            m_blinkPhase ^= 1;
            m_blinkTimer.Start(500);
        }
    } else {
        m_alarm->SetAlarm(bits, false, false, kind);
        m_blinkTimer.Stop();
        m_alarm->Refresh(false);
    }
}

void CCollectFView::TimeLimit()
{
    // The message below runs a nested event loop; a second elapsed-second
    // report arriving meanwhile must not stop or exit again.
    if (m_inLimit)
        return;
    m_inLimit = true;
    // Stopping first sets m_recording to 0, so later second reports no longer meet the limit
    // condition while a message is open.
    OnStop();
    if (wxMDIParentFrame* frame = m_context.MainFrame())
        frame->Maximize(true);
    std::string problem;
    const SamplingChoice choice =
        ReadProgramSamplingChoice(m_context.programDir, Store::DeviceType, Store::bCalVCG != 0, &problem);
    if (!problem.empty()) {
        WriteLog("recording choice: " + problem);
        wxMessageBox(WText("IDS_TXT_SMPSETTINGS_UNREAD",
                           "The recording settings could not be read; the choice starts from the defaults:") +
                         "\n" + wxString::FromUTF8(problem),
                     wxString(), wxOK | wxICON_WARNING, this);
    }
    const AcquisitionPlan& plan = m_context.plan;
    // With bFastHM set and neither m_frankOn nor m_deriveVcg in the plan, the message is left out
    // and the recording ends without a click.
    if (choice.showLimitTime && (Store::bFastHM == 0 || plan.m_frankOn != 0 || plan.m_deriveVcg != 0))
        wxMessageBox(WText("IDS_TXT_321", "The recording time has been reached."), wxString(), wxOK, this);
    OnExit();
}

void CCollectFView::OnSampleNotify(int kind, int low, intptr_t lParam)
{
    if (m_ended)
        return;
    switch (kind) {
    case kNotifyHeartRate: {
        const int rate = low;
        m_lastHeartRate = rate;
        // A rate of 0 shows dashes and stays out of the history and the dots, so it does not
        // appear there as a drop to zero. m_lastHeartRate does take the 0 and hands it to a
        // current print.
        if (rate == 0) {
            m_band->SetRateText("-- bpm");
            break;
        }
        m_band->SetRateText(std::to_string(rate) + " bpm");
        // Shifts the 20 values one place to the left: the oldest, at index 0, drops out and the
        // newest goes to index 19.
        std::move(m_hrHistory + 1, m_hrHistory + 20, m_hrHistory);
        m_hrHistory[19] = rate;
        ShowHistory();
        m_dots->AddPoint(rate, false);
        break;
    }
    case kNotifySeconds: {
        m_band->SetElapsed(lParam);
        const AcquisitionPlan& plan = m_context.plan;
        const int timed = m_part == 0 ? plan.m_wilsonTimed : plan.m_frankTimed;
        const int limit = m_part == 0 ? plan.m_wilsonSeconds : plan.m_frankSeconds;
        // The limit of the part applies only while recording, so monitoring may run on for longer.
        if (m_recording == 1 && TimeLimitReached(timed, limit, lParam))
            TimeLimit();
        break;
    }
    case kNotifyLeadOff: {
        const AlarmBits bits = LeadOffBits(m_context.deviceModel, static_cast<int32_t>(lParam), m_leadCount);
        if (bits.shown)
            ShowAlarm(bits.bits, bits.active, 0);
        break;
    }
    case kNotifyBeats:
        // The beat count sits in the upper 16 bits: 0x00050000 gives 5. The mask removes the sign
        // bits that the shift brings in for a negative value.
        m_band->SetBeatText(std::to_string((lParam >> 16) & 0xFFFF) + "beat");
        if (m_hrSound == 1) {
            wxBell();
            m_time->SetLamp(1);
        } else {
            m_time->SetLamp(0);
        }
        break;
    case kNotifyPower: {
        static const char* keys[5] = {"IDS_TXT_443", "IDS_TXT_444", "IDS_TXT_445", "IDS_TXT_446", "IDS_TXT_447"};
        if (lParam >= 0 && lParam <= 4)
            m_alarm->SetStateText(static_cast<int>(lParam), Text(keys[lParam], ""));
        else
            m_alarm->Refresh(false);
        break;
    }
    case kNotifyOverload: {
        const AlarmBits bits = OverloadBits(static_cast<int32_t>(lParam), m_leadCount);
        ShowAlarm(bits.bits, bits.active, 1);
        break;
    }
    case kNotifyCommLost:
        ShowAlarm(lParam == 1 ? -1 : 0, lParam == 1, 3);
        break;
    default:
        break;
    }
}

void CCollectFView::OnSampleFull(int lParam)
{
    // The permission is kept apart from the button, because the button is also off during a print
    // and OnStripPrintDone restores it from m_currentPrintAllowed. A demo is not given the
    // permission.
    if (lParam == 0) {
        m_currentPrint->Disable();
        m_currentPrintAllowed = 0;
    } else if (m_context.demoPlayback != 1) {
        m_currentPrint->Enable(m_printing == 0);
        m_currentPrintAllowed = 1;
    }
}

// Mode 0 prints the last seconds of the running recording, mode 1 the chosen strip. The samples
// are read here, on the window's thread, and moved into the job, so the print thread needs nothing
// from the form but the callback. False means that no print was started; a failed read is also
// logged.
bool CCollectFView::StartStripPrint(int mode)
{
    if (m_ended || m_exiting || m_printing != 0 || m_leadCount <= 0)
        return false;
    if (mode == 0 && m_currentPrintAllowed == 0)
        return false;
    if (!m_stripPrinter)
        m_stripPrinter = std::make_unique<CLiveStripPrinter>();
    if (m_stripPrinter->Busy())
        return false;
    m_stripPrintMode = mode;
    if (mode == 0)
        m_printSeconds = LiveStripSeconds(m_speedIndex);
    // The filters are taken from the check boxes as they stand now, while OnExit takes them from
    // the store.
    m_context.printPowerFilter = m_pfFilter->GetValue() ? 1 : 0;
    m_context.printBaseFilter = m_baseFilter->GetValue() ? 1 : 0;
    m_context.printEmgFilter = m_emgFilter->GetValue() ? 1 : 0;
    const int part = m_part == 1 ? 1 : 0;
    LiveStripJob job;
    std::string error;
    bool read = false;
    if (mode == 0) {
        // Only what the analysis copy holds: it may lag the raw file.
        read = ReadLiveStripTail(g_casePaths.filtered[part], g_casePaths.pace[part], m_leadCount, m_printSeconds,
                                 job.data, job.pace, error);
    } else {
        const int index = m_stripMarks.printIndex;
        read = index >= 0 && index < m_stripMarks.count &&
               ReadLiveStripAt(g_casePaths.filtered[part], m_leadCount, m_stripMarks.startSecond[index],
                               LiveStripSeconds(m_speedIndex), job.data, error);
    }
    if (!read || job.data.frames <= 0) {
        WriteLog("live strip print: " + (error.empty() ? std::string("no samples yet") : error));
        return false;
    }
    job.data.patient = m_context.currentCase;
    // The last heart rate belongs to the end of the recording, so a strip marked earlier is
    // printed without it.
    if (mode == 0)
        job.data.global.m_nHR = m_lastHeartRate;
    job.speedIndex = m_speedIndex;
    job.gain = kGainValues[std::clamp(m_gainIndex, 0, 2)];
    job.paper = Store::A4 != 0 ? 1 : 0;
    job.title = m_context.currentCase.CaseID + " " + m_context.currentCase.CaseName + " " +
                Text("IDS_TXT_CURPRINT", "Current Print");
    job.pdfCopy = m_stripPdfCopy;
    job.powerFilter = m_context.printPowerFilter != 0;
    job.baseFilter = m_context.printBaseFilter != 0;
    job.emgFilter = m_context.printEmgFilter != 0;
    // The thread reports through the window's own queue; the form waits for
    // the thread before it goes, so the queued end never finds it gone.
    const bool started =
        m_stripPrinter->Start(std::move(job), [this](LiveStripResult result, const std::string& detail) {
            CallAfter([this, result, detail] { OnStripPrintDone(static_cast<int>(result), detail); });
        });
    if (!started)
        return false;
    // Setting this after Start is early enough: the end is reported through CallAfter and cannot
    // be handled before this function returns. OnStripPrintDone ignores a report that finds
    // m_printing at 0.
    m_printing = 1;
    m_start->Disable();
    m_exit->Disable();
    m_currentPrint->Disable();
    m_recordStrip->Disable();
    return true;
}

void CCollectFView::OnStripPrintDone(int result, const std::string& detail)
{
    if (m_printing == 0)
        return;
    m_printing = 0;
    ++m_printsDone;
    switch (static_cast<LiveStripResult>(result)) {
    case LiveStripResult::NoPrinter:
        m_lastPrintMessage = Text("IDS_TXT_CHECK", "No printer is installed.");
        WriteLog("live strip print: no printer");
        if (!m_ended)
            wxMessageBox(wxString::FromUTF8(m_lastPrintMessage), "Corvella", wxOK | wxICON_WARNING, this);
        break;
    case LiveStripResult::Failed:
        m_lastPrintMessage = detail;
        WriteLog("live strip print failed: " + detail);
        break;
    case LiveStripResult::Printed:
        m_lastPrintMessage.clear();
        WriteLog("live strip print: job " + detail);
        break;
    }
    if (m_ended)
        return;
    m_exit->Enable();
    // The buttons follow the state of now, not the one before the print, because the recording may
    // have been stopped meanwhile. Current Print needs a running recording, the strip button a
    // recording or a chosen mark.
    m_currentPrint->Enable(m_currentPrintAllowed != 0 && m_recording == 1);
    m_recordStrip->Enable(m_recording == 1 || (m_stripMarks.count > 0 && m_stripMarks.printIndex >= 0));
    // While the ready timer runs, its handler decides about Start.
    if (!m_readyTimer.IsRunning())
        m_start->Enable();
}

// --- Frame -----------------------------------------------------------------------

CCollectFrm::CCollectFrm(wxMDIParentFrame* parent, const AcquisitionWindowContext& context)
    : wxMDIChildFrame(parent, wxID_ANY,
                      wxString::FromUTF8(context.currentCase.CaseName + Text("IDS_TXT_098", " - Acquisition")),
                      wxDefaultPosition, wxDefaultSize, wxCAPTION | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX),
      m_context(context)
{
    // The frame's style has no close box, so the operator leaves through the form's Exit, which
    // undoes these two settings.
    context.acquisitionOpen = 1;
    g_openWindow = this;
    m_pForm = new CCollectFView(this, context);
    m_pCollectView = m_pForm->m_view;
    Maximize(true);
    Show(true);
    if (context.translateMainMenu)
        context.translateMainMenu();
}

CCollectFrm::~CCollectFrm()
{
    // After Exit, g_openWindow is null or already points to the next part's frame. Clearing
    // without this check would declare that new window closed.
    if (g_openWindow == this) {
        g_openWindow = nullptr;
        m_context.acquisitionOpen = 0;
    }
}

// Opens the window for the part that is next by the plan. Null means that there is no part to
// record, no main frame, or an acquisition window still open. The frame is deleted by wxWidgets
// through Destroy, so callers must not delete it.
CCollectFrm* OpenAcquisitionWindow(const AcquisitionWindowContext& context)
{
    const AcquisitionPlan& plan = context.plan;
    const PartChoice choice =
        ChoosePart(plan.m_wilsonLeadCode, plan.m_wilsonState, plan.m_frankOn, plan.m_frankState, plan.m_firstPart);
    wxMDIParentFrame* parent = context.MainFrame();
    if (choice.leadCount == 0 || parent == nullptr || g_openWindow != nullptr)
        return nullptr;
    // The link is made at the first opening and kept in the context for later parts. The settings
    // below are copied at each opening, so changes made in between take effect.
    if (!context.cartLink) {
        context.cartLink = std::make_unique<CCartLinkHost>();
        context.cartLink->appDir = context.programDir;
    }
    CCartLinkHost& host = *context.cartLink;
    host.settings.DeviceType = Store::DeviceType;
    host.settings.FilterBase = Store::FilterBase;
    host.settings.BaseLineType = Store::BaseLineType;
    host.m_demo = context.demoPlayback == 1 ? 1 : 0;
    host.m_wilsonLeadCode = std::max(1, plan.m_wilsonLeadCode);
    host.casePace = context.currentCase.CasePace;
    // The handler outlives this call, so it holds its own copy of the function that finds the main
    // frame and looks the frame up when a message appears.
    host.onMessage = [mainFrame = context.mainFrame](const std::string& key, LinkMessageIcon icon) {
        const std::string text = g_language.GetString(key);
        wxMessageBox(wxString::FromUTF8(text.empty() ? key : text), "Corvella",
                     wxOK | (icon == LinkMessageIcon::Warning ? wxICON_WARNING : wxICON_INFORMATION),
                     mainFrame ? mainFrame() : nullptr);
    };
    return new CCollectFrm(parent, context);
}

// Null from OnExit on, although the frame itself is destroyed a little later.
CCollectFrm* CurrentAcquisitionWindow()
{
    return g_openWindow;
}
