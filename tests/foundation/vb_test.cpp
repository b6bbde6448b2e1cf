/*
 * Tests VB-style text helpers: UCase upper-cases without changing length, Trim strips only spaces,
 * and CLng turns text into a long or throws ErroNumerado with the runtime's error number.
 */
#include "base/vb.h"

#include <gtest/gtest.h>

using namespace nerim;

TEST(Vb, UCaseKeepsEveryPosition) {
    EXPECT_EQ(UCase(QStringLiteral("straße ção")), QStringLiteral("STRAßE ÇÃO"));
    // ß stays a single character, so the result keeps all 6 positions.
    EXPECT_EQ(UCase(QStringLiteral("straße")).size(), 6);
}

TEST(Vb, TrimRemovesSpacesOnly) {
    EXPECT_EQ(Trim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    // CR, LF and tab are not trimmed; only the space character is.
    EXPECT_EQ(Trim(QStringLiteral("\r\n a \t")), QStringLiteral("\r\n a \t"));
    EXPECT_EQ(Trim(QStringLiteral("   ")), QString());
}

TEST(Vb, CLngConvertsLikeTheRuntime) {
    struct Caso {
        const char* texto;
        long valor;
        long erro; // 0 when it converts
    } casos[] = {
        {"12", 12, 0},          {" 12 ", 12, 0},      {"-7", -7, 0},       {"+3", 3, 0},
        {"2,5", 2, 0},          {"3.5", 4, 0},         {"2147483647", 2147483647, 0},
        {"2147483648", 0, 6},   {"-2147483649", 0, 6}, {"abc", 0, 13},      {"", 0, 13},
        {"12a", 0, 13},         {"1,2,3", 0, 13},      {",", 0, 13},
    };
    // Halves round to even: "2,5" gives 2 and "3.5" gives 4. 2147483648 exceeds the long range and
    // gives error 6; text that is not a number gives 13.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        if (c.erro == 0) {
            EXPECT_EQ(CLng(QString::fromUtf8(c.texto)), c.valor);
        } else {
            try {
                CLng(QString::fromUtf8(c.texto));
                ADD_FAILURE() << "no error";
            } catch (const ErroNumerado& e) {
                EXPECT_EQ(e.numero(), c.erro);
            }
        }
    }
    // "x" is not a number, so the throw carries error 13's description.
    try {
        CLng(QStringLiteral("x"));
    } catch (const ErroNumerado& e) {
        EXPECT_EQ(e.descricao(), QStringLiteral("Tipos incompatíveis"));
    }
}
