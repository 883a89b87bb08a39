#pragma once
// The notification window as the update module sees it. The Qt side
// (ui/aviso_atualizacao.h) registers a factory at start; without one, the
// update runs with no window at all.
#include <functional>
#include <memory>
#include <string>

namespace qb::update {

class INotificationWindow {
public:
    virtual ~INotificationWindow() = default;  // destroys the window
    virtual void ExibeMensagem(const std::string& aMensagem, bool aForce) = 0;
    virtual void ExibeMensagemErro(const std::string& aMensagemErro, const std::string& aDetalhesErro) = 0;
    virtual void Inicializa(const std::string& aMensagem, int aMaximo) = 0;
    // The progress bar.
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;  // kept within 0..Maximum
    virtual int Maximum() const = 0;
    virtual void SetBarVisible(bool visible) = 0;
    // Repaints the bar and the message at once.
    virtual void RepaintProgress() = 0;
    // Lets the window system handle what is pending, so the window paints.
    virtual void ProcessMessages() = 0;
};

// Makes the bottom-right, stay-on-top window the update shows.
using NotificationWindowFactory = std::function<std::unique_ptr<INotificationWindow>()>;

void SetNotificationWindowFactory(NotificationWindowFactory factory);  // empty: no window
// A new window, or nullptr when no factory is registered.
std::unique_ptr<INotificationWindow> CreateNotificationWindow();

}  // namespace qb::update
