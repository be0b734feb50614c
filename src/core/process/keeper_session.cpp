/*
 * Runs a series of programs, one at a time, through a helper process reached over a Unix stream
 * socket. KeeperSession::spawn builds the descriptors and a flat payload, sends them, and turns a
 * `started` answer into a SessionChild that borrows the session's socket. The child later reads
 * its single `ended` answer from that socket, so it must be finished before the next spawn, or the
 * two exchanges would mix. Any failed read or send drops the keeper, which leaves the session
 * without one until the next spawn starts another.
 */
#include "core/process/keeper_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/process/keeper_protocol.h"
#include "core/process/spawn_parts.h"

namespace quarn::process {

namespace {

namespace protocol = keeper_protocol;

using detail::close_fd;
using detail::errno_code;

// The descriptors of one start: what the program gets (sent to the keeper) and what this process
// keeps (the parent's pipe ends).
struct StartFds {
  int child[3] = {-1, -1, -1};
  int parent[3] = {-1, -1, -1};
  // Marks which child ends were opened here and so must be closed here; parent ends are closed
  // unless spawn has moved them into the SessionChild.
  bool owned[3] = {false, false, false};  // an inherited descriptor is this process's own 0, 1 or 2
  StartFds() = default;
  StartFds(const StartFds&) = delete;
  StartFds& operator=(const StartFds&) = delete;
  ~StartFds() {
    for (int i = 0; i < 3; ++i) {
      if (owned[i]) close_fd(child[i]);
      close_fd(parent[i]);
    }
  }
  void drop_child_ends() {
    for (int i = 0; i < 3; ++i)
      if (owned[i]) close_fd(child[i]);
  }
};

// Fills slot `which` (0, 1 or 2) of fds. What it opened before a later failure is closed by the
// StartFds destructor, so callers can simply return the error.
std::error_code connect(const Stdio mode, const int which, StartFds& fds) {
  const bool child_reads = which == 0;
  switch (mode) {
    case Stdio::inherit:
      fds.child[which] = which;
      return {};
    case Stdio::null: {
      const int fd = ::open("/dev/null", (child_reads ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      if (fd < 0) return errno_code(errno);
      fds.child[which] = fd;
      fds.owned[which] = true;
      return {};
    }
    case Stdio::pipe: {
      int p[2];
      // Close-on-exec matters on both ends: a copy of a write end inherited by an unrelated child
      // would keep the reader from seeing end of input.
      if (::pipe2(p, O_CLOEXEC) != 0) return errno_code(errno);
      fds.child[which] = child_reads ? p[0] : p[1];
      fds.parent[which] = child_reads ? p[1] : p[0];
      fds.owned[which] = true;
      return {};
    }
  }
  return {};
}

void append(std::string& payload, const std::string& text) {
  payload += text;
  payload += '\0';
}

// Loops because a stream socket may take only part of the data. MSG_NOSIGNAL makes a closed peer
// show up as EPIPE instead of a SIGPIPE that could end the application.
std::error_code send_all(const int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_code(errno);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code send_request(const int fd, const protocol::RequestHeader& header, const int* fds,
                             const std::size_t fd_count) {
  // Sized for three descriptors, so fd_count must not exceed 3.
  alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
  iovec io{const_cast<protocol::RequestHeader*>(&header), sizeof header};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  if (fd_count > 0) {
    msg.msg_control = control;
    // The buffer length counts the trailing padding, while cmsg_len below does not: with a 16-byte
    // cmsghdr and 8-byte alignment, three descriptors give 32 here and 28 there.
    msg.msg_controllen = CMSG_SPACE(fd_count * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(fd_count * sizeof(int));
    std::memcpy(CMSG_DATA(c), fds, fd_count * sizeof(int));
  }
  ssize_t n = 0;
  do {
    n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno_code(errno);
  // The descriptors went with the first byte; the rest of a short send follows as plain bytes.
  const auto* bytes = reinterpret_cast<const char*>(&header);
  // The header is 20 bytes; if sendmsg took 8, the remaining 12 go out here without the
  // descriptors being sent twice.
  return send_all(fd, bytes + n, sizeof header - static_cast<std::size_t>(n));
}

// Reads one answer. Blocking, or answers nullopt at once when none is there yet; an error when the
// keeper is gone. The keeper writes each answer whole, so a partial one only waits for its rest.
std::expected<std::optional<protocol::AnswerMessage>, std::error_code> read_answer(const int fd, const bool block) {
  protocol::AnswerMessage message{};
  auto* bytes = reinterpret_cast<char*>(&message);
  std::size_t got = 0;
  while (got < sizeof message) {
    // Once some bytes have arrived the call blocks even for a polling caller: returning early
    // would lose them with the local buffer and leave the stream in the middle of a message.
    const ssize_t n = ::recv(fd, bytes + got, sizeof message - got, block || got > 0 ? 0 : MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && got == 0) return std::nullopt;
    if (n < 0) return std::unexpected(errno_code(errno));
    if (n == 0) return std::unexpected(std::make_error_code(std::errc::broken_pipe));
    got += static_cast<std::size_t>(n);
  }
  return message;
}

}  // namespace

// --- SessionChild ---

SessionChild::SessionChild(SessionChild&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)),
      program_(std::exchange(other.program_, -1)),
      stdin_(std::exchange(other.stdin_, -1)),
      stdout_(std::exchange(other.stdout_, -1)),
      stderr_(std::exchange(other.stderr_, -1)),
      done_(std::exchange(other.done_, true)),
      error_(std::exchange(other.error_, std::nullopt)),
      status_(other.status_),
      max_rss_kib_(std::exchange(other.max_rss_kib_, std::nullopt)) {}

// The program held so far is stopped first, while session_ still points to its session. The source
// is left with done_ set, so its destructor sends no stop.
SessionChild& SessionChild::operator=(SessionChild&& other) noexcept {
  if (this == &other) return *this;
  kill_and_wait();
  close_fd(stdin_);
  close_fd(stdout_);
  close_fd(stderr_);
  session_ = std::exchange(other.session_, nullptr);
  program_ = std::exchange(other.program_, -1);
  stdin_ = std::exchange(other.stdin_, -1);
  stdout_ = std::exchange(other.stdout_, -1);
  stderr_ = std::exchange(other.stderr_, -1);
  done_ = std::exchange(other.done_, true);
  error_ = std::exchange(other.error_, std::nullopt);
  status_ = other.status_;
  max_rss_kib_ = std::exchange(other.max_rss_kib_, std::nullopt);
  return *this;
}

SessionChild::~SessionChild() {
  kill_and_wait();
  close_fd(stdin_);
  close_fd(stdout_);
  close_fd(stderr_);
}

int SessionChild::take_stdin() { return std::exchange(stdin_, -1); }
int SessionChild::take_stdout() { return std::exchange(stdout_, -1); }
int SessionChild::take_stderr() { return std::exchange(stderr_, -1); }

// The descriptor stays the session's: poll it, but do not close it.
int SessionChild::end_fd() const { return session_ != nullptr ? session_->control_ : -1; }

std::expected<std::optional<ExitStatus>, std::error_code> SessionChild::read_end(const bool block) {
  // The outcome is remembered, and a finished child must not read again: the next answer on the
  // socket may belong to the session's next program.
  if (done_) {
    if (error_) return std::unexpected(*error_);
    return status_;
  }
  while (true) {
    auto answer = session_->control_ >= 0 ? read_answer(session_->control_, block)
                                          : std::unexpected(std::make_error_code(std::errc::broken_pipe));
    if (!answer) {
      done_ = true;
      error_ = answer.error();
      session_->drop_keeper();
      return std::unexpected(*error_);
    }
    if (!answer->has_value()) return std::nullopt;
    // Only an end belongs to a running program; anything else is skipped.
    if ((*answer)->kind != static_cast<std::uint32_t>(protocol::Answer::ended)) continue;
    done_ = true;
    status_ = ExitStatus{(*answer)->value};
    // A zero means no figure was given, so max_rss_kib() stays nullopt.
    if ((*answer)->max_rss_kib > 0) max_rss_kib_ = (*answer)->max_rss_kib;
    return status_;
  }
}

std::expected<std::optional<ExitStatus>, std::error_code> SessionChild::try_wait() { return read_end(false); }

std::expected<ExitStatus, std::error_code> SessionChild::wait() {
  auto status = read_end(true);
  if (!status) return std::unexpected(status.error());
  // A blocking read never yields nullopt, because the control socket is not set non-blocking, so
  // the inner optional holds a value here.
  return **status;
}

// Reading up to `ended` also clears the socket. Left unread, that answer would be taken by the
// next spawn as the reply to its start request. If the program ended before the stop arrived, the
// same read picks up the answer already sent.
void SessionChild::kill_and_wait() {
  if (done_ || session_ == nullptr) return;
  const protocol::RequestHeader stop{static_cast<std::uint32_t>(protocol::Request::stop), 0, {0, 0, 0}};
  // A keeper that cannot be told is gone; the read below finds that out.
  (void)send_request(session_->control_, stop, nullptr, 0);
  (void)read_end(true);
}

// --- KeeperSession ---

KeeperSession::~KeeperSession() {
  // End of input makes an idle keeper sweep and end; the keeper's Child then reaps it.
  close_fd(control_);
  // Waiting here lets the keeper end by itself; otherwise the destructor of keeper_ would send it
  // SIGTERM.
  if (keeper_.pid() > 0) (void)keeper_.wait();
}

std::error_code KeeperSession::start_keeper() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return errno_code(errno);
  // This process's copy of pair[1] is closed right after, whether or not the start succeeded, so
  // that the keeper's end is seen as end of input on pair[0].
  auto keeper = detail::spawn_serving_keeper(pair[1]);
  ::close(pair[1]);
  if (!keeper) {
    ::close(pair[0]);
    return keeper.error();
  }
  keeper_ = std::move(*keeper);
  control_ = pair[0];
  return {};
}

// Leaves control_ negative, which is what makes the next spawn start a keeper.
void KeeperSession::drop_keeper() {
  close_fd(control_);
  keeper_.kill_group_and_reap();
  keeper_ = Child();
}

std::expected<SessionChild, std::error_code> KeeperSession::spawn(const Command& command) {
  if (command.program.empty()) return std::unexpected(errno_code(ENOENT));
  StartFds fds;
  if (auto e = connect(command.stdin_mode, 0, fds)) return std::unexpected(e);
  if (auto e = connect(command.stdout_mode, 1, fds)) return std::unexpected(e);
  if (auto e = connect(command.stderr_mode, 2, fds)) return std::unexpected(e);

  const auto path = detail::effective_path(!command.inherited_path);
  const std::vector<std::string> candidates = detail::exec_candidates(command.program, path);
  // With inherited_path no PATH is passed on, so the environment keeps its own entry instead of
  // having it overwritten.
  const std::vector<std::string> env = detail::child_environment(command, command.inherited_path ? std::nullopt : path);
  std::string payload;
  append(payload, command.cwd ? command.cwd->string() : std::string());
  for (const auto& c : candidates) append(payload, c);
  // argv[0] is the program as the caller wrote it, not the candidate path that gets executed.
  append(payload, command.program);
  for (const auto& a : command.args) append(payload, a);
  for (const auto& e : env) append(payload, e);
  // A string with a NUL in it would shift every string after it; exec could not take it either.
  const std::size_t strings = 1 + candidates.size() + 1 + command.args.size() + env.size();
  // For example, two candidates, one argument and five environment entries need 1 + 2 + 1 + 1 + 5
  // = 10 terminators; a NUL inside the argument makes 11, and the request is refused.
  if (static_cast<std::size_t>(std::count(payload.begin(), payload.end(), '\0')) != strings)
    return std::unexpected(errno_code(EINVAL));
  if (payload.size() > protocol::kMaxPayload) return std::unexpected(errno_code(E2BIG));

  // The casts cannot truncate: the payload is at most 64 MiB, and each string takes at least one
  // byte of it, so the counts are bounded too.
  protocol::RequestHeader header{
      static_cast<std::uint32_t>(protocol::Request::start),
      static_cast<std::uint32_t>(payload.size()),
      {static_cast<std::uint32_t>(candidates.size()), static_cast<std::uint32_t>(1 + command.args.size()),
       static_cast<std::uint32_t>(env.size())}};

  // A keeper that went away since the last program is replaced once.
  for (int attempt = 0;; ++attempt) {
    if (control_ < 0) {
      if (auto e = start_keeper()) return std::unexpected(e);
    }
    std::error_code sent = send_request(control_, header, fds.child, 3);
    if (!sent) sent = send_all(control_, payload.data(), payload.size());
    // A failed send takes the same path as a failed read: drop the keeper, then retry once.
    std::expected<std::optional<protocol::AnswerMessage>, std::error_code> answer =
        sent ? std::expected<std::optional<protocol::AnswerMessage>, std::error_code>(std::unexpected(sent))
             : read_answer(control_, true);
    if (!answer) {
      drop_keeper();
      if (attempt == 0) continue;
      return std::unexpected(answer.error());
    }
    const protocol::AnswerMessage& message = **answer;
    // A `failed` answer concerns only this program, so the keeper stays for the next spawn. An
    // errno of 0 becomes EIO, since an error_code of 0 would read as success.
    if (message.kind == static_cast<std::uint32_t>(protocol::Answer::failed))
      return std::unexpected(errno_code(message.value != 0 ? message.value : EIO));
    if (message.kind != static_cast<std::uint32_t>(protocol::Answer::started)) {
      drop_keeper();
      return std::unexpected(errno_code(EPROTO));
    }
    // Kept open until now because a second attempt sends the same descriptors again. They must go
    // now, or this process would hold the program's end of each pipe and its output would never
    // reach end of input.
    fds.drop_child_ends();
    SessionChild child;
    child.session_ = this;
    child.program_ = message.value;
    child.done_ = false;
    child.stdin_ = std::exchange(fds.parent[0], -1);
    child.stdout_ = std::exchange(fds.parent[1], -1);
    child.stderr_ = std::exchange(fds.parent[2], -1);
    return child;
  }
}

}  // namespace quarn::process
