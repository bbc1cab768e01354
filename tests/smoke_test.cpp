/*
 * Checks that a default-constructed TLeituraCEST links and starts with no items.
 */
#include <gtest/gtest.h>

#include "leitura_cest.h"

TEST(Smoke, Builds) { rolvane::TLeituraCEST r; EXPECT_EQ(r.Itens().Count(), 0); }
