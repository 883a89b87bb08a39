// The controls of the main window and the wiring of their events.
#include <QAction>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>

#include "scale/serial_texts.h"
#include "ui/frm_principal.h"
#include "ui/icones.h"
#include "ui/lampada.h"
#include "ui/path_label.h"

namespace qb::ui {

namespace {

QLabel* Rotulo(const char* texto, QWidget* parent) { return new QLabel(QString::fromUtf8(texto), parent); }

// Fills a new list in the order of the texts given and selects the one equal to `valor`. It takes
// whatever container yields something convertible to a string view, so the shared tables of serial
// texts and literal lists go through the same code.
template <typename Itens>
QComboBox* Lista(const Itens& itens, const char* valor, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    // The length is passed along because a string view need not end in a null character.
    for (std::string_view item : itens) combo->addItem(QString::fromUtf8(item.data(), qsizetype(item.size())));
    // The list is not editable, so this only selects an entry with that text. A value missing from
    // the list would leave the first entry selected, the one Qt picks when an empty list gets its
    // first item.
    combo->setCurrentText(QString::fromUtf8(valor));
    return combo;
}

// A braced list cannot be deduced by the template above, so calls such as the one for the data
// bits land here. The explicit template argument is what sends the work to the template; without
// it this overload would call itself.
QComboBox* Lista(std::initializer_list<const char*> itens, const char* valor, QWidget* parent) {
    return Lista<std::initializer_list<const char*>>(itens, valor, parent);
}

// The size each big button was drawn for; AlargarBotoesAoTexto may widen it.
constexpr char kLarguraDesenhada[] = "larguraDesenhada";

// Gives the button a fixed size and records the drawn width as a dynamic property, which is also
// the mark by which AlargarBotoesAoTexto knows the buttons it may widen. With `plano` true the
// frame shows only under the mouse; "Testar Peso" passes false and keeps its frame.
QToolButton* BotaoGrande(const char* legenda, const QIcon& icone, QSize tamanho, QWidget* parent, bool plano = true) {
    auto* botao = new QToolButton(parent);
    botao->setText(QString::fromUtf8(legenda));
    botao->setIcon(icone);
    botao->setIconSize(QSize(32, 32));
    botao->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    botao->setAutoRaise(plano);
    botao->setFixedSize(tamanho);
    botao->setProperty(kLarguraDesenhada, tamanho.width());
    return botao;
}

// The captions keep their padding spaces; where the font or the style's frame
// is wider than the ones the sizes were made for (a font the machine lacks is
// replaced by a wider one; Windows' own style pads a raised button more), a
// button grows instead of cutting its caption short. Run once the window is
// whole: only then has every button the window's font.
void AlargarBotoesAoTexto(QWidget* janela) {
    // The search goes through all levels below the window, so buttons inside the tab pages are
    // found too. The small buttons beside the port box carry no recorded width and are skipped.
    for (auto* botao : janela->findChildren<QToolButton*>()) {
        const QVariant desenhada = botao->property(kLarguraDesenhada);
        if (!desenhada.isValid()) continue;
        // The widest of three needs wins. A button drawn 70 wide whose caption measures 52 needs
        // 62 and stays at 70 if its size hint is no larger; a caption of 75 needs 85, and the
        // button grows to at least that.
        const int largura = std::max(
            {desenhada.toInt(), botao->fontMetrics().horizontalAdvance(botao->text()) + 10, botao->sizeHint().width()});
        // Only the width changes, the fixed height stays. The recorded width is left alone, so
        // another run would start from the drawn size again and not from the widened one.
        botao->setFixedWidth(largura);
    }
}

// One label above its field, as the screen shows every line setting.
QWidget* Campo(const char* rotulo, QWidget* campo, QWidget* parent) {
    // The layout moves `campo` under this box, whatever parent it was created with. Showing,
    // hiding or deleting the box therefore takes the label and the field together.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(Rotulo(rotulo, box));
    layout->addWidget(campo);
    return box;
}

}  // namespace

// Builds the pages and the bottom bar, then the two timers. It must run before LigarEventos, which
// connects to these objects. The timers are only prepared here: FormCreate starts TimerPendo, and
// IniciarServidor starts TimerServidor when the endpoint fails to start.
void TfrmPrincipal::CriarControles() {
    setWindowTitle(QStringLiteral("Quemba Balança - Configurações"));
    // The customize hint turns off the default title bar buttons, so only the close button named
    // here appears. FormCreate adds the minimise button when there is no tray to hide in.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The window cannot grow for a longer text, so the layouts inside have to find the room for
    // it.
    setFixedSize(479, 348);
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    setWindowIcon(IconeBandeja());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl1 = new QTabWidget(this);
    // Both pages are created without a parent; addTab below hands them to the tab widget, which
    // then owns them.
    TabInfo = CriarAbaInformacoes();
    TabConfBalanca = CriarAbaConfiguracoes();
    PageControl1->addTab(TabInfo, QStringLiteral("Informações"));
    PageControl1->addTab(TabConfBalanca, QStringLiteral("Configurações"));
    PageControl1->setCurrentIndex(0);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(CriarBarraInferior());
    // Has to follow addTab and the bottom bar: until a page belongs to the window, its buttons are
    // neither found by the search nor given the window's font.
    AlargarBotoesAoTexto(this);

    TimerPendo = new QTimer(this);
    // One hour in milliseconds. TimerPendoTimer reports only when more than 7200 seconds have
    // passed since the stored time, so a tick one hour after a report does nothing but restart the
    // timer.
    TimerPendo->setInterval(3600000);
    TimerServidor = new QTimer(this);
    // Ten seconds, the interval MostrarServidorFora promises in its text; change both together.
    TimerServidor->setInterval(10000);
}

QWidget* TfrmPrincipal::CriarAbaInformacoes() {
    auto* pnInfo = new QWidget;
    auto* layout = new QVBoxLayout(pnInfo);
    layout->setContentsMargins(8, 6, 8, 4);

    GroupBox1 = new QGroupBox(QStringLiteral("Conexão Balança"), pnInfo);
    auto* conexao = new QHBoxLayout(GroupBox1);
    Shape1 = new LampWidget(GroupBox1);
    lbConectada = Rotulo("Balança Desconectada", GroupBox1);
    conexao->addWidget(Shape1);
    conexao->addWidget(lbConectada, 1);
    layout->addWidget(GroupBox1);
    // shown only while the POS cannot reach the program
    lbServidor = Rotulo("", pnInfo);
    // The notice includes the error's own text, whose length is not known in advance.
    lbServidor->setWordWrap(true);
    QPalette alerta = lbServidor->palette();
    alerta.setColor(QPalette::WindowText, QColor(180, 0, 0));
    lbServidor->setPalette(alerta);
    // A hidden label takes no room in the layout. IniciarServidor also reads its visibility,
    // together with the timer's state, to decide whether a successful start is worth a log entry.
    lbServidor->hide();
    layout->addWidget(lbServidor);

    GroupBox2 = new QGroupBox(QStringLiteral("Último Peso Lido"), pnInfo);
    auto* peso = new QVBoxLayout(GroupBox2);
    sttPeso = Rotulo("0,00", GroupBox2);
    QFont grande = sttPeso->font();
    grande.setPointSize(26);
    grande.setBold(true);
    sttPeso->setFont(grande);
    sttPeso->setAlignment(Qt::AlignCenter);
    lbDataPesagem = Rotulo("Data/Hora: ", GroupBox2);
    QFont pequena = lbDataPesagem->font();
    pequena.setPointSize(8);
    lbDataPesagem->setFont(pequena);
    // the weight and its date keep their height: a notice above (the
    // endpoint down) takes the room it needs from the space left, not them
    sttPeso->setMinimumHeight(sttPeso->sizeHint().height());
    // Measured after the small font is set, since the height depends on it. The minimum also keeps
    // the line's place when FormCreate clears the text.
    lbDataPesagem->setMinimumHeight(lbDataPesagem->sizeHint().height());
    peso->addWidget(sttPeso);
    peso->addWidget(lbDataPesagem);
    // This group alone takes the spare height of the page, so it is the one that shrinks when the
    // server notice appears.
    layout->addWidget(GroupBox2, 1);

    auto* rodape = new QHBoxLayout;
    // a port's by-id name wraps at its separators, never inside a word
    lbMensPesagem = new PathLabel(QStringLiteral("Erro de Comunicação com  a Balança!"), pnInfo);
    lbMensPesagem->setWordWrap(true);
    btnPeso = BotaoGrande("Testar Peso", IconePeso(), QSize(86, 54), pnInfo, false);
    btnPeso->setToolTip(QStringLiteral("Coletar peso da balança"));
    rodape->addWidget(lbMensPesagem, 1);
    rodape->addWidget(btnPeso);
    layout->addLayout(rodape);
    return pnInfo;
}

QWidget* TfrmPrincipal::CriarAbaConfiguracoes() {
    pnConfig = new QWidget;
    auto* layout = new QVBoxLayout(pnConfig);
    layout->setContentsMargins(8, 6, 8, 4);
    layout->setSpacing(4);

    auto* topo = new QHBoxLayout;
    cmbBalanca = new QComboBox(pnConfig);
    // These entries last until FormCreate, where PreencherModelos replaces them with the service's
    // model names. The first position must remain the "no model" entry, because
    // ValidarConfiguracoes refuses index 0.
    cmbBalanca->addItems({QStringLiteral("Nenhuma"), QStringLiteral("Filizola"), QStringLiteral("Toledo")});
    cmbBalanca->setMaxVisibleItems(16);
    topo->addWidget(Campo("Modelo Balança", cmbBalanca, pnConfig), 3);
    // Campo takes a single widget, so the port box and its two buttons are wrapped into one.
    auto* porta = new QWidget(pnConfig);
    auto* portaLayout = new QHBoxLayout(porta);
    portaLayout->setContentsMargins(0, 0, 0, 0);
    portaLayout->setSpacing(2);
    cmbPortaSerial = new QComboBox(porta);
    // Lets the user type a port that the search does not list. BuscarPortas and BuscarConfig
    // depend on it as well: they write the port with setEditText, which has no effect on a list
    // that is not editable.
    cmbPortaSerial->setEditable(true);
    cmbPortaSerial->addItem(QString());
    // by-id names carry the maker and the serial number in the middle: the
    // list shows them whole (BuscarPortas widens it to the longest)
    cmbPortaSerial->view()->setTextElideMode(Qt::ElideNone);
    btSearchPorts = new QToolButton(porta);
    btSearchPorts->setIcon(IconeBuscar());
    btSearchPorts->setToolTip(QStringLiteral("Procurar Impressoras USB"));
    btDetectar = new QToolButton(porta);
    btDetectar->setText(QStringLiteral("Detectar"));
    btDetectar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btDetectar->setToolTip(QStringLiteral("Detectar o modelo e a configuração da balança nesta porta"));
    portaLayout->addWidget(cmbPortaSerial, 1);
    portaLayout->addWidget(btSearchPorts);
    portaLayout->addWidget(btDetectar);
    topo->addWidget(Campo("Porta Serial", porta, pnConfig), 2);
    layout->addLayout(topo);

    lbOpcoesAvancadas = Rotulo("Opções Avançadas", pnConfig);
    // A label has no clicked signal, so the window watches its events instead.
    lbOpcoesAvancadas->installEventFilter(this);
    layout->addWidget(lbOpcoesAvancadas, 0, Qt::AlignLeft);
    // The stretch takes up the free height, holding the model and port at the top and the advanced
    // panel at the bottom whether or not the panel is shown.
    layout->addStretch(1);

    pnlConfigAvancada = new QWidget(pnConfig);
    auto* painel = new QVBoxLayout(pnlConfigAvancada);
    painel->setContentsMargins(0, 0, 0, 0);
    auto* grupo = new QGroupBox(QStringLiteral("Configurações Avançadas"), pnlConfigAvancada);
    painel->addWidget(grupo);
    auto* grade = new QGridLayout(grupo);
    grade->setContentsMargins(8, 4, 8, 4);
    grade->setVerticalSpacing(3);
    // PublicarTela sends this list, the parity and the stop bits by position, but the data bits
    // and the baud rate by text. Reordering the entries of the first three would change what the
    // scale is given.
    cmbHandShaking = Lista(scale::kHandShakeTexts, "Nenhum", grupo);
    cmbParity = Lista(scale::kParityTexts, "none", grupo);
    cmbStopBits = Lista(scale::kStopBitsTexts, "s1", grupo);
    // An empty saved value selects this entry through SelecionarTexto. The data bits and baud rate
    // lists have no empty entry, so the same value leaves them unselected, at index -1.
    cmbStopBits->addItem(QString());  // the screen's fourth, empty entry
    cmbDataBits = Lista({"5", "6", "7", "8"}, "8", grupo);
    cmbBaudRate =
        Lista({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600"},
              "9600", grupo);
    // The starting value gives way to the saved one in BuscarConfig. The validator below checks
    // characters, not range: an empty field or "25" gets past it and is refused by
    // ProblemaDoTimeOut when the field is left or saved.
    edtTimeOut = new QLineEdit(QStringLiteral("6"), grupo);
    // typing is filtered key by key; the validator keeps pasted text to digits too
    edtTimeOut->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtTimeOut));
    edtTimeOut->installEventFilter(this);
    chkGravarLog = new QCheckBox(QStringLiteral("Gravar os logs da aplicação em arquivo"), grupo);
    chkGravarLog->setChecked(true);
    grade->addWidget(Campo("Handshaking", cmbHandShaking, grupo), 0, 0);
    grade->addWidget(Campo("Parity", cmbParity, grupo), 0, 1);
    grade->addWidget(Campo("Stop Bits", cmbStopBits, grupo), 0, 2);
    grade->addWidget(Campo("Data Bits", cmbDataBits, grupo), 1, 0);
    grade->addWidget(Campo("Baud rate", cmbBaudRate, grupo), 1, 1);
    grade->addWidget(Campo("Timeout Pesagem (seg)", edtTimeOut, grupo), 1, 2);
    grade->addWidget(chkGravarLog, 2, 0, 1, 3);
    // Equal stretch shares the spare width evenly among the three columns, whatever the length of
    // their labels.
    for (int coluna = 0; coluna < 3; ++coluna) grade->setColumnStretch(coluna, 1);
    layout->addWidget(pnlConfigAvancada);

