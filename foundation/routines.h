#pragma once
// Small questions the screens ask the database, one statement each. Every routine but
// RegistroAlterado runs its statement on a temporary query of its own, freed before it returns.

#include "db/query.h"
#include "db/value.h"

#include <QImage>
#include <QString>

#include <memory>

QString BuscaNomeEmpresa(double empresa);
std::unique_ptr<QImage> BuscaLogotipoEmpresa();
db::Value BuscaConfiguracao(const QString& coluna);
db::Value BuscaEmpresaAtual();
double ProximoSequencial(const QString& sequencia);
double DataHoraServidor();
bool RegistroAlterado(db::Query* dataset);
