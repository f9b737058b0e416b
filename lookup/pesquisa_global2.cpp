#include "pesquisa_global2.h"

namespace {

lookup::PesquisaPorColuna::Variante variante()
{
    return {{QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("="),
             QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>")},
            QStringLiteral("B_Pesquisa"),
            QStringLiteral("&Pesquisar"),
            QString(),
            /*botaoSoComTexto*/ false,
            /*ocultaRowid*/ false,
            /*aceitaUmaLinha*/ false,
            /*centralizada*/ true};
}

} // namespace

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* owner)
    : PesquisaPorColuna(variante(), owner)
    , B_Pesquisa(botaoPesquisa_)
{
}

db::Value TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                   pgStyle Style)
{
    return abre(SQL, ResultField, DefaultField, DefaultOperator, Style, QString());
}
