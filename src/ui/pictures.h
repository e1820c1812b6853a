// The program's own pictures, drawn at run time.
#pragma once

#include <QPixmap>

namespace punchvane {

// The 120 x 20 logo shown on the main window.
QPixmap logoPicture();

// The 16 x 16 folder picture on the parameter dialog's chooser button.
QPixmap folderPicture();

}  // namespace punchvane
