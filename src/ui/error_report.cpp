// The Qt message boxes of the general error report and the warnings (window/error_report.h).
#include "ui/error_report.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <utility>

namespace punchvane {

void useQtErrorReportBoxes() {
  ErrorReportBoxes boxes;
  boxes.askToGoOn = [](const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
  };
  boxes.warn = [](const std::string& title, const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(title),
                                QString::fromStdString(text), QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A warning left open must not keep the program alive once the main window has closed.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->show();
  };
  installErrorReportBoxes(std::move(boxes));
}

}  // namespace punchvane
