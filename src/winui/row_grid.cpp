// Windows only.
#include "winui/row_grid.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/windows_text.h"
#include "util/windows1252.h"

namespace punchvane {

namespace {

constexpr int kIndicatorWidth = 16;        // the first column, the row indicator, at 96 DPI
constexpr int kCellMargins = 14;           // beside a cell's text, both sides together, at 96 DPI
constexpr int kColumnWidthBeforeFit = 64;  // a new column until it is fitted

// The marker of the row indicator.
constexpr const wchar_t* kIndicator = L"\u25B8";

}  // namespace

// With LVS_OWNERDATA the control stores only a row count and asks for each cell's text by
// LVN_GETDISPINFOW. That message goes to the parent, which has to hand it to notification().
RowGrid::RowGrid(HWND parent, UINT_PTR id) {
  grid_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA |
                                LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                            0, 0, 0, 0, parent, reinterpret_cast<HMENU>(id),
                            ::GetModuleHandleW(nullptr), nullptr);
  // The columns can be dragged into another order. The cell lookup is unaffected, as it goes by a
  // column's subitem number and not by its position.
  ListView_SetExtendedListViewStyle(
      grid_, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_DOUBLEBUFFER);
}

int RowGrid::scaled(int pixels) const {
  return ::MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// The font is kept for measuring in fitColumns(), so it must stay valid until the next call
// replaces it.
void RowGrid::setLook(HFONT font, UINT dpi) {
  font_ = font;
  dpi_ = dpi;
  ListView_SetColumnWidth(grid_, 0, scaled(kIndicatorWidth));
  if (rows_) fitColumns();
}

// Holding the shared pointer keeps the snapshot alive for as long as the control may ask for its
// cells. A null pointer leaves an empty grid with the indicator column alone.
void RowGrid::showRows(std::shared_ptr<const FetchedRows> rows) {
  rows_ = std::move(rows);
  currentRow_ = -1;
  ::SendMessageW(grid_, WM_SETREDRAW, FALSE, 0);
  // The count drops to 0 before the columns change, so there is no row to ask about while they are
  // rebuilt.
  ListView_SetItemCountEx(grid_, 0, 0);
  // The columns come anew with every snapshot; the first is the row indicator's.
  while (ListView_DeleteColumn(grid_, 1)) {
  }
  // The loop above deletes from index 1 on and spares the indicator, so this insert happens only
  // while the grid has no column yet.
  if (Header_GetItemCount(ListView_GetHeader(grid_)) == 0) {
    LVCOLUMNW indicator{};
    indicator.mask = LVCF_WIDTH | LVCF_TEXT;
    indicator.cx = scaled(kIndicatorWidth);
    indicator.pszText = const_cast<wchar_t*>(L"");
    ListView_InsertColumn(grid_, 0, &indicator);
  }
  if (rows_) {
    const std::vector<std::string>& fields = rows_->fieldNames();
    for (size_t i = 0; i < fields.size(); ++i) {
      // pszText takes a writable pointer, so the title is held in a local string during the
      // insert.
      std::wstring title = wideFromUtf8(fields[i]);
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      column.pszText = title.data();
      column.cx = scaled(kColumnWidthBeforeFit);
      // Field i sits in column i + 1, behind the indicator; notification() takes the 1 off again.
      column.iSubItem = static_cast<int>(i + 1);
      ListView_InsertColumn(grid_, static_cast<int>(i + 1), &column);
    }
    // The control counts rows in an int, so a larger snapshot is cut at INT_MAX.
    ListView_SetItemCountEx(grid_, static_cast<int>(std::min<size_t>(rows_->size(), INT_MAX)),
                            LVSICF_NOSCROLL);
    fitColumns();
  }
  ::SendMessageW(grid_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(grid_, nullptr, TRUE);
}

// Needs rows_ to be set; both callers check that first.
void RowGrid::fitColumns() {
  // Each column as wide as its title and the texts of its first rows (as many as a person
  // scrolls through at first), plus the cell's margins.
  constexpr size_t kRowsMeasured = 1000;
  HDC dc = ::GetDC(grid_);
  HGDIOBJ old = ::SelectObject(dc, font_ ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
  const auto textWidth = [dc](const std::wstring& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  };
  const std::vector<std::string>& fields = rows_->fieldNames();
  const size_t rowsMeasured = std::min(rows_->size(), kRowsMeasured);
  for (size_t field = 0; field < fields.size(); ++field) {
    int width = textWidth(wideFromUtf8(fields[field]));
    for (size_t row = 0; row < rowsMeasured; ++row) {
      // A field without a value adds no width.
      if (const std::optional<std::string_view> text = rows_->value(row, field)) {
        width = std::max(width, textWidth(wideFromUtf8(utf8FromWindows1252(*text))));
      }
    }
    // A widest text of 80 pixels makes a column of 94 at 96 DPI. At 144 DPI the margins grow to
    // 21, so the same 80 would give 101.
    ListView_SetColumnWidth(grid_, static_cast<int>(field + 1), width + scaled(kCellMargins));
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(grid_, dc);
}

LRESULT RowGrid::notification(NMHDR* header) {
  if (header->code == LVN_GETDISPINFOW) {
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
    // Nothing to do when the control asks for something other than text or gives no buffer to
    // fill.
    if (!(item.mask & LVIF_TEXT) || item.pszText == nullptr || item.cchTextMax <= 0) return 0;
    cellText_.clear();
    // A negative row turns into a huge number here and so fails the check against the row count.
    const size_t row = static_cast<size_t>(item.iItem);
    if (item.iSubItem == 0) {
      if (item.iItem == currentRow_) cellText_ = kIndicator;
    } else if (rows_ && row < rows_->size() &&
               static_cast<size_t>(item.iSubItem) <= rows_->fieldNames().size()) {
      // The session's character set is latin1, which the server takes as Windows-1252.
      if (const std::optional<std::string_view> text =
              rows_->value(row, static_cast<size_t>(item.iSubItem - 1))) {
        // A text longer than the control's buffer is cut by the copy below, which always leaves
        // room for the terminating null. A missing value stays an empty cell.
        cellText_ = wideFromUtf8(utf8FromWindows1252(*text));
      }
    }
    ::lstrcpynW(item.pszText, cellText_.c_str(), item.cchTextMax);
    return 0;
  }
  if (header->code == LVN_ITEMCHANGED) {
    const int focused = ListView_GetNextItem(grid_, -1, LVNI_FOCUSED);
    if (focused != currentRow_) {
      const int previous = currentRow_;
      // Set before the redraws, because painting asks notification() for the marker, which
      // compares against currentRow_. Only the row that loses the marker and the one that gains it
      // are redrawn; -1 means no row has the focus.
      currentRow_ = focused;
      if (previous >= 0) ListView_RedrawItems(grid_, previous, previous);
      if (focused >= 0) ListView_RedrawItems(grid_, focused, focused);
    }
  }
  return 0;
}

}  // namespace punchvane
