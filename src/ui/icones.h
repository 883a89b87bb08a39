#pragma once
// The window's pictures, drawn in code (32 x 32 and the tray's icon).
#include <QIcon>

namespace qb::ui {

QIcon IconeAtivar();     // green power button
QIcon IconeDesativar();  // red stop sign
QIcon IconeLogs();       // page with lines
QIcon IconeSalvar();     // floppy disk
QIcon IconeFechar();     // door with arrow
QIcon IconePeso();       // scale plate with a weight
QIcon IconeBuscar();     // magnifier
QIcon IconeBandeja();    // the program's tray icon

}  // namespace qb::ui
