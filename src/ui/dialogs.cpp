#include "ui/dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "ui/screen_text.h"

namespace qb::ui {

QMessageBox* NovaCaixaMensagem(TTipoCaixa tipo, const std::string& texto, QWidget* parent) {
    auto* caixa = new QMessageBox(parent);
    caixa->setText(QString::fromStdString(CaminhosSemQuebra(texto)));
    switch (tipo) {
        case TTipoCaixa::Informacao:
            caixa->setWindowTitle(QStringLiteral("Informação"));
            caixa->setIcon(QMessageBox::Information);
            caixa->setStandardButtons(QMessageBox::Ok);
            break;
        case TTipoCaixa::Atencao:
            caixa->setWindowTitle(QStringLiteral("Atenção"));
            caixa->setIcon(QMessageBox::Warning);
            caixa->setStandardButtons(QMessageBox::Ok);
            break;
        case TTipoCaixa::Confirmacao:
            caixa->setWindowTitle(QStringLiteral("Confirmação"));
            caixa->setIcon(QMessageBox::Question);
            caixa->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            caixa->button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
            caixa->button(QMessageBox::No)->setText(QStringLiteral("Não"));
            caixa->setDefaultButton(QMessageBox::No);
            break;
        case TTipoCaixa::Erro:
            caixa->setWindowTitle(QStringLiteral("Erro"));
            caixa->setIcon(QMessageBox::Critical);
            caixa->setStandardButtons(QMessageBox::Ok);
            break;
    }
    return caixa;
}

namespace {

int Executar(TTipoCaixa tipo, const std::string& texto, QWidget* parent) {
    std::unique_ptr<QMessageBox> caixa(NovaCaixaMensagem(tipo, texto, parent));
    return caixa->exec();
}

}  // namespace

void TMessageBoxDialogs::Informacao(const std::string& texto) { Executar(TTipoCaixa::Informacao, texto, FParent); }

void TMessageBoxDialogs::Atencao(const std::string& texto) { Executar(TTipoCaixa::Atencao, texto, FParent); }

bool TMessageBoxDialogs::Confirmacao(const std::string& texto) {
    return Executar(TTipoCaixa::Confirmacao, texto, FParent) == QMessageBox::Yes;
}

void TMessageBoxDialogs::Erro(const std::string& texto) { Executar(TTipoCaixa::Erro, texto, FParent); }

}  // namespace qb::ui
