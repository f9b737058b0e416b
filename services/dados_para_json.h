#pragma once
// The boleto field maps (UDeDadosParaJSON): which dataset column feeds which field of the
// boleto-issuing service's JSON interface, and as what kind of JSON value. They are built once
// at load and freed at unload; between the two they never change.

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The JSON value kind a field is written as. Stored as one byte, in this order.
enum TJSONTipoCampo : std::uint8_t {
    tpString,
    tpNumeric,
    tpInteger,
    tpBoolean,
    tpDate,
    tpDateTime,
    tpMoney,
};
static_assert(sizeof(TJSONTipoCampo) == 1);

// One map entry: a dataset column, the service's field name and the kind to write. Either
// name may be empty (a service field no column feeds; an entry kept only for its kind).
class TDeDadosParaJSON {
public:
    TDeDadosParaJSON(const QString& ANomeColunaDataSet, const QString& ANomeColunaAPI,
                     TJSONTipoCampo ATipoDoCampoJSon);

    const QString& NomeColunaDataSet() const { return FNomeColunaDataSet; }
    void setNomeColunaDataSet(const QString& Value) { FNomeColunaDataSet = Value; }
    const QString& NomeColunaAPI() const { return FNomeColunaAPI; }
    void setNomeColunaAPI(const QString& Value) { FNomeColunaAPI = Value; }
    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void setTipoDoCampoJSON(TJSONTipoCampo Value) { FTipoDoCampoJSON = Value; }

private:
    QString FNomeColunaDataSet;
    QString FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
};

// A string list with an object on each string: kept in the order entries were added (never
// sorted) and duplicates allowed, which the boleto map needs for its many entries under the
// empty key. The list does not own its entries; the unload step frees them.
class TListaCampos {
public:
    TListaCampos() = default;
    TListaCampos(const TListaCampos&) = delete;
    TListaCampos& operator=(const TListaCampos&) = delete;

    // Appends and returns the new item's index.
    int addObject(const QString& key, TDeDadosParaJSON* entrada);
    // The first item whose key matches without regard to case (the database layer finds
    // columns the same way), or -1.
    int indexOf(const QString& key) const;
    int count() const { return static_cast<int>(itens_.size()); }
    // Out-of-range indexes throw std::out_of_range.
    const QString& keyAt(int i) const;
    TDeDadosParaJSON* objectAt(int i) const;
    TDeDadosParaJSON* operator[](int i) const { return objectAt(i); }

private:
    std::vector<std::pair<QString, TDeDadosParaJSON*>> itens_;
};

// The five maps; null outside load..unload.
// Boleto: keyed by column name (26 service fields with no column sit under the empty key).
extern TListaCampos* ListaCamposBoleto;
// Print type: keyed by column name.
extern TListaCampos* ListaCamposImpressao;
// Payee, bank account and collection agreement: keyed by the service's field name; the
// entries carry only the kind.
extern TListaCampos* ListaCamposCedente;
extern TListaCampos* ListaCamposConta;
extern TListaCampos* ListaCamposConvenio;

namespace services {

// Load: builds the five maps, in their order. Once per load: a second call finds them built.
void criaListasCampos();

// Frees one map entry.
using LiberaEntrada = std::function<void(TDeDadosParaJSON*)>;

// Unload: for Boleto, Impressao, Cedente, Conta and Convenio in turn, frees every entry from
// first to last (a failure on one is ignored and the next is still freed), then clears the
// map's reference and frees the list. The overload takes the routine that frees one entry.
void liberaListasCampos();
void liberaListasCampos(const LiberaEntrada& liberaEntrada);

} // namespace services
