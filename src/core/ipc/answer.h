// The text of a command's answer as the pages receive it.
//
// answer_text(value) is byte for byte what value.dump(-1, ' ', false, Json::error_handler_t::replace)
// writes: compact (no spaces), keys in the value's order, characters outside ASCII written as
// themselves, `"` `\` and the control characters below U+0020 escaped (\b \t \n \f \r, the rest as
// \u00xx), and in a string that is not UTF-8 every ill-formed sequence written as U+FFFD the way that
// dump replaces it. Strings that are UTF-8 are copied in runs between the bytes to escape instead of
// being decoded byte by byte, which is what a large answer spends its time on.
//
// Recursion: one level per level of nesting, as dump(); answers are built by the app's own bodies.
// Thread safety: a pure function.
#pragma once

#include <string>

#include "platform/json.h"

namespace quarn {

std::string answer_text(const Json& value);

// The deepest level of arrays and objects in `text` counted over its brackets outside strings (`[]`
// and `{}` alone are level 1, a scalar 0). For text that is JSON this is the nesting a parser
// reaches; for text that is not, at least the nesting a parser reaches before it stops.
std::size_t bracket_depth(std::string_view text);

}  // namespace quarn
