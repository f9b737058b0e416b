// The module's load publishes its web-service bindings into the process's SOAP runtime before
// its own start-up block, each binding once however often the start-up runs.
#include "module.h"

#include "services/wscargas.h"
#include "services/wscte.h"
#include "soap/registry.h"

#include <gtest/gtest.h>

TEST(CargaDoModulo, BindingsRegistradosUmaVezNaOrdemDasUnidades)
{
    shell::InicializaModulo();
    shell::InicializaModulo();
    const auto& inv = soap::InvRegistry();
    const std::vector<const soap::InterfaceInfo*> ordem{&services::wscargas::ICargas::info, &services::wscte::ICTe::info};
    EXPECT_EQ(inv.interfaces(), ordem);
    EXPECT_EQ(inv.methods(&services::wscargas::ICargas::info)->size(), 101u);
    EXPECT_EQ(inv.methods(&services::wscte::ICTe::info)->size(), 42u);
    EXPECT_NE(soap::RemClassRegistry().entry(&services::wscte::CTe3::staticInfo), nullptr);
}
