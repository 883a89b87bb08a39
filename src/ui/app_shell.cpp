#include "ui/app_shell.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "app/background_work.h"
#include "app/log.h"
#include "platform/end_request.h"
#include "scale/weighing_service.h"
#include "ui/dialogs.h"
#include "ui/frm_principal.h"
#include "ui/screenshot_tour.h"
#include "update/deployment_settings.h"
#include "update/usage_report.h"
#include "web/weight_server.h"

namespace qb::ui {

void EncerrarServicos(scale::WeighingService& servico, web::WeightServer& servidor) {
    // the job in hand finishes and its reply is handed to the endpoint, which
    // then writes it and every -9 before it stops; only then does the scale go
    servico.Stop();
    try {
        servidor.StopServer();
    } catch (const std::exception& e) {
        TLogTxt::Log(std::string("QuembaBalanca - Encerramento do servidor: ") + e.what(), lmApplicationError);
    }
}

int ExecutarJanela(TfrmPrincipal& frm, scale::WeighingService& servico, web::WeightServer& servidor) {
    std::thread fim;
    // "Fechar" confirmed, or the system asking the program to end: the window
    // goes away at once, and the waiting for the reading in hand happens on a
    // thread of its own while this one keeps serving its events
    QObject::connect(&frm, &TfrmPrincipal::FimSolicitado, qApp, [&frm, &fim, &servico, &servidor] {
        if (fim.joinable()) return;
        frm.EsconderParaFim();
        fim = std::thread([&frm, &servico, &servidor] {
            EncerrarServicos(servico, servidor);
            // by name: the wake-up carries nothing another thread would free
            QMetaObject::invokeMethod(&frm, "EncerrarLaco", Qt::QueuedConnection);
        });
    });
    // the watcher's thread only wakes this one
    platform::EndRequestWatcher fimPeloSistema([&frm] {
        TLogTxt::Log("QuembaBalanca - Pedido de encerramento do sistema recebido", lmApplicationMessage);
        QMetaObject::invokeMethod(&frm, "FimSolicitado", Qt::QueuedConnection);
    });
    const int rc = QApplication::exec();
    if (fim.joinable()) fim.join();
    // the loop ended some other way: the same end, here (nothing is left to
    // wait for when the end above has run)
    frm.EsconderParaFim();
    EncerrarServicos(servico, servidor);
    return rc;
}

int RunMainWindow(BackgroundWork& rede, std::function<void()> updateStep) {
    // the scale's owner, the endpoint over it, and the window that shows both;
    // destroyed in the reverse order
    scale::WeighingService servico;
    web::WeightServer servidor(servico, web::kDefaultPort,
                               web::StoreIdRule{update::LoadDeploymentSettings().posOrigins});
    TfrmPrincipalDeps deps;
    deps.servico = &servico;
    deps.servidor = &servidor;
    // the hourly report goes to the network's thread: the window never waits for the analytics host
    update::UsageReportInBackground relatorio(rede);
    deps.updateDataPendo = [&relatorio] { return relatorio.UpdateDataPendo(); };
    TfrmPrincipal frm(deps);
    frm.FormCreate();
    // for the start-up benchmark: says when the window is ready
    if (std::getenv("QB_READY_MARKER") != nullptr) {
        std::printf("QB-READY\n");
        std::fflush(stdout);
    }
    if (const char* pasta = std::getenv("QB_SCREENSHOT_DIR")) AgendarCapturasDeTela(frm, QString::fromLocal8Bit(pasta));
    // the till weighs from here on, whatever the vendor's host does
    if (updateStep) rede.Submit(std::move(updateStep));
    return ExecutarJanela(frm, servico, servidor);
}

void ShowFatalError(const std::string& message) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::cerr << message << std::endl;
        return;
    }
    MessageBoxDialogs().Erro(message);
}

}  // namespace qb::ui
