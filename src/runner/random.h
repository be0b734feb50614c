// Random numbers for unique file names (temporary build names, per-run work folders). Not for
// secrets. Thread-safe: each thread has its own generator.
#pragma once

#include <cstdint>
#include <string>

namespace quarn::runner {

std::uint64_t random_u64();

// random_u64() in lower-case hexadecimal without leading zeros.
std::string random_hex();

}  // namespace quarn::runner
