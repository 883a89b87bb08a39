#pragma once
// The update module's notices in the notification window (frm_carregando.h).

namespace qb::ui {

// Lets the update module show its progress in the notification window, from
// the UI thread or from a thread of its own. Call it on the UI thread, once
// the application exists.
void InstallUpdateNotifier();

}  // namespace qb::ui
