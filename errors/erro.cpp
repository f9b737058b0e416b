#include "errors/erro.h"
#include "errors/processar_contabilizacao_inconsistencia.h"

#include "foundation/data_module.h"
#include "foundation/module_wide.h"

#include "db/error.h"
#include "db/query.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <vector>

// What the user sees when the handler itself fails.
//
// The handler's own work can fail: the server's message cannot be read (connection gone,
// function missing, the database component already released), or a step of the accounting
// branch fails. Ending the handler with that error, as the window's design did, leaves the
// user with nothing: the toolkit's guard can only write it to the standard error of a host
// that has none on screen. So the handler never lets an error out. Instead:
//  - when the server's message cannot be had, the window is shown all the same, with a short
//    message of our own in the user's language; the technical text holds the original error
//    and the handler's own, so "Copiar informações técnicas" still gives support everything;
//  - a failed step of the accounting branch still runs the clearing block (also after a
//    failed recording: the recording writes row by row on some engines and may have left
//    half of its rows behind, which a later review would show as if they were new), and then
//    shows the same window with its own message;
//  - an error that arrives while the window is already on screen (the copy command with a
//    busy clipboard, an error of another screen's timer) cannot show the window again: it is
//    shown in a plain message box, and the window keeps the error the user is reading;
//  - past a few nested calls (an error raised by every attempt to show an error) the
//    handler stops showing and writes to the standard error, so it can never recurse for ever.

