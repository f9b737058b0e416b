#pragma once
// The module's lifecycle: what exists between load and unload, in which order it comes and
// goes, and the work behind the three exports.

#include <QDialog>
#include <QPointer>

#include <functional>

class TDataModule_Library;

// Module-wide references to the instances made at load: the search dialogs (lookup/) and the
// error window. A caller reaches a dialog's own interface with qobject_cast.
extern QPointer<QObject> F_PesquisaGlobal;
extern QPointer<QObject> F_PesquisaGlobal2;
extern QPointer<QObject> F_PesquisaGlobal5;
extern QPointer<QObject> F_PesquisaGlobal5Report;
extern QPointer<QObject> F_Erro;
extern TDataModule_Library* DataModule_Library;
extern QPointer<QDialog> F_Parametro_Nota_Entrada;

namespace shell {

// Load: creates the application object if the host has none, then the module-wide objects in
// their order, and sets the module's date format. Refuses (records why) when there is no
// display and no usable platform; the exports then fail with that message.
void InicializaModulo();
bool loaded();
const QString& loadError();

// The three exports.
void dbSync(const void* handle);
void libExit();
// Shows a parameters screen: clock check, then modal (and destroyed) or modeless.
void Exibe(QDialog* tela, bool modal);
// Creates a new parameters list screen, names it F_Parametro_Nota_Entrada and shows it.
void exParametrosNotaEntrada(bool modal);
// Unload: frees the parameters screens still open without the modal flag.
void releaseParameterScreens();
// Throws the load error, or that the module was already released.
void requireModuleReady();

// Runs the work of an export: returns 0, or 1 when something escaped it, which has then been
// shown as any other error of the module is (the error window once DBSync installed it, a
// message box before that, standard error when the module has no screen to show it on).
int guardedExport(const std::function<void()>& work) noexcept;

// Process detach: releases what LibExit did not and reports a missing LibExit.
void finalizeOnUnload();

// Factories the later parts of the module register, so creation keeps the load order.
struct ModuleFactories {
    std::function<QObject*(QObject* owner)> pesquisaGlobal, pesquisaGlobal2, pesquisaGlobal5,
        pesquisaGlobal5Report, erro;
    // Installs the error window's Translate as the application-wide handler.
    std::function<void()> installErrorHandler;
};
ModuleFactories& factories();

// The local clock and the way the server's is read; tests replace them.
std::function<double()>& localClock();
std::function<double()>& serverClock();

// The module's short date format, set at load ("dd/mm/yyyy").
const QString& shortDateFormat();

} // namespace shell
