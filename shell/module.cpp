#include "shell/module.h"

#include "foundation/data_module.h"
#include "foundation/date_format.h"
#include "foundation/routines.h"
#include "services/bindings.h"

#include "db/value.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QApplication>
#include <QEventLoop>

#include <cstdio>
#include <stdexcept>

QPointer<QObject> F_PesquisaGlobal;
QPointer<QObject> F_PesquisaGlobal2;
QPointer<QObject> F_PesquisaGlobal5;
QPointer<QObject> F_PesquisaGlobal5Report;
QPointer<QObject> F_Erro;
TDataModule_Library* DataModule_Library = nullptr;
QPointer<QDialog> F_Parametro_Nota_Entrada;

namespace shell {

namespace {
bool g_loaded = false;
bool g_finalized = false;
QString g_loadError;
QApplication* g_ownApp = nullptr;

// QApplication keeps references to these for its whole life.
int g_argc = 1;
char g_arg0[] = "orbis-module";
char* g_argv[] = {g_arg0, nullptr};

bool platformAvailable()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// The host's application object when it has one; a hidden one of our own otherwise.
bool ensureApplication()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    if (QCoreApplication::instance()) {
        g_loadError = QStringLiteral("O programa hospedeiro usa um objeto de aplicação sem interface gráfica; "
                                     "o módulo precisa de um QApplication.");
        return false;
    }
    if (!platformAvailable()) {
        g_loadError = QStringLiteral("Nenhuma tela disponível: defina DISPLAY (ou WAYLAND_DISPLAY) ou "
                                     "QT_QPA_PLATFORM antes de carregar o módulo.");
        return false;
    }
    g_ownApp = new QApplication(g_argc, g_argv);
    g_ownApp->setQuitOnLastWindowClosed(false);
    return true;
}

void requireLoaded()
{
    if (!g_loaded) throw std::runtime_error(g_loadError.isEmpty() ? "Módulo não inicializado" : g_loadError.toStdString());
    if (g_finalized) throw std::runtime_error("O módulo já foi liberado (LibExit)");
}

template <class T>
void release(QPointer<T>& ref)
{
    // Clear the reference first, so nothing reaches a half-destroyed object.
    T* obj = ref.data();
    ref = nullptr;
    delete obj;
}

QObject* create(const std::function<QObject*(QObject*)>& factory)
{
    if (!factory) return nullptr;
    QObject* o = nullptr;
    widgets::guarded(qApp, [&] { o = factory(qApp); });
    return o;
}
} // namespace

std::function<double()>& localClock()
{
    static std::function<double()> c = db::nowDayNumber;
    return c;
}

std::function<double()>& serverClock()
{
    static std::function<double()> c = DataHoraServidor;
    return c;
}

bool loaded() { return g_loaded; }
const QString& loadError() { return g_loadError; }
void requireModuleReady() { requireLoaded(); }

void InicializaModulo()
{
    if (g_loaded) return;
    // The binding and map units initialise before the module's own start-up block.
    services::carregaUnidades();
    // lookup/ and errors/ fill their factories from the hooks they registered themselves.
    foundation::executaRegistros();
    if (!ensureApplication()) {
        std::fprintf(stderr, "orbis: %s\n", g_loadError.toLocal8Bit().constData());
        return;
    }
    auto& f = foundation::factories();
    F_PesquisaGlobal = create(f.pesquisaGlobal);
    F_PesquisaGlobal2 = create(f.pesquisaGlobal2);
    F_PesquisaGlobal5 = create(f.pesquisaGlobal5);
    F_PesquisaGlobal5Report = create(f.pesquisaGlobal5Report);
    F_Erro = create(f.erro);
    DataModule_Library = new TDataModule_Library(qApp);
    foundation::setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    g_loaded = true;
    g_finalized = false;
}

void dbSync(const void* handle)
{
    requireLoaded();
    // 1. the application object exists since load (ours or the host's)
    // 2. from now on errors escaping a screen go to the error window
    if (foundation::factories().installErrorHandler) foundation::factories().installErrorHandler();
    TDataModule_Library& dm = *DataModule_Library;
    db::Database& d = dm.Database1;
    // 3. the host's connection itself stays open: closing only lets go of it
    d.close();
    // 4. handover
    d.attach(handle);
    std::string parametros;
    LeParametrosSessao(parametros);
    d.close();
    d.setParamsText(parametros);
    d.attach(handle);
    // 5. language
    std::int64_t language = 1;
    if (!db::Value::parseInt(d.paramValue("LANGUAGE"), language)) language = 1;
    dm.siLangDispatcher_Main->setActiveLanguage(static_cast<int>(language));
}

void Exibe(QDialog* tela, bool modal)
{
    const double servidor = serverClock()();
    const double local = localClock()();
    if (!modal) {
        tela->show();
        return;
    }
    if (servidor - 0.125 > local || servidor + 0.125 < local) {
        widgets::Dialogs::message(QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                                  widgets::MsgType::Warning, widgets::Ok);
    } else {
        tela->exec();
    }
    delete tela;
}

void libExit()
{
    release(F_PesquisaGlobal);
    release(F_PesquisaGlobal2);
    release(F_PesquisaGlobal5);
    release(F_Erro);
    TDataModule_Library* dm = DataModule_Library;
    DataModule_Library = nullptr;
    delete dm;
    if (g_loaded) g_finalized = true;
}

int guardedExport(const std::function<void()>& work) noexcept
{
    try {
        work();
        return 0;
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        try {
            // With no application object of a screen's kind there is nowhere to show a window.
            if (!g_loaded || !qobject_cast<QApplication*>(QCoreApplication::instance()))
                std::fprintf(stderr, "orbis: %s\n", widgets::exceptionText(e).toLocal8Bit().constData());
            else
                widgets::handleException(nullptr, e);
        } catch (...) {
            std::fputs("orbis: an error could not be reported\n", stderr);
        }
        return 1;
    }
}

namespace {
void releaseModuleObjects()
{
    if (!g_loaded) return;
    if (!g_finalized)
        std::fprintf(stderr, "Need call dxFinalize before free library!\n");
    // Whatever the application object still owns of ours must go now: its code is about to
    // be unmapped, and the host's application object would otherwise destroy it later.
    release(F_PesquisaGlobal);
    release(F_PesquisaGlobal2);
    release(F_PesquisaGlobal5);
    release(F_PesquisaGlobal5Report);
    release(F_Erro);
    releaseParameterScreens();
    delete DataModule_Library;
    DataModule_Library = nullptr;
    widgets::setApplicationExceptionHandler(nullptr);
    g_loaded = false;
    if (g_ownApp) {
        delete g_ownApp;
        g_ownApp = nullptr;
    }
}
} // namespace

void finalizeOnUnload()
{
    releaseModuleObjects();
    // The units that initialised before the start-up block finalise after it, in reverse.
    services::liberaUnidades();
}

} // namespace shell
