// Percent-decoding of URI paths: "%" and two hexadecimal digits (either case) become that byte; every
// other character, a "%" without two digits after it included, stays. The bytes are then read as
// UTF-8 with invalid sequences replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

std::string percent_decode(std::string_view text);

}  // namespace quarn
