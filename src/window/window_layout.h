// Sizes and places of the main window's and the parameter dialog's controls, in pixels at 96 DPI,
// which every window toolkit's window reads (the Win32 window scales them by the monitor's DPI).
// Captions are in window_captions.h.
#pragma once

#include <cstdint>

namespace punchvane {

struct ControlPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct LabelPlace {  // a label is as wide and high as its text
  int left = 0;
  int top = 0;
};

namespace mainWindowLayout {
inline constexpr int kClientWidth = 809;
inline constexpr int kClientHeight = 469;
inline constexpr int kPanelHeight = 26;  // the button panel over the grid
inline constexpr int kStatusBarHeight = 23;
inline constexpr int kButtonWidth = 75;
inline constexpr int kButtonHeight = 26;
inline constexpr int kParameterLeft = 0;
inline constexpr int kRunControlLeft = 74;  // the run button, captioned by RunControl
inline constexpr int kImageLeft = 400;      // the logo
inline constexpr int kImageTop = 2;
inline constexpr int kVersionTop = 5;
// The end button keeps its right edge on the panel's right edge; the version label keeps its place
// left of it (763 beside 806 at a width of 881, where the button first lies fully in view).
inline constexpr int kVersionBeforeEnd = 806 - 763;
inline constexpr int kProgressWidth = 160;
inline constexpr uint32_t kExportInterval = 10000;  // the export timer at creation, in ms
inline constexpr int kStatusInterval = 1000;        // the status line's timer, in ms
}  // namespace mainWindowLayout

namespace parameterDialogLayout {
inline constexpr int kClientWidth = 407;
inline constexpr int kClientHeight = 146;
inline constexpr int kPanelHeight = 29;
inline constexpr ControlPlace kApplyPlace{0, 0, 80, 30};
inline constexpr ControlPlace kCancelPlace{320, 0, 80, 30};
inline constexpr LabelPlace kTypeLabelPlace{7, 41};
inline constexpr ControlPlace kTypePlace{84, 38, 300, 23};
inline constexpr LabelPlace kPathLabelPlace{8, 72};
inline constexpr ControlPlace kPathPlace{84, 69, 284, 23};
inline constexpr ControlPlace kChooserPlace{369, 69, 23, 22};
inline constexpr LabelPlace kIntervalLabelPlace{8, 104};
inline constexpr ControlPlace kSecondsPlace{84, 100, 84, 23};  // range: export_parameters.h
inline constexpr LabelPlace kSecondsLabelPlace{176, 104};
}  // namespace parameterDialogLayout

}  // namespace punchvane
