// The selection's own rules: a list of codes as people write it, repeated
// codes once whatever their letter case, --desde's leftovers.
#include "../data/apoio.h"

#include "revisao/selecao.h"

#include <gtest/gtest.h>

namespace nerim::revisao {
namespace {

// The products' codes are read page by page: whatever the page, the
// selection is the one a single reading gives — spellings of one code in
// different letter case across a page's end, accents, an apostrophe and the
// empty code included, Null left out.
class CodigosDosProdutos : public teste::Base {};

TEST_F(CodigosDosProdutos, LidosPorPaginasComoDeUmaVez) {
    QStringList comandos{"CREATE TABLE Tabela_Pro (CODIGO TEXT(20), Descricao TEXT(50))",
                         "INSERT INTO Tabela_Pro (Descricao) VALUES ('sem código')"};
    for (const char* c : {"b", "A", "a", "c", "Ç", "ç", "C", "d", "D", "dd", "e", "o'1", "", "É1", "e1", "F", "f", "f"})
        comandos << QStringLiteral("INSERT INTO Tabela_Pro (CODIGO) VALUES (%1)").arg(dados::EntreAspas(QString::fromUtf8(c)));
    abrir(criarBase("NERIM.MDB", comandos));
    QStringList todos;
    LerCodigosDosProdutos(todos, 1000);
    EXPECT_EQ(todos.size(), 18);
    const QStringList selecao = SemRepetidos(todos);
    QStringList dobrados;
    for (const QString& c : selecao) dobrados << c.toCaseFolded();
    EXPECT_EQ(dobrados, (QStringList{"a", "b", "c", "ç", "d", "dd", "e", "e1", "é1", "f", "o'1"}));
    for (int pagina : {1, 2, 3, 4, 5, 7, 17, 18, 19}) {
        QStringList lidos;
        LerCodigosDosProdutos(lidos, pagina);
        EXPECT_EQ(SemRepetidos(lidos), selecao) << "page of " << pagina;
    }
}

TEST(Selecao, CodigosDaLista) {
    struct Caso {
        const char* nome;
        QByteArray bytes;
        bool utf8;
        QStringList codigos;
    };
    const std::vector<Caso> casos = {
        {"one per line, CRLF", "789100\r\n789200\r\n", true, {"789100", "789200"}},
        {"byte order mark", "\xEF\xBB\xBF" "789100\n", true, {"789100"}},
        {"blanks around, empty lines", "  789100 \t\n\n   \n789200", true, {"789100", "789200"}},
        {"comments, also indented", "# loja 1\n789100\n   # fim\n", true, {"789100"}},
        {"a '#' inside a code stays", "78#9\n", true, {"78#9"}},
        {"accents", "CAFÉ-1\n", true, {"CAFÉ-1"}},
        {"latin-1 is refused", "CAF\xC9\n", false, {}},
        {"a cut sequence is refused", "789\xE2\x82\n", false, {}},
        {"empty", "", true, {}},
    };
    for (const Caso& c : casos) {
        QStringList codigos;
        EXPECT_EQ(CodigosDaLista(c.bytes, codigos), c.utf8) << c.nome;
        if (c.utf8) {
            EXPECT_EQ(codigos, c.codigos) << c.nome;
        }
    }
}

TEST(Selecao, RepetidosUmaVezComAPrimeiraGrafia) {
    EXPECT_EQ(SemRepetidos({"abc1", "ABC1", "789", "  ", "", "Abc1", "789", "x"}), (QStringList{"abc1", "789", "x"}));
    EXPECT_EQ(SemRepetidos({"ÇA", "ça", "CA"}), (QStringList{"ÇA", "CA"}));
}

TEST(Selecao, DesdeTiraOsConsultadosSemImportarAsMaiusculas) {
    const QSet<QString> recentes = {QStringLiteral("abc1"), QStringLiteral("789")};
    EXPECT_EQ(SemOsRecentes({"ABC1", "789", "790", "abc10"}, recentes), (QStringList{"790", "abc10"}));
    EXPECT_EQ(SemOsRecentes({"790"}, {}), QStringList{"790"});
}

} // namespace
} // namespace nerim::revisao
