#pragma once
// The body of the two search dialogs that take a caller's statement and search it by column,
// operator and value: TF_PesquisaGlobal2 and TF_PesquisaGlobal5. They share the layout, the
// statement's lines and the search; they differ in the order of their operators, the search
// button, ROWID columns, the initial order, where the focus goes, and whether a single hit is
// taken at once. One instance of each lives as long as the module and is reused by every
// call, so the search text and the case option stay as the user left them.

#include "pesquisa_comum.h"

#include "db/query.h"
#include "db/value.h"
#include "widgets/controls.h"
#include "widgets/data_controls.h"
#include "widgets/form.h"

#include <QString>

#include <map>

class QAction;
class QComboBox;
class QFrame;
class QLineEdit;
class QRadioButton;

namespace lookup {

class PesquisaPorColuna : public widgets::Form {
    Q_OBJECT
public:
    // What sets the two dialogs apart.
    struct Variante {
        QStringList operadores;     // ComboBox2, in order
        QString botao, legendaBotao, dicaBotao;
        bool botaoSoComTexto;       // the search button waits for a search text
        bool ocultaRowid;           // ROWID columns are neither shown nor offered
        bool aceitaUmaLinha;        // a search that finds one row accepts it
        bool centralizada;          // opens centred on the screen
    };

    ~PesquisaPorColuna() override;

    // Components, in declaration order.
    db::Query Query{"Data_Base"}; // not a QObject, so not among components()
    widgets::DataSource* DataSource1;
    widgets::ToolBarStrip* Panel_ToolBar;
    QWidget* ToolBar1;
    widgets::SpeedButton* B_OK;
    widgets::SpeedButton* B_Cancela;
    QFrame* Panel1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    widgets::DBGrid* DBGrid1;

    // The predicate that follows the column expression (see lookup::Predicado).
    QString Predicado(const QString& operador, const QString& valor) const { return lookup::Predicado(operador, valor); }

    // Handlers.
    void B_OKClick();
    void B_CancelaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(widgets::GridColumn& Column);
    void FormShow();
    void FormKeyPress(int& Key);
    void Pesquisa();

    // The F3 search, enabled only while the search area is shown.
    QAction* acaoF3() const { return f3_; }

protected:
    PesquisaPorColuna(const Variante& v, QWidget* owner);

    // The calling contract of both: the statement laid out as lines around the caller's, the
    // defaults chosen, the dialog shown; the value of column ResultField of the accepted row,
    // or null.
    db::Value abre(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                   const QString& OrderField);

    widgets::SpeedButton* botaoPesquisa_ = nullptr;

private:
    void reabre(std::vector<std::string> linhas, const std::optional<db::Value>& parametro);
    OpcaoCaixa caixa() const;

    Variante v_;
    QAction* f3_ = nullptr;
    bool areaVisivel_ = false;
    // Field types of the caller's statement, as its first open saw them: a search that failed
    // leaves the query closed, and the next search still knows what each column holds.
    std::map<QString, db::FieldType> tipos_;
};

} // namespace lookup