    // the tab is the panel itself, filling it
    return pnConfig;
}

QWidget* TfrmPrincipal::CriarBarraInferior() {
    auto* Panel2 = new QWidget(this);
    Panel2->setFixedHeight(58);
    auto* layout = new QHBoxLayout(Panel2);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);
    // The drawn widths add up to 3 × 70 + 2 × 63 = 336, or 344 with the margins, out of the
    // window's 479. The remaining 135 is what the buttons can use when their captions need more.
    // The height of 54 plus the margins of 2 fills the bar's 58.
    const QSize esquerda(70, 54), direita(63, 54);
    btnAtivar = BotaoGrande("   Ativar  ", IconeAtivar(), esquerda, Panel2);
    btnDesativar = BotaoGrande("   Desativar  ", IconeDesativar(), esquerda, Panel2);
    btnLogs = BotaoGrande("    Logs    ", IconeLogs(), esquerda, Panel2);
    ToolButton1 = BotaoGrande("Salvar", IconeSalvar(), direita, Panel2);
    ToolButton8 = BotaoGrande("   Fechar    ", IconeFechar(), direita, Panel2);
    layout->addWidget(btnAtivar);
    layout->addWidget(btnDesativar);
    layout->addWidget(btnLogs);
    layout->addStretch(1);
    layout->addWidget(ToolButton1);
    layout->addWidget(ToolButton8);
    return Panel2;
}

