// The selection's own rules: a list of codes as people write it, repeated
// codes once whatever their letter case, --desde's leftovers.
#include "revisao/selecao.h"

#include <gtest/gtest.h>

namespace nerim::revisao {
namespace {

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
