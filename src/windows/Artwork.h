#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>

// The program's own pictures, drawn in code so nothing is borrowed.
namespace Artwork {
// A white flag with a thin black outline and a red disc in its centre, 16 to 256 pixels.
QIcon programIcon();
QPixmap flag(int size);
// The 180 x 55 logo of the main window and the About window.
QPixmap logo();
// The window font: a Japanese user-interface face where one is installed.
QFont uiFont();
} // namespace Artwork
