#include "startup/vb.h"

#include <gtest/gtest.h>

using namespace nerim;

TEST(Vb, UCaseKeepsLength) {
    EXPECT_EQ(UCase(QStringLiteral("straße")), QStringLiteral("STRAßE"));
}
