/*
 * Turns an error code into text, adding the number only for system and generic codes, since
 * another category's values are not operating system error numbers.
 */
#include "core/text/os_error.h"

#include <format>

namespace quarn::text {

std::string os_error_text(const std::error_code& code) {
  if (code.category() != std::system_category() && code.category() != std::generic_category()) return code.message();
  return std::format("{} (os error {})", code.message(), code.value());
}

std::string os_error_text(int errno_value) {
  return os_error_text(std::error_code(errno_value, std::system_category()));
}

}  // namespace quarn::text
