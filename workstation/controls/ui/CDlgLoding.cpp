/*
 * Shows a wait window while a job runs on a worker thread and closes it with the job's result.
 * OnInit starts the animation and queues OnLoadingStart, which starts the worker; the worker
 * queues OnLoadingEnd, which joins it and ends the modal loop. m_running is true in between and
 * makes the key and close handlers refuse to end the dialog.
 */
#include "workstation/controls/ui/CDlgLoding.h"

#include <wx/animate.h>
#include <wx/dcbuffer.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cmath>
#include <system_error>

namespace {

constexpr int kWheelSpokes = 12;
// Twelve steps of 80 ms turn the wheel once in 960 ms.
constexpr int kWheelPeriod_ms = 80;

} // namespace

CDlgLoding::CDlgLoding(int kind, std::string firstText, std::string secondText, wxWindow* parent,
                       WaitJobServices services, std::string settingsIniPath, const std::string& pictureFolder)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kSize_px, kSize_px), wxBORDER_NONE),
      m_kind(kind), m_firstText(std::move(firstText)), m_secondText(std::move(secondText)),
      m_services(std::move(services)), m_settingsIni(std::move(settingsIniPath)), m_wheel(this)
{
    SetBackgroundColour(*wxWHITE);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxString gif = wxString::FromUTF8(pictureFolder + "progress.gif");
    if (!pictureFolder.empty() && wxFileName::FileExists(gif)) {
        // Silences wxWidgets' own error message for a picture that cannot be loaded; m_picture
        // then stays null and the drawn wheel is used.
        wxLogNull quiet;
        wxAnimation animation;
        if (animation.LoadFile(gif) && animation.IsOk()) {
            m_picture = new wxAnimationCtrl(this, kPictureId, animation);
            m_picture->SetBackgroundColour(*wxWHITE);
        }
    }
    Bind(wxEVT_INIT_DIALOG, &CDlgLoding::OnInit, this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_wheelStep = (m_wheelStep + 1) % kWheelSpokes;
        Refresh(false);
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // Returning without Skip swallows the key, so the dialog's default handling of Enter and
        // Escape never sees it.
        if (m_running && (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER))
            return;
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (m_running && event.CanVeto()) {
            event.Veto();
            return;
        }
        event.Skip();
    });
}

CDlgLoding::~CDlgLoding()
{
    m_wheel.Stop();
    // Destroying a std::thread that is still joinable ends the program, so the join must come
    // before the members go.
    Join();
}

void CDlgLoding::Join()
{
    if (m_worker.joinable())
        m_worker.join();
}

void CDlgLoding::OnInit(wxInitDialogEvent& event)
{
    event.Skip();
    SetSize(kSize_px, kSize_px);
    CentreOnParent();
    if (m_picture) {
        m_picture->CentreOnParent();
        m_picture->Play();
    } else {
        m_wheel.Start(kWheelPeriod_ms);
    }
    // The job starts once the modal loop runs and the window shows.
    CallAfter([this] { OnLoadingStart(m_kind); });
}

void CDlgLoding::OnLoadingStart(int kind)
{
    // A finished worker stays joinable until OnLoadingEnd has run; assigning a new thread over it
    // would end the program.
    if (m_running || m_worker.joinable())
        return;
    if (kind != kWaitJobPortSearch && kind != kWaitJobCaseIdPrefix && kind != kWaitJobMergeDatabase) {
        OnLoadingEnd(0, kWaitJobError);
        return;
    }
    // Set before the thread exists, so closing is refused from the job's first moment; the catch
    // block takes it back if no thread could be created.
    m_running = true;
    try {
        m_worker = std::thread([this, kind] {
            const int result = RunWaitJob(kind, m_firstText, m_secondText, m_settingsIni, m_services);
            CallAfter([this, result] { OnLoadingEnd(0, result); });
        });
    } catch (const std::system_error&) {
        m_running = false;
        OnLoadingEnd(0, kWaitJobError);
    }
}

void CDlgLoding::OnLoadingEnd(int code, int result)
{
    if (code != 0)
        return;
    Join(); // the worker's last act was the hand-over above
    m_running = false;
    m_wheel.Stop();
    if (m_picture)
        m_picture->Stop();
    // EndModal may only be called on a dialog shown with ShowModal; otherwise just the return code
    // is kept.
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

void CDlgLoding::OnPaint()
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (m_picture)
        return;
    // Our own wheel: twelve spokes, the leading one darkest.
    const wxSize size = GetClientSize();
    const double cx = size.x / 2.0;
    const double cy = size.y / 2.0;
    const double outer = std::min(size.x, size.y) * 0.35;
    const double inner = outer * 0.45;
    for (int i = 0; i < kWheelSpokes; ++i) {
        // Age counts steps behind the leading spoke: at step 0 spoke 0 has age 0 and grey 40,
        // spoke 11 has age 1 and grey 55, and spoke 1 has age 11 and grey 205.
        const int age = (m_wheelStep - i + kWheelSpokes) % kWheelSpokes;
        const int grey = 40 + age * 180 / kWheelSpokes;
        dc.SetPen(wxPen(wxColour(grey, grey + 8 > 255 ? 255 : grey + 8, 255), 6));
        const double angle = 2 * M_PI * i / kWheelSpokes;
        dc.DrawLine(wxRound(cx + inner * std::cos(angle)), wxRound(cy + inner * std::sin(angle)),
                    wxRound(cx + outer * std::cos(angle)), wxRound(cy + outer * std::sin(angle)));
    }
}
