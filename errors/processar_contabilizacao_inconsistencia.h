#pragma once
// The accounting inconsistencies the server recorded for an error of the online accounting:
// a read-only list and its printed report. The error handler creates it, shows it only when
// there is something to show, and clears the inconsistencies once it is closed.

#include "framework/global_form5.h"

#include "db/query.h"
#include "report/report.h"
#include "widgets/data_controls.h"

#include <QLabel>
#include <QPointer>
#include <QString>

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    // Opens the list at once; an error there ends the creation (it is thrown).
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* owner = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // Components, in declaration order.
    db::Query Q_Inconsistencia{"Data_Base"};
    widgets::DataSource DS_Inconsistencia{nullptr, &Q_Inconsistencia};
    QWidget* ToolButton1;
    widgets::SpeedButton* B_Imprime;
    // Prints the same rows as the grid: its data pipeline is Q_Inconsistencia, read through
    // DS_Inconsistencia's dataset.
    report::Report* Relatorio;
    widgets::DBGrid* cxGrid1;
    // The grid's columns as the grid toolkit's table view describes them.
    widgets::GridTableView* cxGrid1DBTableView1;
    // The view's footer: the count under the first column.
    QLabel* cxGrid1DBTableView1Footer;

    // Report bands and items.
    report::Band* ppHeaderBand1;
    report::Band* ppDetailBand1;
    report::Band* ppFooterBand1;
    report::Label* ppLabel1;
    report::Shape* ppLine1;
    report::Label* ppLabel2;
    report::Label* pplbEmpresa;
    report::Label* ppLabel3;
    report::Label* pplbPeriodo;
    report::Shape* ppLine2;
    report::Label* ppLabel5;
    report::Label* ppLabel4;
    report::Label* ppLabel8;
    report::Label* ppLabel6;
    report::Label* ppLabel7;
    report::Label* ppLabel9;
    report::Shape* ppLine3;
    report::DataText* ppDBText5;
    report::DataText* ppDBText4;
    report::DataText* ppDBText8;
    report::DataText* ppDBText6;
    report::DataText* ppDBText12;
    report::DataText* ppDBMemo1;
    report::Shape* ppLine6;
    report::Label* ppLabel28;
    report::Label* ppLabel29;
    report::SystemData* ppSystemVariable5;
    report::Label* ppLabel30;
    report::SystemData* ppSystemVariable6;

    // The report's company and period lines.
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    void FormCreate();
    void FormShow();
    void B_ImprimeClick();
    void RelatorioBeforePrint();

    // Writes the report to a PDF file, as printing to a file does; false when it could not.
    bool SalvaPdf(const QString& path);
    // The number the footer counts (the rows with a company), as of the last opening.
    qint64 totalRodape() const { return total_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void montaGrade();
    void montaRelatorio();
    void contaLinhas();
    void posicionaRodape();

    QWidget* rodape_ = nullptr;
    qint64 total_ = 0;
};

// The review screen of the accounting error being handled, while it exists.
extern QPointer<TF_ProcessarContabilizacaoInconsistencia> F_ProcessarContabilizacaoInconsistencia;
