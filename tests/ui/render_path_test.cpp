// The render path: publications of the weighing service reach the screen in
// few renders while the window is shown and in none while it is hidden, the
// last state always shows, a click writes each label once, and a reading
// repaints its labels and nothing under them.
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "ui_fixture.h"

namespace qb::test {
using namespace qb::ui;
namespace {

using namespace std::chrono_literals;

// A Filizola scale whose n-th weight request reads 1 kg + n g.
class RenderPath : public UiTest {
protected:
    TfrmPrincipal& CreateShown(bool shown) {
        LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
        TfrmPrincipal& frm = Create();
        FakeSerialLine::Current().responder = [this](const std::string& sent) -> std::string {
            if (sent.find('\x05') == std::string::npos) return "";
            char frame[16];
            std::snprintf(frame, sizeof frame, "\x02%05d\x03", 1000 + ++readings_);
            return frame;
        };
        if (shown) frm.MostrarAplicacao();
        Esperar();
        EXPECT_TRUE(SpinUntil([&] { return !frm.RenderizacaoPendente(); }));
        return frm;
    }
    // n readings as "Testar Peso" makes them (activation, then reading), one
    // job each, handed over at once; returns when the worker has run them all
    // without serving the UI thread meanwhile.
    void Readings(int n) {
        std::promise<void> done;
        for (int i = 0; i < n; ++i) {
            servico_->SubmitWork({[this, last = i == n - 1, &done] {
                                      servico_->InicializarBalanca(true);
                                      servico_->LerPeso();
                                      if (last) done.set_value();
                                  },
                                  {},
                                  {}});
        }
        done.get_future().wait();
    }
    // The weight text of the last reading.
    QString LastWeight() const { return QString::asprintf("1,%03d", readings_); }
    int Renders() const { return frm_->ContagemRenderizacao().publicationRenders; }

    int readings_ = 0;  // on the worker
};

TEST_F(RenderPath, ABurstOfReadingsIsRenderedOnceAndTheLastOneShows) {
    Watchdog watchdog(60s);
    TfrmPrincipal& frm = CreateShown(true);

    Readings(1);
    int before = Renders();
    ASSERT_TRUE(SpinUntil([&] { return frm.sttPeso->text() == LastWeight() && !frm.RenderizacaoPendente(); }));
    EXPECT_EQ(Renders() - before, 1);

    // within the render interval of that render or after it, a burst wakes
    // the UI thread once and is rendered once
    before = Renders();
    const int writesBefore = frm.ContagemRenderizacao().labelWrites.value(frm.sttPeso);
    Readings(50);
    ASSERT_TRUE(SpinUntil([&] { return frm.sttPeso->text() == LastWeight() && !frm.RenderizacaoPendente(); }));
    EXPECT_EQ(Renders() - before, 1);
    EXPECT_EQ(frm.ContagemRenderizacao().labelWrites.value(frm.sttPeso) - writesBefore, 1);
    EXPECT_EQ(frm.lbConectada->text(), "Balança Conectada");
}

TEST_F(RenderPath, AHiddenWindowIsNotWokenAndCatchesUpWhenShown) {
    Watchdog watchdog(60s);
    TfrmPrincipal& frm = CreateShown(false);
    ASSERT_FALSE(frm.isVisible());
    const QString shownBefore = frm.sttPeso->text();

    const int before = Renders();
    Readings(20);
    // a wake-up would have been posted by now: serve it, if any
    QCoreApplication::processEvents();
    EXPECT_FALSE(frm.RenderizacaoPendente());
    EXPECT_EQ(Renders(), before);
    EXPECT_EQ(frm.sttPeso->text(), shownBefore);

    frm.MostrarAplicacao();
    EXPECT_EQ(frm.sttPeso->text(), LastWeight());
    EXPECT_EQ(frm.lbConectada->text(), "Balança Conectada");
}

TEST_F(RenderPath, TestarPesoWritesEachLabelOnce) {
    Watchdog watchdog(60s);
    TfrmPrincipal& frm = CreateShown(true);
    Clicar(frm.btnDesativar);  // the click's activation opens the port anew
    ASSERT_TRUE(SpinUntil([&] { return !frm.RenderizacaoPendente(); }));
    // a reading slow enough for a render between the activation and it
    FakeSerialLine::Current().replyDelayMs = 200;
    const auto before = frm.ContagemRenderizacao().labelWrites;

    Clicar(frm.btnPeso);
    ASSERT_TRUE(SpinUntil([&] { return !frm.RenderizacaoPendente(); }));
    auto writes = [&](const QLabel* rotulo) {
        return frm.ContagemRenderizacao().labelWrites.value(rotulo) - before.value(rotulo);
    };
    EXPECT_EQ(frm.lbConectada->text(), "Balança Conectada");
    EXPECT_EQ(writes(frm.lbConectada), 1) << "the open port waiting for its reading was shown on the way";
    EXPECT_EQ(frm.sttPeso->text(), "1,001");
    EXPECT_EQ(writes(frm.sttPeso), 1);
    EXPECT_LE(writes(frm.lbDataPesagem), 1);
    EXPECT_LE(writes(frm.lbMensPesagem), 2) << "the notice while reading, then the reading's message";
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    void Watch(QWidget* widget) {
        widget->installEventFilter(this);
        paints_[widget] = 0;
    }
    int Paints(QWidget* widget) const { return paints_.value(widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints_[watched];
        return false;
    }

private:
    QHash<const QObject*, int> paints_;
};

TEST_F(RenderPath, AReadingRepaintsItsLabelsAndNothingUnderThem) {
    Watchdog watchdog(60s);
    TfrmPrincipal& frm = CreateShown(true);
    Readings(1);
    ASSERT_TRUE(SpinUntil([&] { return frm.sttPeso->text() == LastWeight() && !frm.RenderizacaoPendente(); }));

    PaintCounter counter;
    for (QWidget* w : std::initializer_list<QWidget*>{frm.sttPeso, frm.GroupBox1, frm.GroupBox2, frm.PageControl1})
        counter.Watch(w);
    Readings(1);
    // the widgets under a label are painted before it in the same pass
    ASSERT_TRUE(SpinUntil([&] { return counter.Paints(frm.sttPeso) > 0; }));
    EXPECT_EQ(frm.sttPeso->text(), LastWeight());
    EXPECT_EQ(counter.Paints(frm.GroupBox2), 0);
    EXPECT_EQ(counter.Paints(frm.GroupBox1), 0);
    EXPECT_EQ(counter.Paints(frm.PageControl1), 0);
}

TEST_F(RenderPath, OpaqueLabelsLookAsTheTransparentOnesDid) {
    Watchdog watchdog(60s);
    TfrmPrincipal& frm = CreateShown(true);
    Readings(1);
    ASSERT_TRUE(SpinUntil([&] { return frm.sttPeso->text() == LastWeight() && !frm.RenderizacaoPendente(); }));
    const QImage opaque = frm.grab().toImage();
    for (QLabel* rotulo : {frm.lbConectada, frm.sttPeso, frm.lbDataPesagem, frm.lbMensPesagem}) {
        ASSERT_TRUE(rotulo->autoFillBackground());
        rotulo->setAutoFillBackground(false);
    }
    const QImage transparent = frm.grab().toImage();
    EXPECT_TRUE(transparent == opaque);
}

}  // namespace
}  // namespace qb::test
