// The module's load publishes its web-service bindings into the process's SOAP runtime before
// its own start-up block, each binding once however often the start-up runs, in the order its
// units initialise.
#include "shell/module.h"

#include "services/wscargas.h"
#include "services/wscte.h"
#include "soap/registry.h"

#include <gtest/gtest.h>

#include <string>

TEST(CargaDoModulo, BindingsRegistradosUmaVezNaOrdemDasUnidades)
{
    shell::InicializaModulo();
    shell::InicializaModulo();
    const auto& inv = soap::InvRegistry();
    std::vector<std::string> ordem;
    for (const soap::InterfaceInfo* i : inv.interfaces()) ordem.emplace_back(i->name);
    EXPECT_EQ(ordem, (std::vector<std::string>{"ISDMCep", "SiviraFullWebServiceSoap", "SiviraFullWebServiceHttpGet",
                                               "SiviraFullWebServiceHttpPost", "LeitorCarnesWS", "ICargas", "INFe", "ICTe",
                                               "IMDFe", "InvoiceCareServicesSoap", "VisiLog_Rotas_PRO_WSSoap",
                                               "WSTransacional", "ATMWebSvrPortType", "ISDM"}));
    EXPECT_EQ(inv.methods(&services::wscargas::ICargas::info)->size(), 101u);
    EXPECT_EQ(inv.methods(&services::wscte::ICTe::info)->size(), 42u);
    EXPECT_NE(soap::RemClassRegistry().entry(&services::wscte::CTe3::staticInfo), nullptr);
}
