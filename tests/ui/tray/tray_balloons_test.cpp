// The tray's balloons on a real X display with a notification area (trayer)
// and a window manager, where Qt draws each balloon next to the place the
// area gave the icon. Started by tray_on_screen.sh.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <functional>

#include "ui/frm_carregando.h"
#include "ui/icones.h"
#include "ui/tray_balloons.h"

namespace qb::ui {
namespace {

// The balloon Qt draws itself, when one is on the screen.
QWidget* BalaoNaTela() {
    for (QWidget* janela : QApplication::topLevelWidgets())
        if (janela->inherits("QBalloonTip") && janela->isVisible()) return janela;
    return nullptr;
}

class TrayOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        // trayer starts beside this program
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 30000);
        icon_ = std::make_unique<QSystemTrayIcon>(IconeBandeja());
        connect();
    }
    void TearDown() override {
        icon_.reset();
        QTRY_VERIFY_WITH_TIMEOUT(BalaoNaTela() == nullptr, 30000);
    }
    void connect() {
        QObject::connect(&TrayBalloons::Of(icon_.get()), &TrayBalloons::Shown,
                         [this](const QString& text, const QRect& place) {
                             shown_.push_back(text);
                             places_.push_back(place);
                         });
    }
    void MostrarIconeColocado() {
        icon_->show();
        QTRY_VERIFY_WITH_TIMEOUT(icon_->geometry().x() > 400, 30000);
    }

    std::unique_ptr<QSystemTrayIcon> icon_;
    std::vector<QString> shown_;
    std::vector<QRect> places_;
};

TEST_F(TrayOnScreen, FirstBalloonRightAfterTheIconShowsPointsAtTheIcon) {
    icon_->show();
    // what the start does: the icon shown and the balloon asked for at once,
    // before the notification area has said where the icon is
    // (Qt reports the icon's window at the screen's origin until the area
    // has taken it in)
    ASSERT_EQ(icon_->geometry().topLeft(), QPoint(0, 0)) << "the icon was placed before any event ran";
    TrayBalloons::Of(icon_.get()).Show(QStringLiteral("Quemba Balança"), QStringLiteral("pronto"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!shown_.empty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(BalaoNaTela() != nullptr, 30000);
    // trayer keeps its icons in the top right corner of the 800x600 screen
    QTRY_VERIFY_WITH_TIMEOUT(icon_->geometry().x() > 400, 30000);
    EXPECT_EQ(places_[0], icon_->geometry()) << "shown before the icon had its place";
    // the balloon's edge, where its arrow is, touches the icon; trayer is in
    // the top right corner, so a balloon aimed at no place would be far left
    const QRect balao = BalaoNaTela()->geometry();
    const QRect icone = icon_->geometry();
    EXPECT_TRUE(balao.adjusted(-24, -24, 24, 24).contains(icone.center()))
        << "balloon at " << balao.x() << "," << balao.y() << " " << balao.width() << "x" << balao.height()
        << ", icon at " << icone.x() << "," << icone.y();
}

// However the notice leaves the screen, the balloon asked for meanwhile
// comes after it, and not before.
TEST_F(TrayOnScreen, BalloonWaitsWhileTheUpdateNoticeIsOnScreen) {
    MostrarIconeColocado();
    const struct {
        const char* name;
        std::function<void(QPointer<TfrmCarregando>&)> leave;
    } ways[] = {
        // the update step frees its window at the end of the check
        {"freed", [](QPointer<TfrmCarregando>& aviso) { delete aviso.data(); }},
        // an error notice closes itself when its time is up
        {"closed", [](QPointer<TfrmCarregando>& aviso) { aviso->TimerCloseTimer(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        shown_.clear();
        QPointer<TfrmCarregando> aviso = new TfrmCarregando(nullptr, pfBandejaWindows, true);
        aviso->ExibeMensagemErro(QStringLiteral("Verificando atualização QuembaBalanca"), QStringLiteral("d"));
        ASSERT_TRUE(aviso && aviso->isVisible());
        TrayBalloons::Of(icon_.get()).Show(QStringLiteral("Quemba Balança"), QString::fromUtf8(way.name), false);
        QCoreApplication::processEvents();
        EXPECT_TRUE(TrayBalloons::Of(icon_.get()).Waiting());
        EXPECT_TRUE(shown_.empty());
        EXPECT_EQ(BalaoNaTela(), nullptr);

        way.leave(aviso);
        QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), size_t(1), 30000);
        EXPECT_EQ(shown_[0], QString::fromUtf8(way.name));
        QTRY_VERIFY_WITH_TIMEOUT(BalaoNaTela() != nullptr, 30000);
        delete aviso.data();
    }
}

TEST_F(TrayOnScreen, BalloonShowingGivesWayToANoticeAndComesBackAfterIt) {
    MostrarIconeColocado();
    TrayBalloons::Of(icon_.get()).Show(QStringLiteral("Quemba Balança"), QStringLiteral("pronto"), false);
    QTRY_VERIFY_WITH_TIMEOUT(BalaoNaTela() != nullptr, 30000);

    // the update check starts just after the start's balloon
    auto* aviso = new TfrmCarregando(nullptr, pfBandejaWindows, true);
    aviso->ExibeMensagem(QStringLiteral("Verificando atualização QuembaBalanca"), true);
    QTRY_VERIFY_WITH_TIMEOUT(BalaoNaTela() == nullptr, 30000);
    EXPECT_TRUE(TrayBalloons::Of(icon_.get()).Waiting());

    delete aviso;
    QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), size_t(2), 30000);
    EXPECT_EQ(shown_[1], QStringLiteral("pronto"));
    QTRY_VERIFY_WITH_TIMEOUT(BalaoNaTela() != nullptr, 30000);
}

}  // namespace
}  // namespace qb::ui
