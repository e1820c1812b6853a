// What the main window's presenter (main_window_presenter.h) asks of a window toolkit's main
// window: drawing and the toolkit's own mechanics, nothing that decides.
#pragma once

#include <memory>
#include <string>

#include "db/fetched_rows.h"

namespace punchvane {

class WindowView {
 public:
  virtual ~WindowView() = default;
  // The grid shows `rows` (none: an empty grid).
  virtual void showRows(std::shared_ptr<const FetchedRows> rows) = 0;
  virtual void setRunCaption(const char* caption) = 0;
  virtual void setStatusText(const std::string& text) = 0;
  // The progress bar goes out of view and back to its start.
  virtual void hideProgress() = 0;
  // Runs one export cycle off the window's thread; its end comes back through
  // MainWindowPresenter::finishCycle.
  virtual void startCycle() = 0;
  // Shows the parameter dialog modally over the window and returns once it has closed.
  virtual void showParameterDialog() = 0;
  // Asks the window to close (MainWindowPresenter::requestEnd decides).
  virtual void closeWindow() = 0;
  // A cycle's end has been shown.
  virtual void cycleEndShown() {}
};

}  // namespace punchvane
