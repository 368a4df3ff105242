// The leads of a template box. Included by CPrint.h only.

template <typename T>
EcgPageLayout CPrint<T>::DrawEcgWaves(T* dc, const ReportRect& box, const EcgPageData& data,
                                      const EcgPageOptions& options)
{
    EcgPageLayout layout = LayoutEcgBox(box, options, m_scale, data.channels);
    dc->SetBkMode(kTransparent);
    dc->SelectBrush(ReportBrush {true, 0});
    DrawGrid(dc, layout.waves);
    DrawBoxColumnMarks(dc, layout);
    DrawBoxTraces(dc, layout, data);
    return layout;
}

// A short bar across the baseline where one column slice ends.
template <typename T>
void CPrint<T>::DrawBoxColumnMarks(T* dc, const EcgPageLayout& layout)
{
    const int u = static_cast<int>(25 * m_scale);
    dc->SelectPen(ReportPen {kPenSolid, 2, 0});
    for (const EcgCell& cell : layout.cells) {
        const EcgRow& row = layout.rows[static_cast<size_t>(cell.row)];
        if (cell.firstFrame > layout.startFrame && !row.rhythm) {
            dc->MoveTo(row.baseline - 4 * u, cell.top);
            dc->LineTo(row.baseline + 4 * u, cell.top);
        }
    }
}

template <typename T>
void CPrint<T>::DrawBoxTraces(T* dc, const EcgPageLayout& layout, const EcgPageData& data)
{
    const ReportFont leadFont = MakeFont("Times", 80 * m_scale, 400, false);
    const int u = static_cast<int>(25 * m_scale);
    std::vector<ReportPoint> points;
    // The pen is set before the first name, so that nothing but the path
    // follows a name.
    dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
    for (const EcgCell& cell : layout.cells) {
        const EcgRow& row = layout.rows[static_cast<size_t>(cell.row)];
        points.clear();
        points.reserve(static_cast<size_t>(cell.frameCount));
        for (int i = 0; i < cell.frameCount; ++i) {
            const int v = data.Sample(cell.firstFrame + i, cell.lead) - 2048;
            int x = row.baseline + static_cast<int>(std::lround(v * layout.countsToUnits));
            x = std::clamp(x, row.left, row.right);
            const int y = cell.top + static_cast<int>(std::lround(i * layout.unitsPerSample));
            points.push_back({x, y});
        }
        dc->SelectFont(leadFont);
        dc->SetTextColor(Rgb(90, 90, 90));
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->TextOut(row.left + u, cell.top + u, LeadName(cell.lead, data.channels, false));
        dc->Polyline(points.data(), static_cast<int>(points.size()));
    }
    dc->SetTextColor(0);
}
