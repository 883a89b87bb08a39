#include "ui/app_shell.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "ui/dialogs.h"
#include "ui/frm_principal.h"
#include "ui/screenshot_tour.h"

namespace qb::ui {

int RunMainWindow() {
    int rc = 0;
    {
        TfrmPrincipal frm;
        QObject::connect(&frm, &TfrmPrincipal::FimSolicitado, qApp, [] { QCoreApplication::exit(0); });
        frm.FormCreate();
        // for the start-up benchmark: says when the window is ready
        if (std::getenv("QB_READY_MARKER") != nullptr) {
            std::printf("QB-READY\n");
            std::fflush(stdout);
        }
        if (const char* pasta = std::getenv("QB_SCREENSHOT_DIR")) AgendarCapturasDeTela(frm, QString::fromLocal8Bit(pasta));
        rc = QApplication::exec();
        // the endpoint stops before the scale is released
        frm.Finalizar();
    }
    return rc;
}

void ShowFatalError(const std::string& message) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::cerr << message << std::endl;
        return;
    }
    TMessageBoxDialogs().Erro(message);
}

}  // namespace qb::ui
