#pragma once
// The detail screen of the incoming-invoice parameters: it edits the list's current row in
// place (every control is bound to the list's data source), lets a new row pick its company,
// and ties the divergence console to the five order-comparison levels.

#include "framework/detail_grid2.h"

#include "db/query.h"
#include "widgets/data_controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

class TF_Parametro_Nota_Entrada;

class TF_Parametro_Nota_Entrada_Detalhe : public TF_DetailGrid2 {
    Q_OBJECT
public:
    // `lista` owns the screen; its DS_Parametro is what every control edits.
    TF_Parametro_Nota_Entrada_Detalhe(TF_Parametro_Nota_Entrada* lista);
    ~TF_Parametro_Nota_Entrada_Detalhe() override;

    // Components, in declaration order.
    QLabel* PanelIgnorar;
    QLabel* PanelAdvertencia;
    QLabel* PanelObrigatorio;
    QLabel* LabelEmpresa;
    widgets::DBLookupComboBox* DBLookupComboBox1;
    QLabel* LabelMascaraDocumento;
    widgets::DBEdit* DBEditMascaraDocumento;
    widgets::DBCheckBox* DBCkBSituacaoChaveAcesso;
    QLabel* LabelFormaBaixarDivergencia;
    widgets::DBRadioGroup* cxDBRadioGroup;
    QGroupBox* GroupBoxNotaFiscal;
    widgets::DBRadioGroup* AdrockDBRadioGroup1;
    widgets::DBRadioGroup* AdrockDBRadioGroup6;
    widgets::DBRadioGroup* AdrockDBRadioGroup3;
    widgets::DBRadioGroup* AdrockDBRadioGroup4;
    widgets::DBRadioGroup* AdrockDBRadioGroup5;
    widgets::DBRadioGroup* cxDBRDG_PISCOFINS;
    widgets::DBRadioGroup* AdrockDBRadioGroup2;
    widgets::DBRadioGroup* cxDBRadioGroup1;
    QGroupBox* GroupBoxNotaFiscalCTe;
    widgets::DBRadioGroup* cxDBRG_Doc_Referenciado;
    widgets::DBRadioGroup* cxDBRG_Valor_Combinado;
    QGroupBox* GroupBoxOrdemCompra;
    widgets::DBCheckBox* DBCheckBox1;
    widgets::DBCheckBox* cbUtilizaConsoleDivergenciaComprasSuprimentos;
    widgets::DBRadioGroup* AdrockDBRadioGroup12;
    widgets::DBRadioGroup* AdrockDBRadioGroup11;
    widgets::DBRadioGroup* AdrockDBRadioGroup10;
    widgets::DBRadioGroup* AdrockDBRadioGroup9;
    widgets::DBRadioGroup* AdrockDBRadioGroup8;
    widgets::DBRadioGroup* cxDBRadioGroup2;

    db::Query Q_Empresa{"Data_Base"};
    widgets::DataSource DS_Empresa{nullptr, &Q_Empresa};

    // Handlers.
    void FormShow();
    void cbUtilizaConsoleDivergenciaComprasSuprimentosClick();

    // The caption shown beside a level group (for tests and the tab order).
    QLabel* captionOf(widgets::DBRadioGroup* group) const;

private:
    widgets::DBRadioGroup* nivel(QWidget* parent, const char* caption, const char* campo, const char* nome);
    void regraConsole();

    TF_Parametro_Nota_Entrada* lista_;
    std::vector<std::pair<widgets::DBRadioGroup*, QLabel*>> legendas_;
};

extern QPointer<TF_Parametro_Nota_Entrada_Detalhe> F_Parametro_Nota_Entrada_Detalhe;
