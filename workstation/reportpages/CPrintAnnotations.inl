// Strip annotations: lead-off and overload tips, the pace row and the beat
// annotations of a strip. Included by CPrint.h only.

template <typename T>
void CPrint<T>::PlaceTip(T* dc, int x0, int x, int y, const ReportRect& clamp, const std::string& text, int tmHeight)
{
    const int Y = std::max(std::min(y, clamp.bottom), clamp.top);
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaTop);
    dc->SetBkMode(kTransparent);
    dc->TextOut(x0 + x, Y - (tmHeight * 3) / 2, text);
    dc->SetTextAlign(oldAlign);
}

template <typename T>
void CPrint<T>::DrawLeadOffTip(T* dc, const std::vector<uint16_t>& words, TipState& state, int first, int count,
                               int textWidth, int x0, int y, const ReportRect& clamp, const std::string& text,
                               int tmHeight, int lead, int speedIndex, int xIndex)
{
    const double q = 118.2 * m_scale;
    const double F = 5 / PaperSpeed(speedIndex) * 1000;
    const int x = RoundToInt(xIndex / F * q);
    for (int k = first; k < first + count; ++k) {
        if (k < 0 || k >= static_cast<int>(words.size()) || lead < 0 || lead >= kLeadFlagCount)
            return;
        LeadFlags f {};
        MapLeadOffWord(words[static_cast<size_t>(k)], m_leadOffLayout, m_markLeadCount, f);
        if (f[static_cast<size_t>(lead)] != 0 && state.leadOff == 0 && state.overload == 0 &&
            (state.lastX == 0 || x - state.lastX > textWidth)) {
            PlaceTip(dc, x0, x, y, clamp, text, tmHeight);
            state.leadOff = 1;
            state.lastX = x;
            return;
        }
        state.leadOff = f[static_cast<size_t>(lead)];
        if (state.leadOff != 0)
            return;
    }
}

template <typename T>
void CPrint<T>::DrawOverloadTip(T* dc, const std::vector<uint16_t>& words, TipState& state, int first, int count,
                                int textWidth, int x0, int y, const ReportRect& clamp, const std::string& text,
                                int tmHeight, int lead, int speedIndex, int xIndex)
{
    const double q = 118.2 * m_scale;
    const double F = 5 / PaperSpeed(speedIndex) * 1000;
    const int x = RoundToInt(xIndex / F * q);
    for (int k = first; k < first + count; ++k) {
        if (k < 0 || k >= static_cast<int>(words.size()) || lead < 0 || lead >= kLeadFlagCount)
            return;
        if (state.leadOff != 0)
            continue;
        if (state.lastX != 0 && x - state.lastX <= textWidth)
            continue;
        LeadFlags f {};
        MapLeadOffBits(words[static_cast<size_t>(k)], f);
        if (f[static_cast<size_t>(lead)] != 0 && state.overload == 0) {
            PlaceTip(dc, x0, x, y, clamp, text, tmHeight);
            state.overload = 1;
            state.lastX = x;
            return;
        }
        state.overload = f[static_cast<size_t>(lead)];
    }
}

template <typename T>
BeatWindow CPrint<T>::LoadBeatWindow(const EcgPageData& data, int startFrame, int endFrame) const
{
    BeatWindow window;
    for (size_t i = 0; i < data.beats.size(); ++i) {
        const int position = data.beats[i].position;
        if (position < startFrame)
            window.first = static_cast<int32_t>(i + 1);
        else if (position > endFrame)
            break;
        else
            ++window.count;
    }
    return window;
}

