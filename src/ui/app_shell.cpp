#include "ui/app_shell.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/log.h"
#include "platform/end_request.h"
#include "ui/dialogs.h"
#include "ui/frm_principal.h"
#include "ui/screenshot_tour.h"

namespace qb::ui {

int ExecutarJanela(TfrmPrincipal& frm) {
    QObject::connect(&frm, &TfrmPrincipal::FimSolicitado, qApp, [] { QCoreApplication::exit(0); });
    // the system asking the program to end (a logout, a service manager) is
    // a confirmed "Fechar"; the watcher's thread only wakes this one
    platform::TEndRequestWatcher fimPeloSistema([&frm] {
        TLogTxt::Log("QuembaBalanca - Pedido de encerramento do sistema recebido", lmApplicationMessage);
        QMetaObject::invokeMethod(&frm, "FimSolicitado", Qt::QueuedConnection);
    });
    const int rc = QApplication::exec();
    // the endpoint stops before the scale is released
    frm.Finalizar();
    return rc;
}

int RunMainWindow() {
    TfrmPrincipal frm;
    frm.FormCreate();
    // for the start-up benchmark: says when the window is ready
    if (std::getenv("QB_READY_MARKER") != nullptr) {
        std::printf("QB-READY\n");
        std::fflush(stdout);
    }
    if (const char* pasta = std::getenv("QB_SCREENSHOT_DIR")) AgendarCapturasDeTela(frm, QString::fromLocal8Bit(pasta));
    return ExecutarJanela(frm);
}

void ShowFatalError(const std::string& message) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::cerr << message << std::endl;
        return;
    }
    TMessageBoxDialogs().Erro(message);
}

}  // namespace qb::ui
