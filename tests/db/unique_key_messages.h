#pragma once
// Error texts of unique violations as each engine and Oracle word them, and whether each is
// the second parameters row of a company. Both engines must give that one the same message;
// every other unique violation keeps the engine's general message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uniquekey {

inline const std::string kSegundoParametro =
    "Já existe um registro de parâmetros de nota de entrada para esta empresa.\n"
    "Altere o registro existente em vez de incluir outro.";

// A second row for company 1, in the module's Oracle text.
inline const char* const kSecondRowOfCompany1 =
    "INSERT INTO ORBIS_MAT.NOTA_ENTRADA_PARAMETROS (ID_NOTA_ENTRADA_PARAMETROS, CODIGO_EMPRESA) VALUES (99, 1)";

struct Case {
    std::string text;
    bool parametrosEmpresa; // the key on CODIGO_EMPRESA of the parameters table
};

inline std::vector<Case> cases()
{
    return {
        {"UNIQUE constraint failed: ORBIS_MAT__NOTA_ENTRADA_PARAMETROS.CODIGO_EMPRESA", true},
        {"duplicate key value violates unique constraint \"nota_entrada_parametros_empresa_uk\"\n"
         "DETAIL: Key (codigo_empresa)=(1) already exists.",
         true},
        {"ORA-00001: unique constraint (ORBIS_MAT.NOTA_ENTRADA_PARAMETROS_EMPRESA_UK) violated", true},
        {"ORA-00001: restrição exclusiva (ORBIS_MAT.NOTA_ENTRADA_PARAMETROS_EMPRESA_UK) violada\nORA-06512: at line 1",
         true},
        {"UNIQUE constraint failed: ORBIS_MAT__NOTA_ENTRADA_PARAMETROS.ID_NOTA_ENTRADA_PARAMETROS", false},
        {"UNIQUE constraint failed: ORBIS_MAT__NOTA_ENTRADA_PARAMETROS.CODIGO_EMPRESA, "
         "ORBIS_MAT__NOTA_ENTRADA_PARAMETROS.SERIE",
         false},
        {"UNIQUE constraint failed: ORBIS_FIS__EMPRESA.CODIGO_EMPRESA", false},
        {"duplicate key value violates unique constraint \"nota_entrada_parametros_pkey\"", false},
        {"ORA-00001: unique constraint (ORBIS_MAT.NOTA_ENTRADA_PARAMETROS_EMPRESA_UK2) violated", false},
    };
}

// `message` asks the engine for the user message of an error text; `generalStart` is how the
// engine's message for any other unique violation begins.
template <class Message>
void expectMessages(const std::vector<Case>& table, Message&& message, const std::string& generalStart)
{
    for (const Case& k : table) {
        SCOPED_TRACE(k.text);
        const std::string m = message(k.text);
        if (k.parametrosEmpresa) {
            EXPECT_EQ(m, kSegundoParametro);
        } else {
            EXPECT_EQ(m.substr(0, generalStart.size()), generalStart) << m;
            EXPECT_EQ(m.find("parâmetros de nota de entrada"), std::string::npos) << m;
        }
    }
}

} // namespace uniquekey
