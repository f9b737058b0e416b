#pragma once
// The module-wide data module: the database component every query reaches as "Data_Base",
// the language dispatcher, the grid localizer and a few shared visual resources.

#include "db/database.h"
#include "widgets/grid_localizer.h"
#include "widgets/language.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <string>

struct ImageList {
    explicit ImageList(QSize s) : size(s) {}
    QSize size;
    bool transparent = true;
    QList<QImage> images;
};

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* owner);
    ~TDataModule_Library() override;

    // Components, in declaration order.
    widgets::LangDispatcher* siLangDispatcher_Main;
    db::Database Database1;
    ImageList imageListVeiculos{QSize(256, 150)};
    ImageList ImageListCheckListVeiculos{QSize(256, 150)};
    ImageList ImageListPneus{QSize(48, 70)};
    widgets::GridLocalizer cxLocalizer;

    void DataModuleCreate();
    void Database1AfterConnect(db::Database& Sender);
    void SetEmpresa(double codigo_empresa);

    // Folder whose "traducaodevexpress.ini" is read; the host executable's folder by default.
    static QString translationFolder();

private:
    static std::vector<std::string> initialParams();
};

// Reads the host's handover rows, returns them as a parameter list text (every line ending
// in CR LF) in `parametros`, and deletes them.
void LeParametrosSessao(std::string& parametros);
