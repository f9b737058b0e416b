#include "foundation/data_module.h"
#include "foundation/settings.h"

#include "db/query.h"
#include "widgets/exception_handler.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>
#include <stdexcept>

TDataModule_Library::TDataModule_Library(QObject* owner)
    : QObject(owner)
    , siLangDispatcher_Main(new widgets::LangDispatcher(this))
    , Database1("Data_Base")
{
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1.driverName = "ORACLE";
    Database1.loginPrompt = false;
    Database1.sessionName = "Default";
    Database1.setParams(initialParams());
    Database1.userTextTimeLimit = std::chrono::seconds(foundation::ModuleSettings::load().filterTimeLimitSeconds);
    Database1.afterConnect = [this](db::Database& d) { Database1AfterConnect(d); };
    // An error in a creation handler does not stop the creation; it is reported.
    widgets::guarded(this, [this] { DataModuleCreate(); });
}

TDataModule_Library::~TDataModule_Library()
{
    // Never closes a host's connection: an attached database only lets go.
    Database1.close();
}

std::vector<std::string> TDataModule_Library::initialParams()
{
    const auto s = foundation::ModuleSettings::load();
    return {"SERVER NAME=" + s.serverName.toStdString(),
            "NET PROTOCOL=TNS",
            "OPEN MODE=READ/WRITE",
            "SCHEMA CACHE SIZE=8",
            "LANGDRIVER=BLLT1PT0",
            "SQLQRYMODE=SERVER",
            "SQLPASSTHRU MODE=SHARED AUTOCOMMIT",
            "SCHEMA CACHE TIME=-1",
            "MAX ROWS=-1",
            "BATCH COUNT=200",
            "ENABLE SCHEMA CACHE=FALSE",
            "SCHEMA CACHE DIR=",
            "ENABLE BCD=FALSE",
            "ENABLE INTEGERS=FALSE",
            "LIST SYNONYMS=NONE",
            "ROWSET SIZE=20",
            "BLOBS TO CACHE=6144",
            "BLOB SIZE=8192",
            "USER NAME=" + s.userName.toStdString(),
            "PASSWORD=" + s.password.toStdString(),
            "DEFAULT COMPANY=1"};
}

QString TDataModule_Library::translationFolder()
{
    QString env = qEnvironmentVariable("ORBIS_TRANSLATION_DIR");
    if (!env.isEmpty()) return env;
    // The process's executable, not this library.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

void TDataModule_Library::DataModuleCreate()
{
    const QString path = translationFolder() + QStringLiteral("/traducaodevexpress.ini");
    if (!QFileInfo::exists(path)) return;
    cxLocalizer.loadFromFile(path); // a file that cannot be read is reported by our caller
    cxLocalizer.setLanguageIndex(1);
    cxLocalizer.setActive(true);
}

void TDataModule_Library::Database1AfterConnect(db::Database&)
{
    db::Query q("Data_Base");
    const auto s = foundation::ModuleSettings::load();
    // The role statement is built as the server expects it; its text is never logged.
    q.setSqlText("SET ROLE ORBIS_USER IDENTIFIED BY " + s.rolePassword.toStdString());
    q.execSql();
    q.setSqlText("BEGIN ORBIS.SET_NLS_PARAMETERS; END;");
    q.execSql();
    double empresa = 1;
    const std::string text = Database1.paramValue("DEFAULT COMPANY");
    if (!db::Value::parseFloat(text, empresa)) empresa = 1;
    q.setSqlText("BEGIN ORBIS.PKG_ORBIS.SET_EMPRESA(:empresa); END;");
    q.paramByName("empresa").setDataType(db::FieldType::Float);
    q.paramByName("empresa").setValue(empresa);
    q.execSql();
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    db::Query q("Data_Base");
    q.setSqlText("BEGIN ORBIS.PKG_ORBIS.SET_EMPRESA(:empresa); END;");
    q.paramByName("empresa").setDataType(db::FieldType::Float);
    q.paramByName("empresa").setValue(codigo_empresa);
    q.execSql();
}

void LeParametrosSessao(std::string& parametros)
{
    db::Query q("Data_Base");
    q.setSqlText("select * from orbis.orbis_session where name like '*BDE*%' order by n_value");
    q.open();
    std::string list;
    static const std::string marker = "*BDE*";
    for (; !q.eof(); q.next()) {
        std::string name = q.fieldByName("NAME").asString();
        // Every occurrence goes, not only the leading one.
        for (auto pos = name.find(marker); pos != std::string::npos; pos = name.find(marker, pos))
            name.erase(pos, marker.size());
        list += name + "=" + q.fieldByName("C_VALUE").asString() + "\r\n";
    }
    q.close();
    q.setSqlText("delete orbis.orbis_session where name like '*BDE*%'");
    q.execSql();
    parametros = std::move(list);
}
