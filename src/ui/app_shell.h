#pragma once
// What the program's entry needs from the window layer.
#include <functional>
#include <string>

namespace qb {
class TBackgroundWork;
}

namespace qb::ui {

class TfrmPrincipal;

// Runs the message loop for a created main window until the user confirms
// "Fechar" or the system asks the program to end, then ends it the orderly
// way (Finalizar). Returns the exit code.
int ExecutarJanela(TfrmPrincipal& frm);

// Creates the main window as the application's main form and runs the message
// loop until the program is told to end; returns the exit code. Whatever talks
// to a host runs on rede: updateStep, when given, once the window and the
// endpoint are up (its notice window is driven from there), and the hourly
// usage report.
int RunMainWindow(TBackgroundWork& rede, std::function<void()> updateStep = {});

// Shows the message of an error that ends the start-up: an error box when a
// display exists, standard error otherwise.
void ShowFatalError(const std::string& message);

}  // namespace qb::ui
