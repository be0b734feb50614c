// Reading JSON text from outside (command bodies, feeds, records) with the library's parser, so that
// the whole text is read.
//
// The library's lexer takes a NUL byte for the end of its input (it was written with C strings in
// mind), so `{"name":"x"}` NUL `junk` would read as the object alone and the junk would pass unseen.
// JSON text has no raw NUL anywhere: inside a string it is a control character that must be escaped,
// and outside one no token holds it. These readers hand the parser the text through an input that
// never ends early: a NUL inside a string still meets the parser's own "control character" error, and
// one anywhere else is a byte that no token begins with, so after a complete value it fails the parse
// with the error any other trailing content gets ("... expected end of input").
//
// Thread safety: pure functions.
#pragma once

#include <string_view>

#include "platform/json.h"

namespace quarn::text {

// The text one byte at a time, as the parser's input.
class JsonInput {
 public:
  using char_type = char;
  using int_type = std::char_traits<char>::int_type;

  explicit JsonInput(std::string_view text) : text_(text) {}

  int_type get_character() {
    if (at_ == text_.size()) return std::char_traits<char>::eof();
    const char c = text_[at_++];
    if (escaped_) {
      escaped_ = false;
    } else if (c == '"') {
      in_string_ = !in_string_;
    } else if (c == '\\' && in_string_) {
      escaped_ = true;
    } else if (c == '\0' && !in_string_) {
      return kNotACharacter;
    }
    return std::char_traits<char>::to_int_type(c);
  }

 private:
  // No character: the lexer's switch has no case for it, and it is neither end of input nor white space.
  static constexpr int_type kNotACharacter = 0x100;
  std::string_view text_;
  std::size_t at_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
};

// As Json::parse(text, callback, false): the document, or a discarded value when the text is not one
// JSON value with nothing but white space after it.
inline Json parse_json(std::string_view text, const Json::parser_callback_t& callback = nullptr) {
  Json result;
  nlohmann::detail::parser<Json, JsonInput>(JsonInput(text), callback, false).parse(true, result);
  return result;
}

// As Json::parse(text): the document, or the library's parse_error thrown with its own account of
// what is wrong where.
inline Json parse_json_or_throw(std::string_view text) {
  Json result;
  nlohmann::detail::parser<Json, JsonInput>(JsonInput(text), nullptr, true).parse(true, result);
  return result;
}

// As Json::sax_parse(text, sax) in strict mode: the events of the text's one value to `sax`; false
// after the sax's parse_error (or any of its events) stopped the parse.
template <class Sax>
bool sax_parse_json(std::string_view text, Sax* sax) {
  return nlohmann::detail::parser<Json, JsonInput>(JsonInput(text), nullptr, true).sax_parse(sax, true);
}

}  // namespace quarn::text
