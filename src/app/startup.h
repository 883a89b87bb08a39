#pragma once
// The start-up sequence: argument, single-instance rule, settings, run
// identifier and version, start line, update step, then the main window.
#include <functional>
#include <string>
#include <vector>

namespace qb {

class BackgroundWork;

struct StartupHooks {
    // Creates the update module, runs VerifyAndUpdatePrinter and destroys the
    // module. May throw; the start-up then still records the update time.
    std::function<bool()> verifyAndUpdate;
    // Creates the main window and runs the message loop; returns the exit
    // code. Everything that talks to a host goes to rede. updateStep is empty
    // when no update is due; otherwise the window hands it to rede once the
    // endpoint serves, so that a slow vendor host never keeps the till from
    // weighing.
    std::function<int(BackgroundWork& rede, std::function<void()> updateStep)> runMainWindow;
    // Shows the message of an error that ends the start-up.
    std::function<void(const std::string&)> showFatalError;
};

// Runs the whole sequence; returns the process exit code. A start whose first
// argument is not empty first offers it to a running copy of this user; when
// that copy takes it, this start ends at once with 0.
// args are the command-line arguments without the program name.
int RunStartup(const std::vector<std::string>& args, const StartupHooks& hooks);

}  // namespace qb
