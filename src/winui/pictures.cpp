// Windows only.
#include "winui/pictures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace punchvane {

namespace {

// A place of the picture, in its own units, on the device.
struct Canvas {
  HDC dc;
  // left and top are device pixels, scale is device pixels per picture unit. The dc is borrowed
  // from the caller.
  double left;
  double top;
  double scale;
  // Rounds the finished position and not the scaled length, so shapes that share an edge meet on
  // the same pixel. With left 10 and scale 1.25, 3 lands on 13.75 and so on 14.
  int x(double at) const { return static_cast<int>(std::lround(left + at * scale)); }
  int y(double at) const { return static_cast<int>(std::lround(top + at * scale)); }

  // FillRect leaves out the right and bottom edge, so each is held at least one pixel beyond its
  // opposite and a thin bar never vanishes. At scale 0.25 and left 0, a bar from 10.3 to 11.7
  // rounds to 3 on both sides and is drawn from 3 to 4.
  void fillRect(double l, double t, double w, double h, COLORREF colour) const {
    const RECT r{x(l), y(t), std::max(x(l + w), x(l) + 1), std::max(y(t + h), y(t) + 1)};
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
  }

  // POINT holds whole numbers, so the points come in tenths of a unit: 145 stands for 14.5.
  void polygon(std::initializer_list<POINT> points, COLORREF fill, COLORREF edge,
               bool outlined) const {
    std::vector<POINT> device;
    for (const POINT& p : points) device.push_back({x(p.x / 10.0), y(p.y / 10.0)});
    HBRUSH brush = ::CreateSolidBrush(fill);
    // The outline's width is the scale cut to a whole number, at least 1: 1.5 gives 1 pixel, 2
    // gives 2. The null pen is a stock object, which is why only a created pen is deleted below.
    HPEN pen = outlined ? ::CreatePen(PS_SOLID, std::max(1, static_cast<int>(scale)), edge)
                        : static_cast<HPEN>(::GetStockObject(NULL_PEN));
    // The earlier objects are put back before the deletes, since GDI objects must not be deleted
    // while selected into a DC.
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    ::Polygon(dc, device.data(), static_cast<int>(device.size()));
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(brush);
    if (outlined) ::DeleteObject(pen);
  }
};

}  // namespace

void drawLogo(HDC dc, int left, int top, double scale) {
  const Canvas c{dc, static_cast<double>(left), static_cast<double>(top), scale};
  // The clip region, text colour and background mode set below are undone by the matching
  // RestoreDC, so the caller's DC comes back unchanged.
  const int saved = ::SaveDC(dc);

  // The rounded field with its gradient from the top's blue to the bottom's darker one.
  HRGN field = ::CreateRoundRectRgn(c.x(0), c.y(0), c.x(120) + 1, c.y(20) + 1, c.x(8) - c.x(0),
                                    c.y(8) - c.y(0));
  ::SelectClipRgn(dc, field);
  // These colour channels are 16 bits wide with the usual 8-bit value in the high byte: 0x2b
  // becomes 0x2b00.
  TRIVERTEX ends[2] = {{c.x(0), c.y(0), 0x2b00, 0x5d00, 0x8c00, 0xff00},
                       {c.x(120), c.y(20), 0x1700, 0x3a00, 0x5c00, 0xff00}};
  GRADIENT_RECT span{0, 1};
  ::GradientFill(dc, ends, 2, &span, 1, GRADIENT_FILL_RECT_V);

  // A weather vane: a pole with an arrow whose tail is a punched card.
  const COLORREF gold = RGB(0xf2, 0xb1, 0x34);
  const COLORREF card = RGB(0xf5, 0xf5, 0xf0);
  // The same colour as the gradient's lower end, so the card's holes look cut through to the
  // field.
  const COLORREF dark = RGB(0x17, 0x3a, 0x5c);
  c.fillRect(10.3, 4, 1.4, 13, gold);
  // The tip lies at (19, 9.5), level with the middle of the shaft drawn next (8.6 plus half of
  // 1.8). The card comes after the shaft and covers its tail.
  c.polygon({{150, 70}, {190, 95}, {150, 120}}, gold, gold, false);
  c.fillRect(4, 8.6, 12, 1.8, gold);
  c.fillRect(3, 5.5, 5, 8, card);
  c.fillRect(4.2, 7, 1.2, 1.6, dark);
  c.fillRect(5.8, 10, 1.2, 1.6, dark);

  // A negative height asks for the character height without the internal leading: -18 at scale
  // 1.5. Without this font installed, GDI picks a substitute.
  HFONT font = ::CreateFontW(-static_cast<int>(std::lround(12 * scale)), 0, 0, 0, FW_BOLD, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, DEFAULT_PITCH, L"DejaVu Sans");
  HGDIOBJ oldFont = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, card);
  RECT text{c.x(23), c.y(0), c.x(118), c.y(20)};
  ::DrawTextW(dc, L"Punchvane", -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, oldFont);
  ::DeleteObject(font);

  ::RestoreDC(dc, saved);
  ::DeleteObject(field);
}

void drawFolder(HDC dc, const RECT& box, double scale) {
  // Half of the space left over goes on each side: a box 24 wide at scale 1.25 holds a picture of
  // 20 and starts it 2 pixels in.
  const double size = 16 * scale;
  const Canvas c{dc, box.left + (box.right - box.left - size) / 2,
                 box.top + (box.bottom - box.top - size) / 2, scale};
  const COLORREF outline = RGB(0x8a, 0x63, 0x10);
  // The back with its tab, then the open front leaning forward (points in tenths).
  c.polygon({{15, 35}, {60, 35}, {75, 50}, {145, 50}, {145, 135}, {15, 135}}, RGB(0xe0, 0xa8, 0x2e),
            outline, true);
  c.polygon({{35, 70}, {155, 70}, {140, 135}, {15, 135}}, RGB(0xf7, 0xcf, 0x5b), outline, true);
}

}  // namespace punchvane