// Creates the icon without showing it; EsconderAplicacao makes it visible later. The window is the
// parent of both the menu and the icon, since setContextMenu does not take ownership of the menu.
// LigarEventos needs the two actions and the icon to exist.
void TfrmPrincipal::CriarBandeja() {
    PopupMenuTrayIcon = new QMenu(this);
    Abrir1 = PopupMenuTrayIcon->addAction(QStringLiteral("Abrir"));
    PopupMenuTrayIcon->addSeparator();
    MenuItem1 = PopupMenuTrayIcon->addAction(QStringLiteral("Fechar"));
    TrayIcon = new QSystemTrayIcon(IconeBandeja(), this);
    TrayIcon->setToolTip(QStringLiteral("Quemba Balança"));
    TrayIcon->setContextMenu(PopupMenuTrayIcon);
}

void TfrmPrincipal::AplicarAparenciaDeLink() {
    lbOpcoesAvancadas->setCursor(Qt::PointingHandCursor);
    // Works on a copy of the label's font, so only the underline differs from the rest of the
    // window.
    QFont font = lbOpcoesAvancadas->font();
    font.setUnderline(true);
    lbOpcoesAvancadas->setFont(font);
    QPalette palette = lbOpcoesAvancadas->palette();
    // blue while it can be clicked; the disabled look stays the style's grey
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::blue);
    // Qt uses this colour group while another window has the focus; without it the link would lose
    // its blue then.
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::blue);
    lbOpcoesAvancadas->setPalette(palette);
}