template <typename T>
void CPrint<T>::DrawPaceRow(T* dc, const ReportRect& strip, const EcgPageData& data, int startFrame, int speedIndex,
                            int leadCount, int paceMode)
{
    if (m_context.currentCase.CasePace != "1" || (paceMode != 2 && paceMode != 4) || leadCount < 1)
        return;
    if (data.pace.empty())
        return;
    const double q = 118.2 * m_scale;
    const double speed = PaperSpeed(speedIndex);
    const double c = 250 / speed, F = 5 / speed * 1000;
    const double u = m_unitsPerQuarterMm;
    const ReportPen old = dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
    const int top = static_cast<int>(strip.bottom - strip.Height() / leadCount + q / 2);
    const int bottom = static_cast<int>(strip.bottom - q);
    // The strip's own marks begin with its first frame.
    const int from = paceMode == 4 ? 0 : startFrame;
    const int chunk = std::max(1, static_cast<int>(c));
    const int frames = std::max(0, data.frames - std::max(0, startFrame));
    const int columns = frames / chunk;
    const int mid = (top + bottom) / 2;
    dc->MoveTo(strip.left, mid);
    dc->LineTo(std::min(strip.right, strip.left + static_cast<int>(columns * u)), mid);
    const double h = leadCount <= 12 ? q / 2 : 0;
    const int quiet = RoundToInt(chunk * 30 / F * q);
    for (int i = 0; i < columns; ++i) {
        bool marked = false;
        for (int k = 0; k < chunk && !marked; ++k) {
            const long long f = static_cast<long long>(from) + static_cast<long long>(i) * chunk + k;
            marked = f >= 0 && f < static_cast<long long>(data.pace.size()) && data.pace[static_cast<size_t>(f)] != 0;
        }
        const int x = std::max(strip.left, strip.left + static_cast<int>(i * u) - static_cast<int>(u * speedIndex / 2));
        if (marked && x < strip.right && x - strip.left > quiet) {
            dc->MoveTo(x, static_cast<int>(top + h));
            dc->LineTo(x, static_cast<int>(bottom - h));
        }
    }
    dc->SelectPen(old);
}

template <typename T>
void CPrint<T>::DrawBeatAnnotations(T* dc, const ReportRect& strip, const EcgPageData& data, int startFrame,
                                    int speedIndex, int leadCount)
{
    if (!data.hasBeatFile || leadCount < 1)
        return;
    const double q = 118.2 * m_scale;
    const double speed = PaperSpeed(speedIndex);
    const double c = 250 / speed, F = 5 / speed * 1000;
    const double u = m_unitsPerQuarterMm;
    const int u25 = static_cast<int>(25 * m_scale);
    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    const ReportTextMetrics tm = dc->GetTextMetrics();
    const int endFrame = std::min(startFrame + static_cast<int>(strip.Width() / q * F), data.frames);
    BeatWindow window = LoadBeatWindow(data, startFrame, endFrame);
    window.count = std::min<int32_t>(window.count, static_cast<int32_t>(data.beats.size()) - window.first);
    const int r = std::min(window.count, static_cast<int32_t>(BeatWindow::kMaxBeats));
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    dc->SetTextAlign(kTaCenter | kTaTop);
    auto place = [&](int position) {
        // Signed: a beat before the window must not wrap to the far right.
        const long long o = SampleToByteOffset(static_cast<long long>(position) - startFrame, leadCount);
        return static_cast<int>(ByteOffsetToSample(static_cast<long long>(o / c), leadCount));
    };
    for (int b = 0; b < r; ++b) {
        const EcgBeat& beat = data.beats[static_cast<size_t>(window.first + b)];
        window.x[static_cast<size_t>(b)] = place(beat.position);
        window.kind[static_cast<size_t>(b)] = beat.kind;
        const int p = window.x[static_cast<size_t>(b)];
        if (beat.kind != 1 && b > 0 && static_cast<int>(p * u) + m_frame.left < strip.right)
            dc->TextOut(strip.left + static_cast<int>(p * u), strip.top + 2 * tm.height + u25,
                        BeatKindLabel(beat.kind));
        if (b > 0) {
            const EcgBeat& previous = data.beats[static_cast<size_t>(window.first + b - 1)];
            const int rr = static_cast<int>(ByteOffsetToSample(SampleToByteOffset(beat.position, leadCount) -
                                                                   SampleToByteOffset(previous.position, leadCount),
                                                               leadCount));
            const int m = static_cast<int>((p + window.x[static_cast<size_t>(b - 1)]) * u / 2) + strip.left;
            const std::string hr = IntToText(HeartRateFromRR(rr));
            const std::string rrText = IntToText(rr);
            if (strip.right - m >= static_cast<int>(hr.size()) * tm.averageCharWidth)
                dc->TextOut(m, strip.top + u25, hr);
            if (strip.right - m >= static_cast<int>(rrText.size()) * tm.averageCharWidth)
                dc->TextOut(m, strip.top + tm.height + u25, rrText);
        }
    }
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(strip.left + u25, strip.top + u25, "bpm");
    dc->TextOut(strip.left + u25, strip.top + u25 + tm.height, Text("IDC_UNIT_MM"));
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawPaceMarks(T* dc, const ReportRect& strip, const EcgPageData& data, int startFrame, int speedIndex,
                              int leadCount, int paceMode)
{
    DrawPaceRow(dc, strip, data, startFrame, speedIndex, leadCount, paceMode);
    if (paceMode != 4)
        DrawBeatAnnotations(dc, strip, data, startFrame, speedIndex, leadCount);
}
