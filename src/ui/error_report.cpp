#include "ui/error_report.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdlib>
#include <utility>

namespace punchvane {

namespace {

ErrorReportHook& installedHook() {
  static ErrorReportHook hook;
  return hook;
}

bool askOperator(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Ok | QMessageBox::Cancel,
                  QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

void reportError(const std::exception& failure) {
  const std::string text = errorReportText(failure.what());
  const ErrorReportHook& hook = installedHook();
  const bool ignore = hook ? hook(kApplicationTitle, text) : askOperator(kApplicationTitle, text);
  // Whatever state the failure left behind must not reach a file or the database on the way out.
  if (!ignore) std::_Exit(EXIT_FAILURE);
}

void reportWarning(const std::string& text) {
  if (const ErrorReportHook& hook = installedHook()) {
    hook(kApplicationTitle, text);
    return;
  }
  auto* box =
      new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kApplicationTitle),
                      QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // A warning left open must not keep the program alive once the main window has closed.
  box->setAttribute(Qt::WA_QuitOnClose, false);
  box->show();
}

ErrorReportHook setErrorReportHook(ErrorReportHook hook) {
  return std::exchange(installedHook(), std::move(hook));
}

}  // namespace punchvane
