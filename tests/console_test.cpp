#include <gtest/gtest.h>

#include "tests/harness.hpp"
