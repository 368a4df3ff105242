// The toolkit's range controls: "progressbar" (a bar filled to a position),
// "trackbar" (a slider the user drags or steps with the arrow keys) and
// "scrollbar" (arrows, a page area and a thumb that stands for a window of
// pageSize items over the range). Positions are always kept inside the
// range; a range whose maximum is below its minimum is taken the other way
// round.
#pragma once

#include "cart/gui/Control.h"

// The range and position every range control keeps.
class CRangeValue {
public:
    void SetRange(int a, int b);
    // Results: whether the position changed.
    bool SetPos(int pos);
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Pos() const { return m_pos; }
    // Where pos stands between start and start + length (pixels), and the
    // position of a pixel there, rounded to the nearest.
    int PixelOf(int pos, int start, int length) const;
    int PosAt(int pixel, int start, int length) const;

private:
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
};

class CProgressBarControl : public CControl {
public:
    static std::unique_ptr<CControl> Create(HWND hwnd);
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(HWND hwnd, HDC hdc) override;

private:
    CRangeValue m_value;
    int m_step = 10;
};

class CTrackBarControl : public CControl {
public:
    static std::unique_ptr<CControl> Create(HWND hwnd);
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(HWND hwnd, HDC hdc) override;

private:
    void Move(HWND hwnd, int pos);
    int TrackStart(HWND hwnd) const;
    int TrackLength(HWND hwnd) const;

    CRangeValue m_value;
    int m_line = 1;
    int m_page = 10;
    bool m_dragging = false;
};

class CScrollBarControl : public CControl {
public:
    static std::unique_ptr<CControl> Create(HWND hwnd);
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The thumb of a bar: its start and length along the track (pixels),
    // for a range, page size and position.
    struct Thumb {
        int start;
        int length;
    };
    static Thumb ThumbOf(const CRangeValue& value, int pageSize, int trackStart, int trackLength);

protected:
    void Paint(HWND hwnd, HDC hdc) override;

private:
    bool Vertical(HWND hwnd) const;
    int Length(HWND hwnd) const;
    int Arrow(HWND hwnd) const;
    int LastPos() const;
    void Scroll(HWND hwnd, int pos, int code);

    CRangeValue m_value;
    int m_pageSize = 1;
    bool m_dragging = false;
    int m_dragOffset = 0;
};

// Registers the three classes (start-up of the toolkit).
void RegisterRangeControls();
