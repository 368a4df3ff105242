/*
 * Fills the start page's pane with either a stretched picture or a list of the current case's
 * details. The panel paints the picture and the list lies over it as a child, so showing or hiding
 * the list decides which one is seen. CreateViewWindow has to come first, then OnInitialUpdate,
 * which builds the columns and rows; after that ShowCaseInfo fills in values and InitCaseInfoList
 * renews captions. The setting MainBmp is read both when the view starts and at each paint.
 */
#include "workstation/app/CEcgView.h"

#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/ShellArt.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseListText.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/core/ui/UserMessageEvent.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/dcbuffer.h>
#include <algorithm>
#include <wx/imaglist.h>

namespace {

constexpr int ID_DETAILS_LIST = 1591;

wxString Text(const char* key)
{
    return wxString::FromUTF8(g_language.GetString(key));
}

wxString U8(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// `field` runs from 0 to 3 and is not checked; callers pass a row number less
// kFirstCustomDetailRow.
const std::string& CustomCaption(int field)
{
    static const std::string* const kCaptions[] = {&CSystemSettingStore::Custom1, &CSystemSettingStore::Custom2,
                                                   &CSystemSettingStore::Custom3, &CSystemSettingStore::Custom4};
    return *kCaptions[field];
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CEcgView, CFramedView);

CEcgView::CEcgView()
{
    // No separator is added, so m_appDir has to end with one. If loading fails, the panel paints
    // just its background.
    m_pictureLoaded = m_picture.LoadFromFile(wxGetApp().m_appDir + "MainPic.jpg");
}

CEcgView::~CEcgView() = default;

wxWindow* CEcgView::CreateViewWindow(wxWindow* parent)
{
    // The picture is scaled to the whole panel, so a change of size must repaint all of it, not
    // just the uncovered strip.
    m_window = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0), wxFULL_REPAINT_ON_RESIZE);
    // wxAutoBufferedPaintDC requires this style; the system then no longer erases the background,
    // and OnPaintWindow clears it itself.
    m_window->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_list = new wxListCtrl(m_window, ID_DETAILS_LIST, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    m_window->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaintWindow(); });
    m_window->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        OnSizeWindow();
        event.Skip();
    });
    return m_window;
}

bool CEcgView::OnClose(bool deleteWindow)
{
    // The base class may refuse to close; the view is deactivated only when it agrees.
    if (!CFramedView::OnClose(deleteWindow))
        return false;
    Activate(false);
    return true;
}

void CEcgView::OnInitialUpdate()
{
    CQuillon2App& app = wxGetApp();
    if (app.m_reanalysing != 0 || m_window == nullptr)
        return;
    ShowPageTitle();
    TranslateDialog(m_window, "IDD_ECGDLG");

    m_rowIcons = std::make_unique<wxImageList>(16, 16, true, kDetailIconCount);
    for (int i = 0; i < kDetailIconCount; ++i)
        m_rowIcons->Add(DetailRowBitmap(i));
    // SetImageList does not take ownership, so m_rowIcons keeps the images alive for the list.
    // They are added in index order because each row's detail.icon is an index into them.
    m_list->SetImageList(m_rowIcons.get(), wxIMAGE_LIST_SMALL);
    // Gives the list its real size first, as BuildCaseInfoList takes its column widths from it.
    OnSizeWindow();
    // The rows must exist before a case is shown: ShowCaseInfo does nothing while the list has
    // fewer than kCaseDetailRowCount.
    BuildCaseInfoList();

    if (CSystemSettingStore::MainBmp == 0 && app.m_startFrame != nullptr)
        SendUserMessage(app.m_startFrame, WM_SHOW_CASEINFO);
    ShowPicture(CSystemSettingStore::MainBmp);
}

void CEcgView::ShowPageTitle()
{
    if (wxDocument* doc = GetDocument()) {
        // The page's own caption: IDS_TXT_374 is the Quick Print item's text.
        doc->SetTitle(Text("IDS_TXT_START_PAGE"));
        if (wxWindow* frame = GetFrame())
            frame->SetLabel(doc->GetTitle());
    }
}

