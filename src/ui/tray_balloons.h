#pragma once
// The tray icon's balloons, shown where and when they can be read:
// - right after the icon is shown the desktop has not placed it yet, and a
//   balloon Qt draws itself (a Linux desktop without a notification service)
//   would point at the screen's corner: the first balloon waits until the
//   icon has a place, a few tries on the event loop, then shows anyway;
// - a balloon would cover the update notice in its corner: while a notice is
//   on the screen a balloon waits for it to close, and one already showing
//   is taken away and shown again afterwards.
// One balloon at a time, as the tray itself: a newer one replaces one that waits.
#include <QIcon>
#include <QObject>
#include <QElapsedTimer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <optional>

namespace qb::ui {

class TrayBalloons : public QObject {
    Q_OBJECT
public:
    // How long a balloon stays, and how the wait for the icon's place is bounded.
    static constexpr int kBalloonMs = 10000;
    static constexpr int kPlaceTries = 40;
    static constexpr int kPlaceRetryMs = 50;

    // Made as a child of the icon; the icon's own (found or made).
    explicit TrayBalloons(QSystemTrayIcon* icon);
    static TrayBalloons& Of(QSystemTrayIcon* icon);

    // warning: with the warning sign, otherwise with the icon's own picture.
    void Show(const QString& title, const QString& text, bool warning);
    // A balloon waits (for the icon's place or for a notice to close).
    bool Waiting() const { return pending_.has_value(); }

signals:
    // A balloon went to the tray, with the icon's place at that moment.
    void Shown(const QString& text, const QRect& iconGeometry);

private:
    struct Balloon {
        QString title;
        QString text;
        bool warning = false;
    };
    void TryShow();
    void NoticeChanged(bool any);

    QSystemTrayIcon* icon_;
    std::optional<Balloon> pending_;
    std::optional<Balloon> onScreen_;
    QElapsedTimer shownFor_;
    int placeTries_ = 0;
    bool placeSettled_ = false;  // the icon had a place, or the wait gave up
    bool retryQueued_ = false;
};

}  // namespace qb::ui
