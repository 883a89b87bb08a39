/*
 * Builds and runs the four kinds of modal message box. Each MessageBoxDialogs method goes through
 * Executar, which has NovaCaixaMensagem set up the box, then blocks in exec() until the user
 * answers. Only Confirmacao looks at the button that comes back.
 */
#include "ui/dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "ui/screen_text.h"

namespace qb::ui {

// With a null parent nobody but the caller can delete the returned box.
QMessageBox* NovaCaixaMensagem(BoxKind tipo, const std::string& texto, QWidget* parent) {
    auto* caixa = new QMessageBox(parent);
    caixa->setText(QString::fromStdString(CaminhosSemQuebra(texto)));
    switch (tipo) {
        case BoxKind::Informacao:
            caixa->setWindowTitle(QStringLiteral("Informação"));
            caixa->setIcon(QMessageBox::Information);
            caixa->setStandardButtons(QMessageBox::Ok);
            break;
        case BoxKind::Atencao:
            caixa->setWindowTitle(QStringLiteral("Atenção"));
            caixa->setIcon(QMessageBox::Warning);
            caixa->setStandardButtons(QMessageBox::Ok);
            break;
        case BoxKind::Confirmacao:
            caixa->setWindowTitle(QStringLiteral("Confirmação"));
            caixa->setIcon(QMessageBox::Question);
            caixa->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // button() finds these only once setStandardButtons has created them; before that it
            // returns null.
            caixa->button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
            caixa->button(QMessageBox::No)->setText(QStringLiteral("Não"));
            caixa->setDefaultButton(QMessageBox::No);
            break;
        case BoxKind::Erro:
            caixa->setWindowTitle(QStringLiteral("Erro"));
            caixa->setIcon(QMessageBox::Critical);
            caixa->setStandardButtons(QMessageBox::Ok);
            break;
    }
    return caixa;
}

namespace {

int Executar(BoxKind tipo, const std::string& texto, QWidget* parent) {
    // Freed as soon as it closes; left to the parent, every message shown would add another child
    // until the parent dies.
    std::unique_ptr<QMessageBox> caixa(NovaCaixaMensagem(tipo, texto, parent));
    return caixa->exec();
}

}  // namespace

void MessageBoxDialogs::Informacao(const std::string& texto) { Executar(BoxKind::Informacao, texto, parent_); }

void MessageBoxDialogs::Atencao(const std::string& texto) { Executar(BoxKind::Atencao, texto, parent_); }

bool MessageBoxDialogs::Confirmacao(const std::string& texto) {
    // Esc counts as No, the box's only button with that role, so dismissing the question gives
    // false.
    return Executar(BoxKind::Confirmacao, texto, parent_) == QMessageBox::Yes;
}

void MessageBoxDialogs::Erro(const std::string& texto) { Executar(BoxKind::Erro, texto, parent_); }

}  // namespace qb::ui
