#include "pesquisa_global5.h"

namespace {

lookup::PesquisaPorColuna::Variante variante()
{
    return {{QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"), QStringLiteral("="),
             QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>")},
            QStringLiteral("B_Localiza"),
            QStringLiteral("&Localizar"),
            QStringLiteral("Localiza um registro"),
            /*botaoSoComTexto*/ true,
            /*ocultaRowid*/ true,
            /*aceitaUmaLinha*/ true,
            /*centralizada*/ false};
}

} // namespace

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* owner)
    : PesquisaPorColuna(variante(), owner)
    , B_Localiza(botaoPesquisa_)
{
}

db::Value TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                   pgStyle Style, const QString& OrderField)
{
    return abre(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField);
}
