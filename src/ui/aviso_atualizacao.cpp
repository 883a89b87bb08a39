// The adapters between the update module's notification window
// (update/notifier.h) and the Qt one (TfrmCarregando).
#include "ui/aviso_atualizacao.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>

#include "ui/frm_carregando.h"
#include "ui/mudancas_tela.h"
#include "update/notifier.h"

namespace qb::ui {
namespace {

// The update module's view of the window; the module owns it and destroys
// the window with itself.
class JanelaDeAtualizacao final : public update::INotificationWindow {
public:
    JanelaDeAtualizacao() : fForm(new TfrmCarregando(nullptr, pfBandejaWindows, true)) {}
    ~JanelaDeAtualizacao() override { delete fForm.data(); }

    void ExibeMensagem(const std::string& aMensagem, bool aForce) override {
        if (fForm) fForm->ExibeMensagem(QString::fromStdString(aMensagem), aForce);
    }
    void ExibeMensagemErro(const std::string& aMensagemErro, const std::string& aDetalhesErro) override {
        if (fForm) fForm->ExibeMensagemErro(QString::fromStdString(aMensagemErro), QString::fromStdString(aDetalhesErro));
    }
    void Inicializa(const std::string& aMensagem, int aMaximo) override {
        if (fForm) fForm->Inicializa(QString::fromStdString(aMensagem), aMaximo);
    }
    int Position() const override { return fForm ? fForm->Position() : 0; }
    void SetPosition(int aPosition) override {
        if (fForm) fForm->SetPosition(aPosition);
    }
    int Maximum() const override { return fForm ? fForm->Maximum() : 0; }
    void SetBarVisible(bool aVisible) override {
        if (fForm) fForm->SetBarVisible(aVisible);
    }
    void RepaintProgress() override {
        if (fForm) fForm->RepaintProgress();
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }

private:
    QPointer<TfrmCarregando> fForm;
};

// Changes handed to the UI thread by the update's own thread.
TMudancasTela* FilaDaInterface() {
    static TMudancasTela* fila = new TMudancasTela(QCoreApplication::instance());
    return fila;
}

// The same window for an update that runs on a thread of its own: every call
// is handed to the UI thread in order, and the caller never waits for it. The
// bar's values are mirrored here, so reading them needs no round trip.
class JanelaDeOutroThread final : public update::INotificationWindow {
public:
    JanelaDeOutroThread() : fJanela(std::make_shared<std::unique_ptr<JanelaDeAtualizacao>>()) {
        NaInterface([janela = fJanela] { *janela = std::make_unique<JanelaDeAtualizacao>(); });
    }
    ~JanelaDeOutroThread() override {
        NaInterface([janela = fJanela] { janela->reset(); });
    }

    void ExibeMensagem(const std::string& aMensagem, bool aForce) override {
        NaJanela([=](JanelaDeAtualizacao& j) { j.ExibeMensagem(aMensagem, aForce); });
    }
    void ExibeMensagemErro(const std::string& aMensagemErro, const std::string& aDetalhesErro) override {
        NaJanela([=](JanelaDeAtualizacao& j) { j.ExibeMensagemErro(aMensagemErro, aDetalhesErro); });
    }
    void Inicializa(const std::string& aMensagem, int aMaximo) override {
        fMaximo = std::max(aMaximo, 0);
        fPosicao = 0;
        NaJanela([=](JanelaDeAtualizacao& j) { j.Inicializa(aMensagem, aMaximo); });
    }
    int Position() const override { return fPosicao; }
    void SetPosition(int aPosition) override {
        fPosicao = std::clamp(aPosition, 0, fMaximo);
        NaJanela([=](JanelaDeAtualizacao& j) { j.SetPosition(aPosition); });
    }
    int Maximum() const override { return fMaximo; }
    void SetBarVisible(bool aVisible) override {
        NaJanela([=](JanelaDeAtualizacao& j) { j.SetBarVisible(aVisible); });
    }
    void RepaintProgress() override {
        NaJanela([](JanelaDeAtualizacao& j) { j.RepaintProgress(); });
    }
    // the UI thread runs its own event loop: nothing to do here
    void ProcessMessages() override {}

private:
    // queued under a mutex and applied by the UI thread, woken by name (the
    // same hand-over the main window uses)
    static void NaInterface(std::function<void()> f) { FilaDaInterface()->Executar(std::move(f)); }
    void NaJanela(std::function<void(JanelaDeAtualizacao&)> f) {
        NaInterface([janela = fJanela, f = std::move(f)] {
            if (*janela) f(**janela);
        });
    }

    std::shared_ptr<std::unique_ptr<JanelaDeAtualizacao>> fJanela;
    int fPosicao = 0;
    int fMaximo = 0;
};

}  // namespace

void InstallUpdateNotifier() {
    FilaDaInterface();  // made here, on the UI thread, so that it lives there
    update::SetNotificationWindowFactory([]() -> std::unique_ptr<update::INotificationWindow> {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            return std::make_unique<JanelaDeAtualizacao>();
        return std::make_unique<JanelaDeOutroThread>();
    });
}

}  // namespace qb::ui
