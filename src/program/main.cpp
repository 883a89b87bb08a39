// QuembaBalanca: hands the weight of a retail scale to the shop's web POS.
#include <QApplication>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/background_work.h"
#include "app/startup.h"
#include "platform/desktop.h"
#include "scale/detection/detect_command.h"
#include "ui/app_shell.h"
#include "ui/aviso_atualizacao.h"
#include "update/update_step.h"

int main(int argc, char** argv) {
    // "--detectar PORTA" runs before the single-instance step and opens no window.
    if (argc > 1 && qb::scale::detection::IsDetectCommand({argv[1]}))
        return qb::scale::detection::RunDetectCommand({argv + 1, argv + argc}, std::cout, std::cerr);
    // Headless machines still serve weights: fall back to the offscreen platform.
    if (!qb::platform::DesktopAvailable() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The update step shows its progress in the notification window.
    qb::ui::InstallUpdateNotifier();

    std::vector<std::string> args(argv + 1, argv + argc);
    qb::StartupHooks hooks;
    hooks.verifyAndUpdate = [] { return qb::update::RunUpdateStep(); };
    hooks.runMainWindow = [](qb::BackgroundWork& rede, std::function<void()> updateStep) {
        return qb::ui::RunMainWindow(rede, std::move(updateStep));
    };
    hooks.showFatalError = [](const std::string& message) { qb::ui::ShowFatalError(message); };
    return qb::RunStartup(args, hooks);
}
