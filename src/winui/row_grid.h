// Windows only: the main window's grid over the pending bookings, a ListView in virtual mode whose
// first column is the row indicator; each snapshot of rows brings its own columns, sized to the
// titles and texts of the first rows.
#pragma once

// windows.h comes before the other Windows headers.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <memory>
#include <string>

#include "db/fetched_rows.h"

namespace punchvane {

class RowGrid {
 public:
  // Creates the ListView as a child of `parent` with the control id `id`.
  RowGrid(HWND parent, UINT_PTR id);
  RowGrid(const RowGrid&) = delete;
  RowGrid& operator=(const RowGrid&) = delete;

  HWND handle() const { return grid_; }
  // The font the window gives its controls (nullptr: the stock GUI font) and its DPI; the columns
  // are sized anew.
  void setLook(HFONT font, UINT dpi);
  // The grid shows `rows` (none: an empty grid, only the indicator's column).
  void showRows(std::shared_ptr<const FetchedRows> rows);
  // What the ListView asks: the text of an item, and the row indicator's moves.
  LRESULT notification(NMHDR* header);

 private:
  int scaled(int pixels) const;
  void fitColumns();

  HWND grid_ = nullptr;
  HFONT font_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  std::shared_ptr<const FetchedRows> rows_;  // what start-up or the last cycle left to show
  int currentRow_ = -1;                      // the row the row indicator marks
  std::wstring cellText_;                    // the text last handed to the ListView
};

}  // namespace punchvane
