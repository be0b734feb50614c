// The command protocol between the pages and the core: calls, their arguments, results and the rows
// of the command table.
//
// A command body is a plain function of its decoded arguments and injected state that returns a JSON
// value or an error text; it never touches GTK. Arguments are decoded through Args, whose accessors
// throw ArgError with the exact user-facing text; the dispatcher turns that into the call's error
// before the body runs.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"

namespace quarn {

using Result = std::expected<Json, std::string>;

// The arguments of one call as the page sent them: one JSON object, or a raw-bytes payload.
struct Payload {
  bool raw_bytes = false;
  Json object = Json::object();
  std::vector<std::uint8_t> bytes;

  // The command's byte-array argument (Command::bytes_key) as the router decoded it from the body,
  // never built as a document: its key is then absent from `object`. `count` is the number of
  // elements sent, of which at most the command's bytes_limit are kept; `error` the decoding
  // failure of the first element that is not an integer 0 to 255 (nothing is kept after it).
  struct ByteArgument {
    std::string key;
    std::vector<std::uint8_t> data;
    std::size_t count = 0;
    std::string error;
  };
  std::optional<ByteArgument> byte_argument = std::nullopt;
};

class ArgError : public std::exception {
 public:
  explicit ArgError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Decoding of the sent arguments of one call. Optional accessors treat a missing key and JSON null
// alike. Every failure throws ArgError:
//   invalid args `<key>` for command `<command>`: <reason>
//
// Lifetime: an Args refers to its Payload without owning it and must not outlive it; value() and
// opt_value() answer references into that payload, valid as long as the payload is (a body that keeps
// a value beyond its run moves or copies it out first).
class Args {
 public:
  Args(std::string command, const Payload& payload) : command_(std::move(command)), payload_(payload) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  double number(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  std::optional<std::uint32_t> opt_u32(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  std::int64_t i64(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_boolean(std::string_view key) const;
  // A byte array: a JSON array of integers 0 to 255, or the buffer the router decoded for the
  // command's bytes_key. byte_count() is the number of elements sent (0 for a value that is not an
  // array, which bytes() then refuses), so a size bound can be checked before a buffer is filled;
  // bytes() of a decoded argument longer than the command's bytes_limit is refused.
  std::vector<std::uint8_t> bytes(std::string_view key) const;
  std::size_t byte_count(std::string_view key) const;

  // The raw value of a required key, for record-typed arguments that a subsystem decodes itself
  // (report its mismatches through fail()).
  const Json& value(std::string_view key) const;
  // The raw value of an optional key, or nullptr when it is missing or null.
  const Json* opt_value(std::string_view key) const { return find(key, false); }
  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

  const std::string& command() const { return command_; }

 private:
  const Json* find(std::string_view key, bool required) const;
  const Payload::ByteArgument* decoded_bytes(std::string_view key) const;
  std::string command_;
  const Payload& payload_;
};

// Describes a JSON value the way decoding errors name it: string "x", integer `3`, floating point
// `1.5`, boolean `true`, null, map, sequence.
std::string describe_json(const Json& value);

// Who made a call, as the platform identified it (never from the call's body).
struct Caller {
  std::string window_label;   // window that holds the calling web view
  std::string webview_label;  // the calling web view
  std::string origin;         // Origin of the calling frame, e.g. "quarn://localhost"
  bool main_view = false;     // the calling web view is its window's own web view
};

// One run of a body: lives on the stack of the thread that runs it, for that run only. The App and the
// Caller it refers to outlive it.
struct Invocation {
  platform::App& app;
  const Caller& caller;
  Args args;

  template <class T>
  T& state() const {
    return app.state().get<T>();
  }
  // The window of the calling web view (for print_page: only when the view is the window's own).
  platform::Window* window() const { return app.window(caller.window_label); }
};

enum class Mode {
  sync,      // on the main thread, before the dispatcher returns
  task,      // a task of the runtime's task pool
  blocking,  // a task of the runtime's blocking pool (bodies that wait long)
  deferred,  // started as a task; answers later through its Responder (a timer, a callback)
};

// The answer of one deferred call. Copies share one answer: the first call of answer() wins and
// later ones are dropped, from any thread. A call nobody answered before the last copy goes away
// answers "the command ended without an answer", so a page never waits forever.
class Responder {
 public:
  explicit Responder(std::function<void(Result)> reply);
  void answer(Result result) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Command {
  std::string name;
  Mode mode;
  std::function<Result(Invocation&)> run;
  // The argument, if any, that carries a large byte array as a JSON array of numbers (an image is
  // four times its size as text, a document of it forty times): the router decodes that value
  // straight into Payload::byte_argument, keeping at most bytes_limit elements, and builds a document
  // of the other arguments only.
  std::string bytes_key = {};
  std::size_t bytes_limit = 0;
  // Mode::deferred only: starts the work and returns; the work answers through the Responder, which
  // it copies (the Invocation lives only until start returns). A throw before an answer answers it.
  std::function<void(Invocation&, Responder)> start = {};
};

}  // namespace quarn
