/*
 * Paints the lead waves and, for a paced case, a strip of pulse marks below them, composed off
 * screen and copied to the window in one go. SetupCase has to run first, as it sets the paced
 * flag, the lead count and the one-column layout. The paint handler replaces the base class's own,
 * and it takes the strip's marks from PaceColumns, which reads the samples for the span now shown.
 */
#include "workstation/modules/repolarisation/ui/CPMWaveView.h"

#include "workstation/modules/repolarisation/PmecgDisplay.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <algorithm>

namespace {

const wxColour kPaceMark(255, 0, 0);
const wxColour kStripBackground(255, 255, 255);

} // namespace

CPMWaveView::CPMWaveView(wxWindow* parent, wxWindowID id) : CWaveView(parent, id)
{
    // The waves leave the strip's band free: the pane paints itself.
    Unbind(wxEVT_PAINT, &CPMWaveView::OnPaint, static_cast<CWaveView*>(this));
    Bind(wxEVT_PAINT, &CPMWaveView::OnPaintPaced, this);
}

void CPMWaveView::SetupCase(std::shared_ptr<CCaseReadState> state, int leadCount, bool paced)
{
    // Set before Setup and SetWaveStyle, so a WaveAreaHeight call made during them already leaves
    // room for the strip.
    m_paced = paced;
    Setup(std::move(state), leadCount, std::string(), 1);
    // The current style is read and changed in part, which keeps its other settings.
    WaveStyle style = GetWaveStyle();
    style.COL = 1;
    style.ROW = leadCount;
    style.ADD = 0;
    style.CABRE = 0;
    SetWaveStyle(style);
}

int CPMWaveView::WaveAreaHeight() const
{
    return std::max(0, GetClientSize().y - wave::kLabelBand - (m_paced ? kPaceBand : 0));
}

std::vector<int> CPMWaveView::PaceColumns() const
{
    const int width = GetClientSize().x;
    const double mspp = wave::MsPerPixel(GetSpeedIndex());
    const int columns = wave::VisibleColumns(m_nSampleFileLength, m_nLeadCount, m_nStartOffset, width, mspp);
    if (columns <= 0)
        return {};
    // The length asked for covers just the visible columns: 800 columns at 2.5 ms per pixel give
    // 2000.
    const wave::SampleBlock block =
        wave::ReadBlock(*m_files, m_strSamplePath, m_strPacePath, m_nLeadCount, m_nStartOffset,
                        static_cast<int>(columns * mspp), wave::MarkHeader(*m_files, m_strSamplePath, m_strRawPath));
    return pmecg::PaceMarkColumns(block.pace, columns, mspp);
}

std::vector<int> CPMWaveView::ShownLeads() const
{
    return std::vector<int>(m_leadShow, m_leadShow + m_nLeadCount);
}

std::vector<double> CPMWaveView::LeadOffsets() const
{
    return std::vector<double>(m_leadPos, m_leadPos + m_nLeadCount);
}

void CPMWaveView::OnPaintPaced(wxPaintEvent&)
{
    wxPaintDC paint(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    // The grid is copied pixel for pixel, so buffers of another size are rebuilt before either
    // bitmap is selected into a DC.
    if (!m_grid.IsOk() || m_grid.GetWidth() != size.x || m_grid.GetHeight() != size.y)
        RebuildBuffers(size);
    wxMemoryDC composed(m_composed);
    {
        wxMemoryDC grid(m_grid);
        composed.Blit(0, 0, size.x, size.y, &grid, 0, 0);
    }
    // A low pane gives the strip only what the label band leaves. With 25 pixels left the band is
    // 25 and the white strip 20; with 10 left both are 10.
    const int band = m_paced ? std::min(kPaceBand, std::max(0, size.y - wave::kLabelBand)) : 0;
    DrawAll(composed, wxSize(size.x, size.y - band));
    if (m_paced && band > 0) {
        const int top = size.y - band;
        const int height = std::min(kPaceStripHeight, band);
        composed.SetPen(*wxTRANSPARENT_PEN);
        composed.SetBrush(wxBrush(kStripBackground));
        composed.DrawRectangle(0, top, size.x, height);
        composed.SetPen(wxPen(kPaceMark, 1));
        for (int x : PaceColumns())
            composed.DrawLine(x, top + 2, x, top + height - 2);
    }
    paint.Blit(0, 0, size.x, size.y, &composed, 0, 0);
}
