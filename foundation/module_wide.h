#pragma once
// What the module's load makes once and the floors below the shell reach: the references to
// the module-wide objects, and the factories through which the subsystems above the floor
// contribute theirs. The shell owns the objects (it defines the references, creates the
// objects at load in their order and releases them); the floor only names them, so that
// errors/ or framework/ can reach the error window or the data module without including the
// top of the house.

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

class TDataModule_Library;

// A caller reaches a dialog's own interface with qobject_cast.
extern QPointer<QObject> F_PesquisaGlobal;
extern QPointer<QObject> F_PesquisaGlobal2;
extern QPointer<QObject> F_PesquisaGlobal5;
extern QPointer<QObject> F_PesquisaGlobal5Report;
extern QPointer<QObject> F_Erro;
extern TDataModule_Library* DataModule_Library;

namespace foundation {

// The slots of the objects that load creates, in the order it creates them.
struct ModuleFactories {
    std::function<QObject*(QObject* owner)> pesquisaGlobal, pesquisaGlobal2, pesquisaGlobal5,
        pesquisaGlobal5Report, erro;
    // Installs the error window's Translate as the application-wide handler (at DBSync).
    std::function<void()> installErrorHandler;
};
ModuleFactories& factories();

// A subsystem fills its slots from a hook of its own, registered by a static object in its
// own source file:
//     __attribute__((init_priority(1000))) const foundation::RegistroNoModulo registro{hook};
// Load runs every hook (executaRegistros) before it creates anything, so the shell names
// no subsystem. The priority matters: the shared library's load runs from a constructor of
// its own, without one, and initialisers with a priority run before every initialiser
// without, whatever order the linker lays the files out in. A hook only fills slots, so the
// order the hooks run in does not matter.
class RegistroNoModulo {
public:
    explicit RegistroNoModulo(void (*hook)(ModuleFactories&));
};
void executaRegistros();

} // namespace foundation