void CEcgView::BuildCaseInfoList()
{
    m_list->ClearAll();
    // Forgetting the last width makes the OnSizeWindow call at the end set the columns again, in
    // case a scroll bar for the new rows has narrowed the client area.
    m_columnsWidth = 0;
    const int width = m_list->GetClientSize().x;
    m_list->InsertColumn(0, Text("IDS_TXT_012"), wxLIST_FORMAT_LEFT, width / 4);
    m_list->InsertColumn(1, Text("IDS_TXT_013"), wxLIST_FORMAT_LEFT, width / 2);
    m_list->InsertColumn(2, " ");
    for (int row = 0; row < kCaseDetailRowCount; ++row) {
        const CaseDetailRow& detail = kCaseDetailRows[row];
        // A row without a caption key is one of the four custom fields, whose caption comes from
        // the settings.
        const wxString caption =
            detail.captionKey != nullptr ? Text(detail.captionKey) : U8(CustomCaption(row - kFirstCustomDetailRow));
        m_list->InsertItem(row, caption, detail.icon);
    }
    OnSizeWindow();
}

// Changes texts in place, so the values in the second column stay, whereas BuildCaseInfoList would
// clear them.
void CEcgView::InitCaseInfoList()
{
    if (m_list == nullptr)
        return;
    wxListItem heading;
    // With only the text in the mask, the column widths are left alone.
    heading.SetMask(wxLIST_MASK_TEXT);
    heading.SetText(Text("IDS_TXT_012"));
    m_list->SetColumn(0, heading);
    heading.SetText(Text("IDS_TXT_013"));
    m_list->SetColumn(1, heading);
    for (int row = 0; row < kCaseDetailRowCount && row < m_list->GetItemCount(); ++row) {
        const CaseDetailRow& detail = kCaseDetailRows[row];
        m_list->SetItem(row, 0,
                        detail.captionKey != nullptr ? Text(detail.captionKey)
                                                     : U8(CustomCaption(row - kFirstCustomDetailRow)),
                        detail.icon);
    }
}

void CEcgView::ShowCaseInfo(const CASE_INFO& c)
{
    if (m_list == nullptr || m_list->GetItemCount() < kCaseDetailRowCount)
        return;
    const std::string age = CaseAgeText(c.CaseAge, c.CaseAgeDay, CSystemSettingStore::AgePre == 1,
                                        g_language.GetString("IDS_TXT_380"), g_language.GetString("IDS_TXT_382"));
    // The position in this array is the row number, so it must follow the order of
    // kCaseDetailRows; Custom1 to Custom4, for instance, stand at 16 to 19.
    const std::string values[kCaseDetailRowCount] = {
        c.CaseID,
        c.CaseName,
        CaseSexText(c.CaseSex, g_language.GetString("IDS_TXT_MALE"), g_language.GetString("IDS_TXT_FEMALE")),
        CaseBirthdayText(c.CaseBirthday.wYear, c.CaseBirthday.wMonth, c.CaseBirthday.wDay),
        age,
        BodyMeasureText(c.CaseHeight),
        BodyMeasureText(c.CaseWeight),
        c.Office,
        c.CaseDoorID,
        c.CaseBedID,
        c.CaseHistoryID,
        c.CaseInHospitalID,
        c.CaseIDCard,
        c.CaseInsureID,
        c.CaseTel,
        c.CaseAddress,
        c.Custom1,
        c.Custom2,
        c.Custom3,
        c.Custom4,
        CaseCheckTimeText(c.CheckTime.wYear, c.CheckTime.wMonth, c.CheckTime.wDay, c.CheckTime.wHour,
                          c.CheckTime.wMinute, c.CheckTime.wSecond),
        CaseLeadSystemsText(c.SampleFasion),
        wxGetApp().m_archiveDir + "/" + c.CaseID,
        c.PhysicianName,
        c.PhysicianTel,
        TextOnOneLine(c.CaseRemark), // a list row has one line
    };
    // Without a current case (the last one deleted) nothing is shown: an
    // empty record's time of making and the bare Archive folder are no case's.
    const bool noCase = c.CaseID.empty();
    for (int row = 0; row < kCaseDetailRowCount; ++row)
        m_list->SetItem(row, 1, noCase ? wxString() : U8(values[row]));
    // The captions may have changed in the settings since the rows were made. No image is passed,
    // which leaves each row's icon as it is.
    for (int field = 0; field < 4; ++field)
        m_list->SetItem(kFirstCustomDetailRow + field, 0, U8(CustomCaption(field)));
}

