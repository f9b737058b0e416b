#include "foundation/routines.h"

#include <stdexcept>

QString BuscaNomeEmpresa(double empresa)
{
    if (empresa <= 0) return QStringLiteral("<Todas>");
    db::Query q("Data_Base");
    q.setSqlText("select RAZAO_SOCIAL NOME from ORBIS_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q.paramByName("empresa").setDataType(db::FieldType::Float);
    q.paramByName("empresa").setValue(empresa);
    q.open();
    std::string nome = q.isEmpty() ? std::string() : q.fieldByName("NOME").asString();
    q.close();
    // Only a to z: accented letters keep their case, as the server's own names do.
    for (char& c : nome)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return QString::fromStdString(nome);
}

std::unique_ptr<QImage> BuscaLogotipoEmpresa()
{
    try {
        db::Query q("Data_Base");
        q.setSql({"SELECT LOGOTIPO FROM ORBIS_FIS.EMPRESA", " WHERE CODIGO_EMPRESA = ORBIS.PKG_ORBIS.GET_EMPRESA"});
        q.open();
        if (q.isEmpty() || q.fieldByName("LOGOTIPO").isNull()) return nullptr;
        const db::Bytes bytes = q.fieldByName("LOGOTIPO").value().asBytes();
        auto image = std::make_unique<QImage>();
        if (!image->loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP")) return nullptr;
        return image;
    } catch (...) {
        // A missing logo must never stop a listing from printing.
        return nullptr;
    }
}

db::Value BuscaConfiguracao(const QString& coluna)
{
    db::Query q("Data_Base");
    // The column name is one of the module's own fixed names, never user input.
    q.setSqlText("SELECT " + coluna.toStdString() + " FROM ORBIS.CONFIG_ORBIS");
    q.open();
    if (q.isEmpty()) return db::Value();
    return q.fieldByName(coluna.toStdString()).value();
}

db::Value BuscaEmpresaAtual()
{
    db::Query q("Data_Base");
    q.setSqlText("select ORBIS.PKG_ORBIS.Get_Empresa EMPRESA from dual");
    q.open();
    const auto v = q.isEmpty() ? db::Value() : q.fieldByName("EMPRESA").value();
    return db::Value(static_cast<std::int64_t>(static_cast<std::int32_t>(v.asInt(0))));
}

double ProximoSequencial(const QString& sequencia)
{
    const std::string nome = sequencia.trimmed().toStdString();
    try {
        db::Query q("Data_Base");
        q.setSqlText("SELECT " + nome + ".NEXTVAL SEQUENCIAL FROM DUAL");
        q.open();
        return q.fieldByName("SEQUENCIAL").asFloat();
    } catch (...) {
        throw std::runtime_error("Sequence " + nome + " não existe!");
    }
}

double DataHoraServidor()
{
    db::Query q("Data_Base");
    q.setSqlText("SELECT SYSDATE \"Data\" FROM DUAL");
    q.open();
    const double d = q.fieldByName("Data").asDateTime();
    q.close();
    return d;
}

bool RegistroAlterado(db::Query* dataset)
{
    if (!dataset || !dataset->active() || dataset->isEmpty()) return false;
    const auto state = dataset->state();
    for (int i = 0; i < dataset->fieldCount(); ++i) {
        db::Field& f = dataset->field(i);
        if (f.isBlob()) {
            if (f.blobModified()) return true;
            continue;
        }
        if (state == db::DataSetState::Edit) {
            if (f.value().asString() != f.oldValue().asString()) return true;
        } else if (state == db::DataSetState::Insert) {
            if (!f.isNull()) return true;
        }
    }
    return false;
}
