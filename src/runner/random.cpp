/*
 * Draws 64-bit numbers from a generator that each thread seeds once from two random_device values,
 * and formats them as hexadecimal.
 */
#include "runner/random.h"

#include <format>
#include <random>

namespace quarn::runner {

std::uint64_t random_u64() {
  thread_local std::mt19937_64 generator{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                         std::random_device{}()};
  return generator();
}

std::string random_hex() { return std::format("{:x}", random_u64()); }

}  // namespace quarn::runner
