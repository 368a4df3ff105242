// The single-line edit controls "sledit" and "edit": UTF-8 text with a
// caret, a byte limit (a character that does not fit whole is refused),
// read-only and password modes. "sledit" lays text out by the font's
// widths and draws the theme's nested frame; "edit" lays it out in
// character cells (a wide character takes two, every character one while
// the Russian flag is set) and fills its background with a window-element
// colour while focused.
#pragma once

#include "cart/gui/Control.h"

#include <string>
#include <string_view>

class CEditControl : public CControl {
public:
    static std::unique_ptr<CControl> CreateSledit(HWND hwnd);
    static std::unique_ptr<CControl> CreateEdit(HWND hwnd);
    explicit CEditControl(bool cellLayout) : m_cells(cellLayout) {}

    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Results: the cells a character takes in the "edit" control.
    static int CharCells(uint32_t cp, bool isRussian);
    // Results: how many bytes of text, from start, fit in cells character
    // cells (whole characters only).
    static size_t FitBytes(std::string_view text, size_t start, int cells, bool isRussian);

    // The frame colours of "sledit", outermost first.
    static const gal_pixel* FrameColors(bool focused, int themeMode, int* count);

protected:
    void Paint(HWND hwnd, HDC hdc) override;

private:
    RECT TextArea(HWND hwnd) const;
    int CellWidth(HWND hwnd) const;
    // Width in pixels of text[from, to) as laid out by this control.
    int Span(HWND hwnd, size_t from, size_t to) const;
    bool Insert(HWND hwnd, std::string_view text);
    void Erase(HWND hwnd, size_t from, size_t to);
    void SetCaret(HWND hwnd, size_t pos);
    void KeepCaretVisible(HWND hwnd);
    void PlaceCaret(HWND hwnd);
    size_t PositionAt(HWND hwnd, int x) const;
    size_t Limit() const;

    bool m_cells;
    std::string m_text;
    size_t m_caret = 0;
    size_t m_first = 0; // first visible byte
    size_t m_limit = 0; // bytes; 0: the toolkit's own bound
    bool m_readOnly = false;
    char m_passwordChar = '*';
    bool m_focused = false;
};
