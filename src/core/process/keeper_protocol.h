// What the application and a serving keeper say to each other over the control socket (the keeper's
// standard input, a Unix stream socket). Shared by keeper_session.cpp and keeper/main.cpp.
//
// Application to keeper: a RequestHeader, then `size` bytes. A start request carries the program's
// standard input, output and error as three descriptors (SCM_RIGHTS, with the header) and, as
// NUL-terminated strings, the working directory (empty: the keeper's), counts[0] exec candidates,
// counts[1] argv entries and counts[2] environment entries. A stop request (size 0) asks the keeper
// to kill the program that runs and all it left; one that comes after the program ended is ignored.
//
// Keeper to application: AnswerMessages. To a start, `started` with the program's pid once it has
// executed, or `failed` with the errno of the step that failed; after `started`, `ended` with the
// program's wait status once it and every process it left have gone, and with the program's resident
// high-water mark in KiB as the kernel accounted it when the keeper reaped it (wait4's ru_maxrss: the
// program's own, a short program's too, which ends before any sample could see it). End of input:
// the keeper is gone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn::process::keeper_protocol {

inline constexpr const char* kServeFlag = "--serve";
inline constexpr int kControlFd = 0;
// Far above any real argv and environment; a larger request is refused before it is sent.
inline constexpr std::size_t kMaxPayload = 64u << 20;

enum class Request : std::uint32_t { start = 1, stop = 2 };
enum class Answer : std::uint32_t { started = 1, failed = 2, ended = 3 };

struct RequestHeader {
  std::uint32_t kind;
  std::uint32_t size;
  std::uint32_t counts[3];
};

struct AnswerMessage {
  std::uint32_t kind;
  std::int32_t value;
  std::uint64_t max_rss_kib;  // `ended` only; 0 otherwise
};

}  // namespace quarn::process::keeper_protocol
