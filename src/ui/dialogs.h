#pragma once
// The window's message boxes behind one small interface, so that tests can
// answer them and read their texts.
#include <string>

class QMessageBox;
class QWidget;

namespace qb::ui {

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // "Informação": information icon, OK.
    virtual void Informacao(const std::string& texto) = 0;
    // "Atenção": warning icon, OK; for what went wrong and the user can mend.
    virtual void Atencao(const std::string& texto) = 0;
    // "Confirmação": question icon, Yes and No, No the default. True on Yes.
    virtual bool Confirmacao(const std::string& texto) = 0;
    // The error box shown for an error that escapes a window handler.
    virtual void Erro(const std::string& texto) = 0;
};

enum class BoxKind { Informacao, Atencao, Confirmacao, Erro };

// A message box of the given kind, caption, icon and buttons ("Sim"/"Não"
// with "Não" the default for a confirmation), not yet shown.
QMessageBox* NovaCaixaMensagem(BoxKind tipo, const std::string& texto, QWidget* parent);

// Real message boxes, owned by parent (may be null).
class MessageBoxDialogs : public IDialogs {
public:
    explicit MessageBoxDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void Informacao(const std::string& texto) override;
    void Atencao(const std::string& texto) override;
    bool Confirmacao(const std::string& texto) override;
    void Erro(const std::string& texto) override;

private:
    QWidget* parent_;
};

}  // namespace qb::ui
