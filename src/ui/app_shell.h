#pragma once
// What the program's entry needs from the window layer.
#include <functional>
#include <string>

namespace qb {
class BackgroundWork;
}
namespace qb::scale {
class WeighingService;
}
namespace qb::web {
class WeightServer;
}

namespace qb::ui {

class TfrmPrincipal;

// The orderly end of what the start-up made, blocking: the service takes no
// new work, the job in hand finishes, then the endpoint stops (its replies
// written) before the scale is released. Safe on any thread; safe to call
// more than once.
void EncerrarServicos(scale::WeighingService& servico, web::WeightServer& servidor);

// Runs the message loop for a created main window until the user confirms
// "Fechar" or the system asks the program to end; the window hides at once,
// and the service and the endpoint the window shows end in order on a thread
// of their own (EncerrarServicos). Returns the exit code; on return nothing
// calls into the window any more.
int ExecutarJanela(TfrmPrincipal& frm, scale::WeighingService& servico, web::WeightServer& servidor);

// Creates the main window as the application's main form and runs the message
// loop until the program is told to end; returns the exit code. Whatever talks
// to a host runs on rede: updateStep, when given, once the window and the
// endpoint are up (its notice window is driven from there), and the hourly
// usage report.
int RunMainWindow(BackgroundWork& rede, std::function<void()> updateStep = {});

// Shows the message of an error that ends the start-up: an error box when a
// display exists, standard error otherwise.
void ShowFatalError(const std::string& message);

}  // namespace qb::ui
