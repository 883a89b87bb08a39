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
    JanelaDeAtualizacao() : form_(new TfrmCarregando(nullptr, pfBandejaWindows, true)) {}
    ~JanelaDeAtualizacao() override { delete form_.data(); }

    void ExibeMensagem(const std::string& aMensagem, bool aForce) override {
        if (form_) form_->ExibeMensagem(QString::fromStdString(aMensagem), aForce);
    }
    void ExibeMensagemErro(const std::string& aMensagemErro, const std::string& aDetalhesErro) override {
        if (form_)
            form_->ExibeMensagemErro(QString::fromStdString(aMensagemErro), QString::fromStdString(aDetalhesErro));
    }
    void Inicializa(const std::string& aMensagem, int aMaximo) override {
        if (form_) form_->Inicializa(QString::fromStdString(aMensagem), aMaximo);
    }
    int Position() const override { return form_ ? form_->Position() : 0; }
    void SetPosition(int position) override {
        if (form_) form_->SetPosition(position);
    }
    int Maximum() const override { return form_ ? form_->Maximum() : 0; }
    void SetBarVisible(bool visible) override {
        if (form_) form_->SetBarVisible(visible);
    }
    void RepaintProgress() override {
        if (form_) form_->RepaintProgress();
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }

private:
    QPointer<TfrmCarregando> form_;
};

// Changes handed to the UI thread by the update's own thread.
ScreenChanges* FilaDaInterface() {
    static ScreenChanges* fila = new ScreenChanges(QCoreApplication::instance());
    return fila;
}

// The same window for an update that runs on a thread of its own: every call
// is handed to the UI thread in order, and the caller never waits for it. The
// bar's values are mirrored here, so reading them needs no round trip.
class JanelaDeOutroThread final : public update::INotificationWindow {
public:
    JanelaDeOutroThread() : window_(std::make_shared<std::unique_ptr<JanelaDeAtualizacao>>()) {
        NaInterface([janela = window_] { *janela = std::make_unique<JanelaDeAtualizacao>(); });
    }
    ~JanelaDeOutroThread() override {
        NaInterface([janela = window_] { janela->reset(); });
    }

    void ExibeMensagem(const std::string& aMensagem, bool aForce) override {
        NaJanela([=](JanelaDeAtualizacao& j) { j.ExibeMensagem(aMensagem, aForce); });
    }
    void ExibeMensagemErro(const std::string& aMensagemErro, const std::string& aDetalhesErro) override {
        NaJanela([=](JanelaDeAtualizacao& j) { j.ExibeMensagemErro(aMensagemErro, aDetalhesErro); });
    }
    void Inicializa(const std::string& aMensagem, int aMaximo) override {
        maximum_ = std::max(aMaximo, 0);
        position_ = 0;
        NaJanela([=](JanelaDeAtualizacao& j) { j.Inicializa(aMensagem, aMaximo); });
    }
    int Position() const override { return position_; }
    void SetPosition(int position) override {
        position_ = std::clamp(position, 0, maximum_);
        NaJanela([=](JanelaDeAtualizacao& j) { j.SetPosition(position); });
    }
    int Maximum() const override { return maximum_; }
    void SetBarVisible(bool visible) override {
        NaJanela([=](JanelaDeAtualizacao& j) { j.SetBarVisible(visible); });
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
        NaInterface([janela = window_, f = std::move(f)] {
            if (*janela) f(**janela);
        });
    }

    std::shared_ptr<std::unique_ptr<JanelaDeAtualizacao>> window_;
    int position_ = 0;
    int maximum_ = 0;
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
