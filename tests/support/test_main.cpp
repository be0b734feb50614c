/*
 * Has SIGPIPE ignored before GoogleTest runs the tests.
 */
#include <gtest/gtest.h>

#include "core/process/process.h"

int main(int argc, char** argv) {
  quarn::process::ignore_sigpipe();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
