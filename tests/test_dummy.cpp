/*
 * An empty test that passes once its program compiles, links and starts.
 */
#include <gtest/gtest.h>
TEST(Dummy, Builds) {}
