#pragma once
// For the README's pictures only: when the environment variable
// QB_SCREENSHOT_DIR names a folder, the program opens its window, saves PNGs
// of both tabs, the tray menu and a message box there, and ends. Off unless
// the variable is set.
#include <QString>

namespace qb::ui {

class TfrmPrincipal;

void AgendarCapturasDeTela(TfrmPrincipal& frm, const QString& pasta);

}  // namespace qb::ui