// Only the list is switched here. OnPaintWindow looks at MainBmp itself, so the picture appears
// only if that setting is non-zero too.
void CEcgView::ShowPicture(int show)
{
    if (m_list == nullptr)
        return;
    m_list->Show(show == 0);
    m_window->Refresh();
}

bool CEcgView::IsListShown() const
{
    return m_list != nullptr && m_list->IsShown();
}

void CEcgView::OnPaintWindow()
{
    wxAutoBufferedPaintDC dc(m_window);
    dc.SetBackground(wxBrush(m_window->GetBackgroundColour()));
    dc.Clear();
    if (CSystemSettingStore::MainBmp != 0 && m_pictureLoaded) {
        m_picture.Render(dc, wxRect(m_window->GetClientSize()));
        DrawPictureTexts(dc, m_window->GetClientSize());
    }
}

void CEcgView::DrawPictureTexts(wxDC& dc, const wxSize& size)
{
    // The picture (800 x 600) leaves room for its two lines, which are in
    // the interface's language and so are not part of it; they stretch
    // with it and shrink to stay inside it.
    constexpr double kPictureWidth = 800, kPictureHeight = 600;
    // A pane of 400 x 300 gives 0.5 for both: the left margin becomes 32, and the title starts 12
    // pixels high at y 85.
    const double sx = size.x / kPictureWidth, sy = size.y / kPictureHeight;
    const struct {
        const char* key;
        double y;
        double height_px;
    } lines[] = {{"IDS_TXT_MAINPIC_TITLE", 170, 24}, {"IDS_TXT_MAINPIC_HINT", 500, 16}};
    const int left = static_cast<int>(64 * sx);
    dc.SetTextForeground(wxColour(220, 235, 250));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (const auto& line : lines) {
        const wxString text = Text(line.key);
        int height = std::max(1, static_cast<int>(line.height_px * sy));
        wxSize extent;
        // Tries smaller fonts until the text ends half a margin before the right edge, at 384 in a
        // pane 400 wide. At 6 pixels or less it stops whether the text fits or not, so the loop
        // always ends. The font last tried is the one drawn with.
        for (;; --height) {
            dc.SetFont(wxFont(wxFontInfo(wxSize(0, height)).Family(wxFONTFAMILY_SWISS)));
            extent = dc.GetTextExtent(text);
            if (height <= 6 || left + extent.x <= size.x - left / 2)
                break;
        }
        dc.DrawText(text, left, static_cast<int>(line.y * sy));
    }
}

void CEcgView::OnSizeWindow()
{
    if (m_list == nullptr)
        return;
    // Two pixels beyond every edge, so the list's border is not seen.
    const wxSize size = m_window->GetClientSize();
    m_list->SetSize(-2, -2, size.x + 4, size.y + 4);
    // The columns keep a quarter and a half of the list's width: the view
    // is made before its frame is laid out, so the first width is not the last.
    const int width = m_list->GetClientSize().x;
    // Also runs before the columns exist, hence the count. Acting only on a new width keeps
    // columns the user has dragged until the list's width changes; a width of 400 gives 100 and
    // 200.
    if (width > 0 && m_list->GetColumnCount() >= 2 && width != m_columnsWidth) {
        m_list->SetColumnWidth(0, width / 4);
        m_list->SetColumnWidth(1, width / 2);
        m_columnsWidth = width;
    }
    m_window->Refresh();
}

// Sets the document's title to the start page's text in the current language.
void CEcgView::OnEndPrinting()
{
    if (wxDocument* doc = GetDocument())
        doc->SetTitle(Text("IDS_TXT_START_PAGE"));
    if (wxWindow* frame = GetFrame())
        frame->Disable();
    if (m_window != nullptr)
        m_window->Disable();
}
