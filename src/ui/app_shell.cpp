#include "ui/app_shell.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <iostream>

namespace qb::ui {

// Minimal hidden main window until the real configuration window lands.
int RunMainWindow() {
    QWidget window;
    window.setWindowTitle(QStringLiteral("QuembaBalanca"));
    window.hide();
    return QApplication::exec();
}

void ShowFatalError(const std::string& message) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::cerr << message << std::endl;
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Erro"), QString::fromStdString(message));
}

}  // namespace qb::ui
