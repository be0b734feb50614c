// The text a failed file-system or process operation is answered with: the operating system's
// description followed by " (os error <n>)", e.g. "Permission denied (os error 13)".
#pragma once

#include <string>
#include <system_error>

namespace quarn::text {

std::string os_error_text(const std::error_code& code);
std::string os_error_text(int errno_value);

}  // namespace quarn::text
