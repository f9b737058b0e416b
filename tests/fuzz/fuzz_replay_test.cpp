// Every input kept under fuzz/corpus/<target>/ goes once more through its fuzz target, built
// here with the normal toolchain: what the fuzzer once found stays fixed, and the seeds keep
// the targets' own invariants honest when the tokenizer or the filter check change.

#include "fuzz_support.h"

#include "nota_entrada/parametro_nota_entrada.h"
#include "widgets/grid_localizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

const std::vector<std::string>& FuzzListaParametros();
std::string FuzzTranslateSqliteStatementFault(const std::string& sql, std::size_t params);
std::string FuzzTranslatePostgresStatementFault(const std::string& sql, std::size_t params);

namespace {

namespace fs = std::filesystem;
using Alvo = int (*)(const std::uint8_t*, std::size_t);

const std::map<std::string, Alvo>& alvos()
{
    static const std::map<std::string, Alvo> m = {
        {"fuzz_tokenizer", &FuzzTokenizer},
        {"fuzz_filtro_check", &FuzzFiltroCheck},
        {"fuzz_filtro_differential", &FuzzFiltroDifferential},
        // On PostgreSQL only when the run has a server (ORBIS_PG_CONNINFO); else by the tokenizer.
        {"fuzz_translate_sqlite", &FuzzTranslateSqlite},
        {"fuzz_translate_postgres", &FuzzTranslatePostgres},
        {"fuzz_localizer", &FuzzLocalizer},
    };
    return m;
}

// Inputs that still show a fault someone else is fixing: "<target>/<file>" and why. Each is
// expected to fail until the fix lands; then it moves out of this list.
const std::map<std::string, std::string>& conhecidas()
{
    static const std::map<std::string, std::string> m = {};
    return m;
}

fs::path pastaCorpus() { return fs::path(ORBIS_FUZZ_CORPUS_DIR); }

std::vector<fs::path> arquivos(const fs::path& pasta)
{
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(pasta))
        if (e.is_regular_file()) r.push_back(e.path());
    std::sort(r.begin(), r.end());
    return r;
}