namespace {

constexpr int kMaxProfundidade = 4;
const QColor kNavy(0, 0, 128);

struct Textos {
    const char* semMensagem;
    const char* contabil;
    const char* reentrada;
    const char* suporte;
    const char* tecnica;
    const char* conexaoPerdida;
    const char* gravacaoIncerta;
    const char* interrompida;
    const char* somenteLeitura;
    const char* danificado;
};

// 1 Portuguese, 2 Spanish, 3 English.
const Textos kTextos[] = {
    {"Ocorreu um erro e a mensagem para o usuário não pôde ser obtida do banco de dados.",
     "Ocorreu um erro na contabilização e as inconsistências não puderam ser exibidas.",
     "Ocorreu outro erro enquanto uma mensagem de erro era exibida.",
     "Use \"Copiar informações técnicas\" e envie o texto ao suporte.", "Informações técnicas:",
     "A conexão com o servidor de banco de dados foi perdida.\nFeche o sistema e entre novamente.",
     "A conexão com o servidor de banco de dados foi perdida durante a gravação, e não é possível saber se os dados "
     "foram gravados.\nFeche o sistema, entre novamente e confira o registro antes de gravá-lo outra vez.",
     "O banco de dados interrompeu a operação antes que ela terminasse (tempo limite ou cancelamento).\n"
     "Tente novamente; se o problema continuar, avise o suporte.",
     "O arquivo do banco de dados é somente leitura: nenhuma alteração pode ser gravada.\n"
     "Para alterar os dados, peça ao responsável que libere a gravação no arquivo.",
     "O arquivo do banco de dados está danificado e parte dos dados não pode ser lida.\n"
     "Feche o sistema e avise o responsável pelo banco de dados: ele deve restaurar a última cópia de segurança."},
    {"Ocurrió un error y el mensaje para el usuario no pudo obtenerse de la base de datos.",
     "Ocurrió un error en la contabilización y las inconsistencias no pudieron mostrarse.",
     "Ocurrió otro error mientras se mostraba un mensaje de error.",
     "Use \"Copiar informações técnicas\" y envíe el texto al soporte.", "Información técnica:",
     "Se perdió la conexión con el servidor de base de datos.\nCierre el sistema y vuelva a entrar.",
     "Se perdió la conexión con el servidor de base de datos durante la grabación, y no es posible saber si los datos "
     "se grabaron.\nCierre el sistema, vuelva a entrar y verifique el registro antes de grabarlo otra vez.",
     "La base de datos interrumpió la operación antes de que terminara (tiempo límite o cancelación).\n"
     "Inténtelo de nuevo; si el problema continúa, avise al soporte.",
     "El archivo de la base de datos es de solo lectura: ningún cambio puede grabarse.\n"
     "Para cambiar los datos, pida al responsable que permita la escritura en el archivo.",
     "El archivo de la base de datos está dañado y parte de los datos no puede leerse.\n"
     "Cierre el sistema y avise al responsable de la base de datos: debe restaurar la última copia de seguridad."},
    {"An error occurred and the message for the user could not be obtained from the database.",
     "An error occurred in the accounting and the inconsistencies could not be shown.",
     "Another error occurred while an error message was being shown.",
     "Use \"Copiar informações técnicas\" and send the text to support.", "Technical information:",
     "The connection to the database server was lost.\nClose the system and log in again.",
     "The connection to the database server was lost while saving, and whether the data was saved cannot be "
     "known.\nClose the system, log in again and check the record before saving it again.",
     "The database stopped the operation before it finished (time limit or cancellation).\n"
     "Try again; if the problem persists, tell support.",
     "The database file is read-only: no change can be saved.\n"
     "To change the data, ask whoever looks after it to allow writing to the file.",
     "The database file is damaged and part of the data cannot be read.\n"
     "Close the system and tell whoever looks after the database: the latest backup must be restored."},
};

const Textos& textos() { return kTextos[errors::idiomaAtual() - 1]; }
QString tr8(const char* s) { return QString::fromUtf8(s); }

// Windows keeps line ends as CR LF, and so does whatever support pastes the text into.
QString comCrLf(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

QString comLf(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

bool ehAbort(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const db::Abort&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The original error and what went wrong while handling it, for the technical text.
QString juntaTecnica(const QString& original, const QStringList& falhas)
{
    QString t = original;
    for (const QString& f : falhas) t += QStringLiteral("\n\n") + f;
    return t;
}

QString falhaAtual() { return errors::textoTecnico(std::current_exception()); }

// Errors the server cannot put into words, told by their category (which the engines derive
// from their codes):
//  - a lost connection: there is no server left to ask, and asking would only fail;
//  - a save whose outcome is unknown (its COMMIT's answer never came): it may have landed or
//    not, and the clerk must know that before typing the record again;
//  - a statement the database stopped (its time limit, a cancel): the server's message
//    function goes by the text, which each engine words its own way;
//  - a change to a database that may only be read: the clerk must learn that nothing can be
//    saved there, not what the engine calls the refusal;
//  - a damaged database file: logging in again reads the same pages, so the clerk must learn
//    that the file needs its backup, not that a connection was lost.
QString mensagemPropria(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const db::DatabaseError& erro) {
        switch (erro.category()) {
        case db::ErrorCategory::ConnectionLost:
            return tr8(textos().conexaoPerdida);
        case db::ErrorCategory::OutcomeUnknown:
            return tr8(textos().gravacaoIncerta);
        case db::ErrorCategory::Cancelled:
            return tr8(textos().interrompida);
        case db::ErrorCategory::ReadOnly:
            return tr8(textos().somenteLeitura);
        case db::ErrorCategory::Damaged:
            return tr8(textos().danificado);
        default:
            break;
        }
    } catch (...) {
    }
    return {};
}

QString mensagemDoServidor(const QString& texto)
{
    db::Query q("Data_Base");
    q.setSqlText("select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual");
    db::Param& p = q.paramByName("1");
    p.setDataType(db::FieldType::String);
    p.setValue(db::Value(texto.toStdString()));
    q.open();
    return QString::fromStdString(q.fieldByName("mensagem").asString());
}

void executaBloco(const std::vector<const char*>& partes)
{
    db::Query q("Data_Base");
    q.clearSql();
    std::string texto;
    for (const char* p : partes) texto += p; // joined without separators: one line
    q.addSql(texto);
    q.execSql();
}

// The error window belongs to the application object, which is not a widget: it is deleted
// when the application object starts going away, while the toolkit is still whole.
std::vector<QWidget*>& daAplicacao()
{
    static std::vector<QWidget*> lista;
    return lista;
}

void liberaDaAplicacao()
{
    std::vector<QWidget*> lista;
    lista.swap(daAplicacao());
    for (QWidget* w : lista) delete w;
}

void entregaAAplicacao(QWidget* w)
{
    if (daAplicacao().empty()) qAddPostRoutine(liberaDaAplicacao);
    daAplicacao().push_back(w);
}

void retiraDaAplicacao(QWidget* w)
{
    auto& lista = daAplicacao();
    const auto it = std::find(lista.begin(), lista.end(), w);
    if (it == lista.end()) return;
    lista.erase(it);
    // The module may be unloaded after this: no routine of ours may stay behind.
    if (lista.empty()) qRemovePostRoutine(liberaDaAplicacao);
}

void trataErro(QObject* sender, std::exception_ptr e)
{
    if (auto* erro = qobject_cast<TF_Erro*>(F_Erro.data())) {
        erro->Translate(sender, e);
        return;
    }
    if (ehAbort(e)) return;
    widgets::Dialogs::message(errors::textoTecnico(e), widgets::MsgType::Error);
}

} // namespace

namespace errors {

int idiomaAtual()
{
    if (!DataModule_Library || !DataModule_Library->siLangDispatcher_Main) return 1;
    const int l = DataModule_Library->siLangDispatcher_Main->activeLanguage();
    return l >= 1 && l <= 3 ? l : 1;
}

QString semSegredos(QString texto)
{
    // The role statement's password, quoted or not, and parameter lines that carry one.
    static const QRegularExpression identified(QStringLiteral(R"((IDENTIFIED\s+BY\s+)("[^"]*"|'[^']*'|[^\s;,)]+))"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression parametro(
        QStringLiteral(R"(((?:PASSWORD|SENHA|PWD)\s*[=:]\s*)('[^']*'|"[^"]*"|[^\s;,)]+))"),
        QRegularExpression::CaseInsensitiveOption);
    texto.replace(identified, QStringLiteral("\\1***"));
    texto.replace(parametro, QStringLiteral("\\1***"));
    return texto;
}

QString textoTecnico(std::exception_ptr e) { return semSegredos(widgets::exceptionText(e)); }

namespace {
// The error window's factory and the installer of its Translate, for load and DBSync.
void registraNoModulo(foundation::ModuleFactories& f)
{
    f.erro = [](QObject* owner) -> QObject* {
        auto* pai = qobject_cast<QWidget*>(owner);
        auto* tela = new TF_Erro(pai);
        if (!pai && owner) entregaAAplicacao(tela);
        tela->hide();
        return tela;
    };
    f.installErrorHandler = [] { widgets::setApplicationExceptionHandler(trataErro); };
}

// With a priority, so that it registers before the load runs (foundation/module_wide.h).
__attribute__((init_priority(1000))) const foundation::RegistroNoModulo registro{registraNoModulo};
} // namespace

} // namespace errors

// ---------------------------------------------------------------- TF_Erro

TF_Erro::TF_Erro(QWidget* owner)
    : widgets::Form(owner)
{
    setObjectName(QStringLiteral("F_Erro"));
    setCaption(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(479, 208);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    QFont fonte(QStringLiteral("MS Sans Serif"));
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setPointSize(8);
    setFont(fonte);

    Image1 = add(new QLabel(this), QStringLiteral("Image1"), QStringLiteral("TImage"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap::fromImage(fundo()));

    SpeedButton1 = add(widgets::makeSpeedButton(this, QStringLiteral("&OK"), QString(), 100, 25),
                       QStringLiteral("SpeedButton1"), QStringLiteral("TSpeedButton"));
    SpeedButton1->move(270, 169);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus

    Image2 = add(new QLabel(this), QStringLiteral("Image2"), QStringLiteral("TImage"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    {
        // Transparent as the design has it: the colour of the bitmap's bottom left corner
        // lets the background through.
        const QImage img = icone();
        QPixmap pm = QPixmap::fromImage(img);
        pm.setMask(pm.createMaskFromColor(QColor(img.pixel(0, img.height() - 1)), Qt::MaskInColor));
        Image2->setPixmap(pm);
    }

    Memo1 = add(new QPlainTextEdit(this), QStringLiteral("Memo1"), QStringLiteral("TMemo"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The message is read, never typed into: a caret would only sit over its first letter.
    Memo1->setCursorWidth(0);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    {
        QPalette mp = Memo1->palette();
        mp.setColor(QPalette::Text, kNavy);
        mp.setColor(QPalette::Base, Qt::white);
        Memo1->setPalette(mp);
    }
    Memo1->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(Memo1);

    PopupMenu1 = add(new widgets::PopupMenu(this), QStringLiteral("PopupMenu1"), QStringLiteral("TPopupMenu"));
    Copiarinformaestcnicas1 = add(PopupMenu1->addItem(QStringLiteral("Copiar informações técnicas")),
                                  QStringLiteral("Copiarinformaestcnicas1"), QStringLiteral("TMenuItem"));
    Fechar1 = add(PopupMenu1->addItem(QStringLiteral("Fechar"), QKeySequence(Qt::Key_Return)), QStringLiteral("Fechar1"),
                  QStringLiteral("TMenuItem"));
    // The Enter of the main keyboard and of the keypad are one key to the user.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The memo's popup menu: its shortcut works while the memo has the focus.
    PopupMenu1->attachTo(Memo1);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Memo1->mapToGlobal(pos)); });

    SpeedButton1->OnClick = [this] { SpeedButton1Click(); };
    Copiarinformaestcnicas1->OnClick = [this] { Copiarinformaestcnicas1Click(); };
    Fechar1->OnClick = [this] { SpeedButton1Click(); };
}

TF_Erro::~TF_Erro() { retiraDaAplicacao(this); }

void TF_Erro::showEvent(QShowEvent* e)
{
    QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
    if (tela) move(tela->availableGeometry().center() - rect().center());
    widgets::Form::showEvent(e);
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TF_Erro::keyPressEvent(QKeyEvent* e)
{
    // Esc does nothing here: the window closes only through OK, "Fechar" or Enter.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    widgets::Form::keyPressEvent(e);
}

void TF_Erro::reject() {}

void TF_Erro::SpeedButton1Click() { done(QDialog::Accepted); }

void TF_Erro::Copiarinformaestcnicas1Click()
{
    const QStringList linhas = {QStringLiteral("****** Mensagem Exibida ******"), comCrLf(Memo1->toPlainText()), QString(),
                                QStringLiteral("****** Mensagem Técnica ******"), comCrLf(sMensagemTecnica)};
    QString texto;
    for (const QString& l : linhas) texto += l + QStringLiteral("\r\n");
    QGuiApplication::clipboard()->setText(texto);
}

void TF_Erro::defineMensagem(const QString& texto) { Memo1->setPlainText(comLf(texto)); }

void TF_Erro::Translate(QObject*, std::exception_ptr E)
{
    if (!E || ehAbort(E)) return;
    struct Nivel {
        int& n;
        explicit Nivel(int& c) : n(c) { ++n; }
        ~Nivel() { --n; }
    } nivel(profundidade_);
    QString texto;
    try {
        texto = errors::textoTecnico(E);
        if (profundidade_ > kMaxProfundidade) {
            std::fprintf(stderr, "orbis: error while showing errors: %s\n", texto.toLocal8Bit().constData());
            return;
        }
        if (const QString propria = mensagemPropria(E); !propria.isEmpty()) exibe(propria, texto);
        // The marker is matched with its exact case.
        else if (texto.contains(QStringLiteral("CTB_ONLINE"))) ramoContabil(texto);
        else ramoNormal(texto);
    } catch (...) {
        // Nothing above should throw; if something does, a message box is all that is left.
        const QString falha = falhaAtual();
        try {
            widgets::Dialogs::message(tr8(textos().semMensagem) + QStringLiteral("\n\n") + tr8(textos().tecnica)
                                          + QLatin1Char('\n') + juntaTecnica(texto, {falha}),
                                      widgets::MsgType::Error);
        } catch (...) {
            std::fprintf(stderr, "orbis: error while showing an error: %s\n", falha.toLocal8Bit().constData());
        }
    }
}

void TF_Erro::ramoNormal(const QString& texto)
{
    QString mensagem;
    try {
        mensagem = mensagemDoServidor(texto);
    } catch (...) {
        exibeSubstituta(tr8(textos().semMensagem), juntaTecnica(texto, {falhaAtual()}));
        return;
    }
    // An empty answer would show an empty window.
    if (mensagem.trimmed().isEmpty()) {
        exibeSubstituta(tr8(textos().semMensagem), texto);
        return;
    }
    exibe(mensagem, texto);
}

void TF_Erro::ramoContabil(const QString& texto)
{
    QStringList falhas;
    bool gravou = false;
    try {
        executaBloco({"BEGIN", "  ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;", "END;"});
        gravou = true;
    } catch (...) {
        falhas << falhaAtual();
    }
    if (gravou) {
        QPointer<TF_ProcessarContabilizacaoInconsistencia> tela;
        try {
            tela = new TF_ProcessarContabilizacaoInconsistencia(nullptr);
            F_ProcessarContabilizacaoInconsistencia = tela;
            tela->Q_Inconsistencia.close();
            tela->Q_Inconsistencia.open();
            if (!tela->Q_Inconsistencia.isEmpty()) tela->showModal();
        } catch (...) {
            falhas << falhaAtual();
        }
        if (tela) {
            // Its rows are deleted next: nothing may still be reading them.
            try {
                tela->Q_Inconsistencia.close();
            } catch (...) {
                falhas << falhaAtual();
            }
            tela->hide();
            tela->deleteLater();
        }
    }
    try {
        executaBloco({"BEGIN", "  ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;",
                      "  DELETE ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO;", "END;"});
    } catch (...) {
        falhas << falhaAtual();
    }
    if (!falhas.isEmpty()) exibeSubstituta(tr8(textos().contabil), juntaTecnica(texto, falhas));
}

void TF_Erro::exibeSubstituta(const QString& mensagem, const QString& tecnica)
{
    exibe(mensagem + QStringLiteral("\n") + tr8(textos().suporte), tecnica);
}

void TF_Erro::exibe(const QString& mensagem, const QString& tecnica)
{
    if (isVisible()) {
        // The window already shows an error the user is reading: keep it, and say this one
        // in a box of its own.
        widgets::Dialogs::message(tr8(textos().reentrada) + QStringLiteral("\n\n") + comLf(mensagem)
                                      + QStringLiteral("\n\n") + tr8(textos().tecnica) + QLatin1Char('\n') + tecnica,
                                  widgets::MsgType::Error, widgets::Ok, this);
        return;
    }
    sMensagemTecnica = tecnica;
    defineMensagem(mensagem);
    showModal();
}

// ---------------------------------------------------------------- artwork

QImage TF_Erro::fundo()
{
    QImage img(479, 209, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // A soft blue panel down the left, with a light band across it and a faint ring.
    const QRectF painel(0, 0, 148, 209);
    QLinearGradient g(0, 0, 0, 209);
    g.setColorAt(0, QColor(238, 244, 252));
    g.setColorAt(1, QColor(201, 218, 242));
    p.fillRect(painel, g);
    p.save();
    p.setClipRect(painel);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 80));
    p.drawPolygon(QPolygonF({QPointF(0, 150), QPointF(148, 70), QPointF(148, 104), QPointF(0, 184)}));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 120), 12));
    p.drawEllipse(QPointF(30, 40), 72, 72);
    p.setPen(QPen(QColor(0, 0, 128, 28), 2));
    p.drawEllipse(QPointF(30, 40), 92, 92);
    p.restore();
    p.setPen(QPen(QColor(150, 176, 218), 1));
    p.drawLine(QPointF(148.5, 0), QPointF(148.5, 209));

    // A quiet strip under the message, behind the OK button.
    QLinearGradient b(0, 163, 0, 208);
    b.setColorAt(0, QColor(247, 250, 254));
    b.setColorAt(1, QColor(229, 237, 249));
    p.fillRect(QRectF(149, 163, 330, 46), b);
    p.setPen(QPen(QColor(196, 211, 236), 1));
    p.drawLine(QPointF(149, 162.5), QPointF(479, 162.5));

    // A thin navy frame around the window (208 high; the bitmap's last row is never seen).
    p.setPen(QPen(kNavy, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 478, 207));
    p.end();
    return img;
}

QImage TF_Erro::icone()
{
    QImage img(48, 49, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centro(24, 24.5);
    // A navy disc, lighter towards its upper left, with a thin lighter rim.
    QRadialGradient g(QPointF(17, 16), 30);
    g.setColorAt(0, QColor(52, 84, 180));
    g.setColorAt(1, QColor(0, 0, 128));
    p.setPen(QPen(QColor(96, 124, 204), 1.5));
    p.setBrush(g);
    p.drawEllipse(centro, 21.5, 21.5);
    // The exclamation mark: a bar narrowing downwards and a dot.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath barra;
    barra.moveTo(20.5, 11.5);
    barra.lineTo(27.5, 11.5);
    barra.lineTo(25.6, 30.5);
    barra.lineTo(22.4, 30.5);
    barra.closeSubpath();
    p.drawPath(barra);
    p.drawEllipse(QPointF(24, 36.5), 3.3, 3.3);
    p.end();
    return img;
}
