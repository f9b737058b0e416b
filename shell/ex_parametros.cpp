// The business export: a new parameters list screen, shown through the clock check.

#include "shell/module.h"

#include "nota_entrada/parametro_nota_entrada.h"

#include <QList>

namespace shell {

namespace {
// Screens opened without the modal flag live until their user closes them, or until unload.
QList<QPointer<QDialog>>& abertas()
{
    static QList<QPointer<QDialog>> telas;
    return telas;
}
} // namespace

void exParametrosNotaEntrada(bool modal)
{
    requireModuleReady();
    // The reference names the screen only once it was built: a screen that fails while being
    // built leaves it empty.
    F_Parametro_Nota_Entrada = nullptr;
    auto* tela = new TF_Parametro_Nota_Entrada();
    F_Parametro_Nota_Entrada = tela;
    if (!modal) {
        // Nothing else would ever free a modeless screen: closing it does.
        tela->setAttribute(Qt::WA_DeleteOnClose);
        abertas().append(tela);
    }
    Exibe(tela, modal);
}

void releaseParameterScreens()
{
    for (const QPointer<QDialog>& t : abertas()) delete t.data();
    abertas().clear();
    delete F_Parametro_Nota_Entrada.data();
    F_Parametro_Nota_Entrada = nullptr;
}

} // namespace shell
