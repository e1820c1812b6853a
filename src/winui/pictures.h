// Windows only: the program's own pictures, drawn with GDI as the Qt window draws them
// (ui/pictures.cpp there), at any scale of the screen's DPI.
#pragma once

#include <windows.h>

namespace punchvane {

// The logo shown on the main window, 120 x 20 at a scale of 1, with its top left at (left, top).
void drawLogo(HDC dc, int left, int top, double scale);
inline constexpr int kLogoWidth = 120;
inline constexpr int kLogoHeight = 20;

// The 16 x 16 folder picture of the parameter dialog's chooser button, centred in `box`.
void drawFolder(HDC dc, const RECT& box, double scale);

}  // namespace punchvane
