/*
 * Exercises the small notification window: where it appears, what its bar and message show, and
 * how it reacts to clicks, keys and its timer. The fixture swaps the real screen for fixed
 * rectangles and the error box for a recorder, so positions can be compared exactly and no dialog
 * waits for an answer. Windows that may delete themselves are watched through QPointer while the
 * tests deliver deferred deletions by hand. The last test reaches the window through the update
 * module's factory instead of building it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "test_support.h"
#include "ui/aviso_atualizacao.h"
#include "ui/frm_carregando.h"
#include "update/notifier.h"

namespace qb::ui {
namespace {

using qb::test::LogCapture;

class FixedScreen final : public IScreenGeometry {
public:
    FixedScreen(QRect screen, QRect work) : screen_(screen), work_(work) {}
    QRect Screen() const override { return screen_; }
    QRect WorkArea() const override { return work_; }

private:
    QRect screen_, work_;
};

// Both hooks refer to this fixture's members, so TearDown has to remove them before the fixture is
// destroyed.
class NotificationWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetScreenGeometryForTesting(&screen);
        SetErrorBoxHookForTesting(
            [this](QWidget*, const QString& title, const QString& text) { boxes.push_back(title + "|" + text); });
    }
    void TearDown() override {
        SetScreenGeometryForTesting(nullptr);
        SetErrorBoxHookForTesting(nullptr);
        // Finishes deletions a test left pending, so that its windows do not live on into the next
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs the event loop until the window is gone (or a second has passed).
    static bool Destroyed(const QPointer<TfrmCarregando>& form) {
        // At most 100 rounds of 10 ms. Deferred deletions are sent explicitly, since plain event
        // processing may leave them pending outside a running main loop.
        for (int i = 0; i < 100 && form; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTest::qWait(10);
        }
        return form.isNull();
    }

    // 1920 × 1080 with a 40-pixel taskbar at the bottom.
    FixedScreen screen{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
    std::vector<QString> boxes;
};

TEST(PosicaoDaJanela, CornerAndCentre) {
    const QSize size(249, 106);
    // Corner placement subtracts the window from the work area: 1920 - 249 = 1671 and 1040 - 106 =
    // 934. In the next case 738 - 106 = 632, where the bottom edge at 768 would have given 662.
    EXPECT_EQ(PosicaoDaJanela(pfBandejaWindows, QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), size),
              QPoint(1671, 934));
    // the work area's height counts, not its bottom edge (taskbar at the top)
    EXPECT_EQ(PosicaoDaJanela(pfBandejaWindows, QRect(0, 0, 1366, 768), QRect(0, 30, 1366, 738), size),
              QPoint(1117, 632));
    // Centring uses the whole screen and integer division: (1920 - 249) / 2 = 835 and (1080 - 106)
    // / 2 = 487. The work area's height would have given 467.
    EXPECT_EQ(PosicaoDaJanela(pfCentro, QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), size), QPoint(835, 487));
    // On a second screen the origin is added: 1920 + (1280 - 249) / 2 = 2435.
    EXPECT_EQ(PosicaoDaJanela(pfCentro, QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024), size),
              QPoint(2435, 459));
}

TEST_F(NotificationWindowTest, BuiltAsDescribed) {
    TfrmCarregando form(nullptr, pfCentro, false);
    EXPECT_EQ(form.size(), QSize(249, 106));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // The tolerance absorbs rounding when the opacity is stored in coarser steps.
    EXPECT_NEAR(form.windowOpacity(), 250.0 / 255.0, 0.01);
    EXPECT_EQ(form.Mensagem()->text(), "Aguarde ...");
    EXPECT_EQ(form.Mensagem()->geometry(), QRect(77, 12, 162, 65));
    EXPECT_EQ(form.Mensagem()->font().pixelSize(), 13);
    EXPECT_TRUE(form.Mensagem()->font().bold());
    EXPECT_EQ(form.Mensagem()->palette().color(QPalette::WindowText), QColor(102, 102, 102));
    EXPECT_EQ(form.Barra()->geometry(), QRect(79, 82, 155, 12));
    EXPECT_EQ(form.Maximum(), 0);
    // The closing timer must be idle here, or an ordinary progress window would vanish in
    // mid-work; ExibeErro is what starts it.
    EXPECT_FALSE(form.TimerClose()->isActive());
    EXPECT_EQ(form.windowTitle(), "QuembaPrinter - Notificação");
}

TEST_F(NotificationWindowTest, PlacedWhenShown) {
    TfrmCarregando corner(nullptr, pfBandejaWindows, true);
    corner.Show();
    EXPECT_EQ(corner.pos(), QPoint(1920 - 249, 1040 - 106));
    TfrmCarregando centre(nullptr, pfCentro, false);
    centre.Show();
    EXPECT_EQ(centre.pos(), QPoint((1920 - 249) / 2, (1080 - 106) / 2));
}

TEST_F(NotificationWindowTest, BarFollowsMessagesAndProgress) {
    TfrmCarregando form(nullptr, pfCentro, true);
    form.ExibeMensagem("Primeira", true);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Barra()->isVisible());  // maximum 0

    // A maximum above zero brings the bar out, and the position starts again from 0.
    form.Inicializa("Baixando", 1000);
    EXPECT_TRUE(form.Barra()->isVisible());
    EXPECT_EQ(form.Position(), 0);
    form.Avanca(400);
    form.Avanca(400);
    EXPECT_EQ(form.Position(), 800);
    EXPECT_EQ(form.Barra()->value(), 800);
    // 800 + 400 would be 1200, so the position stops at 1000.
    form.Avanca(400);
    EXPECT_EQ(form.Position(), 1000);  // kept within the maximum
    form.SetPosition(-5);
    EXPECT_EQ(form.Position(), 0);

    form.ExibeMensagem("Outra", true);
    EXPECT_TRUE(form.Barra()->isVisible());  // a bar with a maximum stays
    form.Inicializa("", 10);
    EXPECT_EQ(form.Mensagem()->text(), "Outra");  // empty message keeps the text
}

// An error shown in a window that was already up as stay-on-top progress only turns the text red.
// The window stays disabled, so the click opens no details and closes nothing, and the test has to
// delete it.
TEST_F(NotificationWindowTest, StayOnTopProgressIgnoresClicksAndStaysDisabledAsErrorDisplay) {
    auto* form = new TfrmCarregando(nullptr, pfBandejaWindows, true);
    QPointer<TfrmCarregando> alive(form);
    form->ExibeMensagem("Verificando", true);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(form->isEnabled());
    form->ExibeMensagemErro("Falhou", "detalhes");
    EXPECT_EQ(form->Mensagem()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QTest::mouseClick(form->Mensagem(), Qt::LeftButton);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(alive);
    delete form;
}

TEST_F(NotificationWindowTest, ClickWithoutDetailsDoesNothing) {
    TfrmCarregando form(nullptr, pfCentro, false);
    form.ExibeMensagem("Olá", true);
    EXPECT_TRUE(form.isEnabled());  // never disabled without stay-on-top
    QTest::mouseClick(form.Mensagem(), Qt::LeftButton);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(NotificationWindowTest, ErrorDisplayShowsDetailsOnClickThenCloses) {
    LogCapture log;
    // The window made by ExibeErro deletes itself after closing, so it is held by a QPointer,
    // which turns null by itself, and never by an owning pointer.
    QPointer<TfrmCarregando> form =
        TfrmCarregando::ExibeErro("Falha ao baixar", "  conexão recusada ", pfBandejaWindows);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->TimerClose()->interval(), 6000);
    EXPECT_TRUE(form->TimerClose()->isActive());
    // The blanks around the details are kept, both in the log line and in the box below.
    EXPECT_TRUE(log.Contains("Exception (TfrmCarregando.ExibeErro). Falha ao baixar ==   conexão recusada "));

    QTest::mouseClick(form->Mensagem(), Qt::LeftButton);
    EXPECT_EQ(boxes, (std::vector<QString>{"Erro|  conexão recusada "}));
    EXPECT_TRUE(Destroyed(form));
}

TEST_F(NotificationWindowTest, ErrorDisplayClosesByItsTimer) {
    QPointer<TfrmCarregando> form = TfrmCarregando::ExibeErro("Erro", "x", pfCentro);
    ASSERT_TRUE(form);
    // Restarting with 1 ms also replaces the interval. Closing this way must not show the details,
    // hence the empty list of boxes.
    form->TimerClose()->start(1);  // the same timer, without the six seconds
    EXPECT_TRUE(Destroyed(form));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NotificationWindowTest, F4AndCloseRequestsAreIgnored) {
    QPointer<TfrmCarregando> form = TfrmCarregando::ExibeErro("Erro", "x", pfCentro);
    ASSERT_TRUE(form);
    // With the timer stopped, only the keys or the close request could end the window.
    form->TimerClose()->stop();
    QTest::keyClick(form, Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(form, Qt::Key_F4);
    form->close();  // what the window manager's Alt+F4 does
    // A deletion that was merely scheduled would otherwise go unnoticed by the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    // Close requests are ignored and the timer is stopped, so nothing else would remove the
    // window.
    delete form.data();
}

TEST_F(NotificationWindowTest, UpdateModuleDrivesTheRealWindow) {
    InstallUpdateNotifier();
    auto window = update::CreateNotificationWindow();
    ASSERT_NE(window, nullptr);
    window->ExibeMensagem("Verificando atualização QuembaBalanca", true);
    window->Inicializa("Baixando atualização", 200);
    // Above the maximum of 200, so the position read back through the module's interface is 200,
    // the same limit the window keeps when used directly.
    window->SetPosition(250);
    EXPECT_EQ(window->Position(), 200);
    EXPECT_EQ(window->Maximum(), 200);
    const auto shown = QApplication::topLevelWidgets();
    // The module's interface gives no access to the widget, so it is looked up among the top-level
    // windows by its type and current message.
    const auto it = std::find_if(shown.begin(), shown.end(), [](QWidget* w) {
        auto* f = qobject_cast<TfrmCarregando*>(w);
        return f != nullptr && f->isVisible() && f->Mensagem()->text() == "Baixando atualização";
    });
    ASSERT_NE(it, shown.end());
    QPointer<QWidget> real(*it);
    EXPECT_EQ(real->pos(), QPoint(1920 - 249, 1040 - 106));
    window.reset();  // the module destroys its window
    // No events are run in between: destroying the module's object must delete the widget at once,
    // not schedule it.
    EXPECT_TRUE(real.isNull());
    // The factory is global, so it is taken out again; later tests would otherwise open real
    // windows.
    update::SetNotificationWindowFactory(nullptr);
}

}  // namespace
}  // namespace qb::ui
