/*
 * Checks only that the dialogs test target builds.
 */
#include <gtest/gtest.h>
TEST(Dialogs, Builds) {}
