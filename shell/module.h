#pragma once
// The module's lifecycle: what exists between load and unload, in which order it comes and
// goes, and the work behind the three exports.

// The references to the module-wide instances (the search dialogs of lookup/, the error
// window, the data module) are declared on the floor, in foundation/module_wide.h, where the
// subsystems reach them; they are defined here, with the load that fills them.
#include "foundation/module_wide.h"

#include <QDialog>
#include <QPointer>

#include <functional>

// The screen of the business export, while it is open.
extern QPointer<QDialog> F_Parametro_Nota_Entrada;

namespace shell {

// Load: runs the subsystems' registration hooks, creates the application object if the host
// has none, then the module-wide objects in their order, and sets the module's date format.
// Refuses (records why) when there is no display and no usable platform; the exports then
// fail with that message.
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

// The local clock and the way the server's is read; tests replace them.
std::function<double()>& localClock();
std::function<double()>& serverClock();

} // namespace shell
