#include <gtest/gtest.h>
TEST(PagehostHostSmoke, Builds) {}
