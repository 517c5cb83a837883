#pragma once
// Unwraps a Result into `var`, or ends the test with the error's whole report.

#include <gtest/gtest.h>

#include "support/error.hpp"

#define E2E_ASSERT_OK(var, expr) \
  auto var = (expr);             \
  ASSERT_TRUE(var) << varno_support::report(var.error())
