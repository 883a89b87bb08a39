#include "ui/tray_balloons.h"

#include <QTimer>

#include "ui/frm_carregando.h"

namespace qb::ui {

namespace {

// Until the notification area has taken the icon in, Qt reports no place, or
// the icon's own window at the screen's origin (where no area puts an icon
// that a balloon could point at).
bool IconPlaced(const QSystemTrayIcon& icon) {
    const QRect lugar = icon.geometry();
    return !lugar.isEmpty() && lugar.topLeft() != QPoint(0, 0);
}

}  // namespace

TrayBalloons::TrayBalloons(QSystemTrayIcon* icon) : QObject(icon), icon_(icon) {
    connect(&NoticesOnScreen::Instance(), &NoticesOnScreen::Changed, this, &TrayBalloons::NoticeChanged);
    // a balloon clicked away is gone: nothing to bring back after a notice
    connect(icon_, &QSystemTrayIcon::messageClicked, this, [this] { onScreen_.reset(); });
}

TrayBalloons& TrayBalloons::Of(QSystemTrayIcon* icon) {
    if (auto* existente = icon->findChild<TrayBalloons*>(QString(), Qt::FindDirectChildrenOnly)) return *existente;
    return *new TrayBalloons(icon);
}

void TrayBalloons::Show(const QString& title, const QString& text, bool warning) {
    pending_ = Balloon{title, text, warning};
    if (!retryQueued_) TryShow();
}

void TrayBalloons::TryShow() {
    retryQueued_ = false;
    if (!pending_) return;
    // a hidden icon shows no balloon; the window stands in for it meanwhile
    if (!icon_->isVisible()) {
        pending_.reset();
        return;
    }
    // NoticeChanged brings the balloon back once the notice has gone
    if (NoticesOnScreen::Instance().Any()) return;
    if (!placeSettled_ && !IconPlaced(*icon_) && placeTries_ < kPlaceTries) {
        ++placeTries_;
        retryQueued_ = true;
        QTimer::singleShot(kPlaceRetryMs, this, &TrayBalloons::TryShow);
        return;
    }
    // placed once, placed for good; a desktop that never says where the icon
    // is (a notification service draws the balloons) is waited for only once
    placeSettled_ = true;
    const Balloon balao = *pending_;
    pending_.reset();
    if (balao.warning)
        icon_->showMessage(balao.title, balao.text, QSystemTrayIcon::Warning, kBalloonMs);
    else
        icon_->showMessage(balao.title, balao.text, icon_->icon(), kBalloonMs);
    onScreen_ = balao;
    shownFor_.start();
    emit Shown(balao.text, icon_->geometry());
}

void TrayBalloons::NoticeChanged(bool any) {
    if (!any) {
        // after the notice's own hiding has run
        QTimer::singleShot(0, this, &TrayBalloons::TryShow);
        return;
    }
    if (onScreen_ && shownFor_.isValid() && shownFor_.elapsed() < kBalloonMs) {
        // an empty balloon takes the one showing away; it comes back after
        // the notice, unless a newer one waits already
        icon_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
        if (!pending_) pending_ = onScreen_;
    }
    onScreen_.reset();
}

}  // namespace qb::ui
