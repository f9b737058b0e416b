#pragma once
// The filter dialog of the list screens: the user writes a selection criterion over the
// fields of the list's query (free SQL, with helpers that write literals by field type) and
// picks a sort order; the dialog checks the result against the database and hands back the
// list's statement wrapped as an inline view with the criterion and the sort appended.
//
// The list screen creates one for each use, fills SQL_MAINTABLE, MemoWhere, CONDICAO_EXTRA
// and ListFieldOrderSelect (from comma text), calls Filtro, reads the results and deletes it.

#include "db/query.h"
#include "db/value.h"
#include "widgets/controls.h"
#include "widgets/form.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

// The toolkit's list serialisation: items separated by commas; an item holding a blank (or
// any control character), a comma or a double quote is enclosed in double quotes with inner
// double quotes doubled.
QString ListaParaCommaText(const QStringList& itens);
// Reads it back as the toolkit does: blanks between items are skipped, an unquoted item also
// ends at a blank, a quoted one at its closing quote.
QStringList CommaTextParaLista(const QString& texto);

class TF_FiltroGlobal : public widgets::Form {
    Q_OBJECT
public:
    explicit TF_FiltroGlobal(QWidget* owner = nullptr);
    ~TF_FiltroGlobal() override;

    // One parameter of the filtered query as it was when Filtro started.
    struct ParametroSalvo {
        db::Value value;
        std::string name;
        int dataType = 0; // db::FieldType code
    };

    // Components, in declaration order.
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QListWidget* ListFieldOrder;
    QListWidget* ListFieldOrderSelect;
    widgets::SpeedButton* B_adiciona;
    widgets::SpeedButton* B_Remove;
    QPlainTextEdit* MemoWhere;
    QListWidget* ListFieldWhere;
    QLabel* Label1;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    widgets::SpeedButton* SpeedButton3;
    widgets::SpeedButton* SpeedButton4;
    widgets::SpeedButton* SpeedButton5;
    widgets::SpeedButton* SpeedButton6;
    widgets::SpeedButton* SpeedButton7;
    widgets::SpeedButton* SpeedButton8;
    widgets::SpeedButton* SpeedButton9;
    widgets::SpeedButton* SpeedButton10;
    widgets::SpeedButton* SpeedButton11;
    widgets::SpeedButton* SpeedButton12;
    widgets::SpeedButton* SpeedButton13;
    widgets::SpeedButton* SpeedButton14;
    widgets::SpeedButton* SpeedButton15;
    widgets::SpeedButton* SpeedButton16;
    QLabel* Label3;
    QLabel* Label4;
    widgets::SpeedButton* SpeedButton1;
    widgets::SpeedButton* SpeedButton2;
    // Only validates the composed statement. Not a QObject, so it is not among components().
    db::Query Query1{"Data_Base"};
    QCheckBox* ckDesc;
    widgets::ToolBarStrip* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    QWidget* ToolBar1;
    widgets::SpeedButton* B_OK;
    widgets::SpeedButton* B_Cancela;
    QWidget* Bevel_Panel;

    // Public fields.
    QString SQLCommand;
    QString ResultCommand;
    std::vector<ParametroSalvo> ParametersValues;
    int ParametersCount = 0;
    QString Valor;
    QString SQL_MAINTABLE;
    QString CONDICAO_EXTRA;

    // Fills the dialog from the query, shows it modally (or, with Oculto, composes and
    // validates without showing it) and returns the new statement; the query's current
    // statement when the user cancels. Hidden, a refused criterion ends in db::Abort after
    // the message.
    QString Filtro(db::Query*& MainTable, bool Oculto);
    QString Filtro(db::Query& MainTable, bool Oculto);

    // The value prompts. Each returns the text to append to the criterion, or empty.
    QString Expressao(const QString& titulo, const QString& operador);
    QString ExpressaoLike(int opcao);
    // A typed value as a literal for the selected field (db::Abort on an invalid date).
    QString FormataValor(const QString& V);
    // Moves " desc" out of the quotes the comma text put around a descending item.
    static QString AjustaOrderBy(const QString& L);

    // ListFieldOrderSelect as comma text, both ways.
    QString OrderSelectCommaText() const;
    void SetOrderSelectCommaText(const QString& texto);

    // Handlers.
    void B_OKClick();
    void B_CancelaClick();
    void B_adicionaClick();
    void B_RemoveClick();
    void ListFieldWhereDblClick();
    void ListFieldOrderDblClick();
    void ListFieldOrderSelectDblClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void SpeedButton14Click();
    void SpeedButton15Click();
    void SpeedButton16Click();

private:
    QString campoSelecionado() const; // empty when none
    void acrescenta(const QString& texto);
    void recusa(const QString& motivo);

    db::Query* MTable = nullptr;
    QString StrWhere;
};
