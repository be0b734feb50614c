// The platform suite's own main: the shared one (tests/support/test_main.cpp) calls into core, which a
// platform test binary must not link (it links its own layer alone). Defining main here keeps the
// linker from pulling the shared one out of the support library.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