void TfrmPrincipal::LigarEventos() {
    // Every button handler runs inside ExecutarTratador, because handlers may throw:
    // ValidarConfiguracoes, for one, leaves with EAbort after telling the user, and an exception
    // must not travel through Qt's event loop.
    auto ligar = [this](QToolButton* botao, void (TfrmPrincipal::*tratador)()) {
        connect(botao, &QToolButton::clicked, this,
                [this, tratador] { ExecutarTratador([=, this] { (this->*tratador)(); }); });
    };
    ligar(btnAtivar, &TfrmPrincipal::btnAtivarClick);
    ligar(btnDesativar, &TfrmPrincipal::btnDesativarClick);
    ligar(btnPeso, &TfrmPrincipal::btnPesoClick);
    ligar(btnLogs, &TfrmPrincipal::btnLogsClick);
    ligar(ToolButton1, &TfrmPrincipal::ToolButton1Click);
    ligar(ToolButton8, &TfrmPrincipal::ToolButton8Click);
    ligar(btSearchPorts, &TfrmPrincipal::btSearchPortsClick);
    ligar(btDetectar, &TfrmPrincipal::btDetectarClick);

    // every change of a scale parameter on screen is published at once for
    // the threads that use the scale
    for (QComboBox* lista : {cmbBalanca, cmbBaudRate, cmbDataBits, cmbHandShaking, cmbParity, cmbStopBits})
        connect(lista, &QComboBox::currentIndexChanged, this, [this] { PublicarTela(); });
    // Follows the text and not the index, since typing a port need not change the index.
    // BuscarPortas blocks these signals while it refills the list and publishes once itself.
    connect(cmbPortaSerial, &QComboBox::currentTextChanged, this, [this] { PublicarTela(); });
    // Publishes after each keystroke, before the value is checked: typing "15" publishes "1" and
    // then "15".
    connect(edtTimeOut, &QLineEdit::textChanged, this, [this] { PublicarTela(); });

    // every change of a list or of the time-out asks for a save; the log
    // check box does not
    for (QComboBox* lista : {cmbBalanca, cmbBaudRate, cmbDataBits, cmbHandShaking, cmbParity, cmbStopBits})
        connect(lista, &QComboBox::currentIndexChanged, this, [this] { ObrigarSalvar(); });
    // With the signals blocked in BuscarPortas, refreshing the port list does not ask for a save;
    // choosing or typing another port does.
    connect(cmbPortaSerial, &QComboBox::currentTextChanged, this, [this] { ObrigarSalvar(); });
    connect(edtTimeOut, &QLineEdit::textChanged, this, [this] { ObrigarSalvar(); });

    connect(Abrir1, &QAction::triggered, this, [this] { ExecutarTratador([this] { Abrir1Click(); }); });
    connect(MenuItem1, &QAction::triggered, this, [this] { ExecutarTratador([this] { MenuItem1Click(); }); });
    // Only a double click opens the window; other kinds of activation are ignored here, and the
    // context menu is shown by Qt itself.
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) ExecutarTratador([this] { MostrarAplicacao(); });
    });
    connect(TimerPendo, &QTimer::timeout, this, [this] { ExecutarTratador([this] { TimerPendoTimer(); }); });
    // A silent retry: with false, a failure brings no box and no log entry, and the timer keeps
    // running until a start succeeds and stops it. IniciarServidor catches standard exceptions
    // itself.
    connect(TimerServidor, &QTimer::timeout, this, [this] { IniciarServidor(false); });
}

}  // namespace qb::ui