std::string conteudo(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Corpus : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST(FuzzCorpus, EveryFolderBelongsToATargetAndHoldsSeeds)
{
    std::set<std::string> pastas;
    for (const auto& e : fs::directory_iterator(pastaCorpus()))
        if (e.is_directory()) pastas.insert(e.path().filename().string());
    for (const auto& p : pastas) {
        EXPECT_TRUE(alvos().count(p)) << "corpus folder without a target: " << p;
        EXPECT_FALSE(arquivos(pastaCorpus() / p).empty()) << "empty corpus folder: " << p;
    }
    for (const auto& [nome, alvo] : alvos())
        EXPECT_TRUE(pastas.count(nome)) << "target without a corpus folder: " << nome;
}

TEST(FuzzCorpus, DifferentialBaseIsTheParametersListStatement)
{
    TF_Parametro_Nota_Entrada tela;
    EXPECT_EQ(tela.Q_Parametro.sql(), FuzzListaParametros());
}

TEST(FuzzCorpus, DifferentialSeesALeakAndAWriteThatNothingRefused)
{
    // Without the check in front, the comparison itself must catch what the check is there for.
    const auto falhaDe = [](const std::string& criterio) {
        try {
            FuzzFiltroDifferentialSemCheck(reinterpret_cast<const std::uint8_t*>(criterio.data()), criterio.size());
        } catch (const orbisfuzz::Failure& f) {
            return std::string(f.what());
        }
        return std::string();
    };
    EXPECT_NE(falhaDe("1 = 1) UNION SELECT P.*, 'X' FROM ORBIS_MAT.NOTA_ENTRADA_PARAMETROS P WHERE (1 = 1")
                  .find("is not in the list's statement"),
              std::string::npos);
    EXPECT_NE(falhaDe("ORBIS.PKG_ORBIS.SET_EMPRESA(2) IS NULL").find("the database changed"), std::string::npos);
    // Putting the session's company back leaves the database as it was.
    EXPECT_EQ(falhaDe("ORBIS.PKG_ORBIS.SET_EMPRESA(1) IS NULL"), "");
    EXPECT_EQ(falhaDe("CODIGO_EMPRESA > 1"), "");
}

TEST(FuzzCorpus, TranslatorTargetsSeeASecondStatementAndAMiscountedParameter)
{
    // Statements as a faulty translation could emit them: the engine's verdict must catch each.
    const auto contains = [](const std::string& fault, const char* what) { return fault.find(what) != std::string::npos; };
    for (const auto& check : {&FuzzTranslateSqliteStatementFault, &FuzzTranslatePostgresStatementFault}) {
        const std::string twice = check("SELECT 1; DELETE FROM T", 0);
        EXPECT_TRUE(contains(twice, "second statement") || contains(twice, "a ';'")) << twice;
        EXPECT_EQ(check("SELECT 1 /* ; */ -- ;", 0), "");
        EXPECT_EQ(check("SELECT ';' WHERE 1 = 0", 0), "") << "a ';' in a literal is no second statement";
    }
    EXPECT_TRUE(contains(FuzzTranslateSqliteStatementFault("SELECT ?, ?", 1), "placeholders"));
    EXPECT_EQ(FuzzTranslateSqliteStatementFault("SELECT ?", 1), "");
    // An engine's refusal of one statement is its answer, not a fault of the translation.
    EXPECT_EQ(FuzzTranslateSqliteStatementFault("SELECT FROM WHERE", 0), "");
    EXPECT_EQ(FuzzTranslatePostgresStatementFault("SELECT FROM WHERE )", 0), "");
}

TEST(FuzzCorpus, LocalizerFileFaultsSpoilOnlyTheirOwnText)
{
    // What the localizer target once found, spelt out. A lone surrogate half or a NUL is
    // damage in one entry: it becomes a replacement character there, and the rest of the file
    // (which a damaged UTF-16 text once lost whole) is read as usual.
    QByteArray utf16("\xff\xfe", 2);
    const std::u16string text = std::u16string(u"[1046]\r\nk=\xd800x\r\nlow=\xdc00\r\nnul=a") + u'\0' + u"b\r\n[1033]\r\nok=OK";
    for (const char16_t c : text)
        utf16.append(static_cast<char>(c & 0xff)).append(static_cast<char>(c >> 8));
    widgets::GridLocalizer l;
    l.loadFromBytes(utf16);
    ASSERT_EQ(l.languages().size(), 2u);
    const auto& pt = l.languages()[0].texts;
    EXPECT_EQ(pt.value(QStringLiteral("k")), QStringLiteral("\uFFFDx"));
    EXPECT_EQ(pt.value(QStringLiteral("low")), QStringLiteral("\uFFFD"));
    EXPECT_EQ(pt.value(QStringLiteral("nul")), QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(l.languages()[1].texts.value(QStringLiteral("ok")), QStringLiteral("OK"));

    // A CR alone ends a line in an ANSI file as it does in a UTF-16 one.
    l.loadFromBytes(QByteArray("[1046]\rsdxOk=Sim\r[1033]\rsdxOk=Yes"));
    ASSERT_EQ(l.languages().size(), 2u);
    EXPECT_EQ(l.languages()[0].texts.value(QStringLiteral("sdxOk")), QStringLiteral("Sim"));
    EXPECT_EQ(l.languages()[1].texts.value(QStringLiteral("sdxOk")), QStringLiteral("Yes"));
}

TEST_P(Corpus, EveryInputKeepsTheTargetsInvariants)
{
    const std::string alvo = GetParam();
    const auto it = alvos().find(alvo);
    ASSERT_NE(it, alvos().end());
    const auto lista = arquivos(pastaCorpus() / alvo);
    ASSERT_FALSE(lista.empty());
    for (const auto& arquivo : lista) {
        const std::string chave = alvo + "/" + arquivo.filename().string();
        SCOPED_TRACE(chave);
        const std::string dados = conteudo(arquivo);
        std::string falha;
        try {
            it->second(reinterpret_cast<const std::uint8_t*>(dados.data()), dados.size());
        } catch (const orbisfuzz::Failure& f) {
            falha = f.what();
        } catch (const std::exception& e) {
            falha = std::string("exception escaped the target: ") + e.what();
        }
        if (conhecidas().count(chave))
            EXPECT_FALSE(falha.empty()) << "known fault no longer shows; take it off the list: " << conhecidas().at(chave);
        else
            EXPECT_TRUE(falha.empty()) << falha;
    }
}

// One test per target folder found on disk, so a new target is replayed without listing it.
INSTANTIATE_TEST_SUITE_P(Alvos, Corpus, ::testing::ValuesIn([] {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(pastaCorpus()))
        if (e.is_directory()) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}()), [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
