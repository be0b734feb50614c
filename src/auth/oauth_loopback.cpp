// The loopback listeners of one sign-in and the browser connections they accept.
//
// Everything runs on the calling thread inside one io_context that belongs to the call. Browsers open
// speculative connections that send nothing, ask for site icons, and other local programs may connect
// too, so no single connection decides the outcome unless its first line carries "code" or "error":
// every other one gets a 404 and the listeners keep accepting until the limit.
#include <poll.h>

#include <array>
#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "auth/oauth.h"
#include "auth/oauth_internal.h"

namespace quarn::oauth {

namespace {

using asio::ip::tcp;
using Millis = std::chrono::milliseconds;

// How long an answered connection is given to close from the browser's side before it is closed here.
constexpr Millis kLinger{2'000};

using Outcome = std::expected<std::string, std::string>;

class Connection;

}  // namespace

struct Loopback::Impl {
  // First member, so that it goes last: pending handlers still own connections when it is destroyed.
  asio::io_context io;
  tcp::acceptor primary{io};
  std::optional<tcp::acceptor> secondary;
  asio::steady_timer deadline{io};
  Millis connection_limit{};
  std::optional<Outcome> outcome;
  std::shared_ptr<Connection> redirect;  // the connection that brought the code

  void accept(tcp::acceptor& acceptor);
  void decide(Outcome result, std::shared_ptr<Connection> from = nullptr) {
    if (outcome) return;
    outcome = std::move(result);
    redirect = std::move(from);
    io.stop();
  }
};

namespace {

// One accepted browser connection. Its handlers own it (asio's usual shared ownership), so it lives
// as long as an operation on it is pending, and at most until the call's io_context goes away.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Loopback::Impl& owner, tcp::socket socket)
      : owner_(owner), socket_(std::move(socket)), timer_(socket_.get_executor()) {}

  void start(Millis limit) {
    timer_.expires_after(limit);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->judge();
    });
    read();
  }

  tcp::socket& socket() { return socket_; }

 private:
  void read() {
    socket_.async_read_some(
        asio::buffer(buffer_.data() + filled_, buffer_.size() - filled_),
        [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->on_read(ec, n); });
  }

  void on_read(const asio::error_code& ec, std::size_t n) {
    if (judged_) return;
    filled_ += n;
    const std::string_view received(buffer_.data(), filled_);
    const bool line_complete = received.find('\n') != std::string_view::npos || filled_ == buffer_.size();
    if (!ec && !line_complete) return read();
    if (ec && ec != asio::error::eof) return drop();
    judge();
  }

  // Decides on what has arrived: all of the first line, the first kRequestBytes bytes of it, or what
  // came before the peer closed or the time was up.
  void judge() {
    if (judged_) return;
    judged_ = true;
    asio::error_code ignored;
    timer_.cancel();
    socket_.cancel(ignored);
    const std::string line = first_line(std::string_view(buffer_.data(), filled_));
    if (auto code = extract_code(line)) return owner_.decide(std::move(*code), shared_from_this());
    if (query_value(line, "error")) return owner_.decide(std::unexpected(std::string(kNoCode)));
    asio::async_write(socket_, asio::buffer(kNotFoundResponse.data(), kNotFoundResponse.size()),
                      [self = shared_from_this()](const asio::error_code&, std::size_t) { self->linger(); });
  }

  // Closing with request bytes still unread would reset the connection under the answer, so the
  // sending side is shut first and the rest is read away until the peer closes or time is up.
  void linger() {
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    timer_.expires_after(kLinger);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->drop();
    });
    drain();
  }

  void drain() {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(buffer_), [self](const asio::error_code& ec, std::size_t) {
      if (ec) return self->drop();
      self->drain();
    });
  }

  void drop() {
    judged_ = true;
    asio::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
  }

  Loopback::Impl& owner_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  std::array<char, kRequestBytes> buffer_{};
  std::size_t filled_ = 0;
  bool judged_ = false;
};

// Reads and discards until the peer closes, fails or `limit` passes.
void drain_blocking(tcp::socket& socket, Millis limit) {
  asio::error_code ec;
  socket.non_blocking(true, ec);
  if (ec) return;
  const auto until = std::chrono::steady_clock::now() + limit;
  std::array<char, kRequestBytes> scratch{};
  while (true) {
    const auto left = std::chrono::duration_cast<Millis>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd pfd{socket.native_handle(), POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return;
    socket.read_some(asio::buffer(scratch), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;
    if (ec) return;
  }
}

}  // namespace

void Loopback::Impl::accept(tcp::acceptor& acceptor) {
  acceptor.async_accept([this, &acceptor](const asio::error_code& ec, tcp::socket socket) {
    if (outcome) return;
    if (ec) return decide(std::unexpected(ec.message()));
    std::make_shared<Connection>(*this, std::move(socket))->start(connection_limit);
    accept(acceptor);
  });
}

Loopback::Loopback(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Loopback::~Loopback() = default;

std::expected<std::unique_ptr<Loopback>, std::string> Loopback::open() {
  auto impl = std::make_unique<Impl>();
  asio::error_code ec;
  const tcp::endpoint v4(asio::ip::address_v4::loopback(), 0);
  impl->primary.open(v4.protocol(), ec);
  if (!ec) impl->primary.bind(v4, ec);
  if (!ec) impl->primary.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(ec.message());
  const tcp::endpoint bound = impl->primary.local_endpoint(ec);
  if (ec) return std::unexpected(ec.message());

  // The browser may resolve "localhost" to ::1 first; without an IPv6 loopback it falls back to
  // 127.0.0.1 on its own, so a failure here only costs that first attempt.
  const tcp::endpoint v6(asio::ip::address_v6::loopback(), bound.port());
  tcp::acceptor secondary(impl->io);
  secondary.open(v6.protocol(), ec);
  if (!ec) secondary.set_option(asio::ip::v6_only(true), ec);
  if (!ec) secondary.bind(v6, ec);
  if (!ec) secondary.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) impl->secondary.emplace(std::move(secondary));

  return std::unique_ptr<Loopback>(new Loopback(std::move(impl)));
}

std::uint16_t Loopback::port() const {
  asio::error_code ec;
  return impl_->primary.local_endpoint(ec).port();
}

bool Loopback::has_ipv6() const { return impl_->secondary.has_value(); }

std::expected<std::string, std::string> Loopback::wait_for_code(Millis limit, Millis connection_limit) {
  Impl& impl = *impl_;
  impl.connection_limit = connection_limit;
  impl.deadline.expires_after(limit);
  impl.deadline.async_wait([&impl](const asio::error_code& ec) {
    if (!ec) impl.decide(std::unexpected(std::string(kTimedOut)));
  });
  impl.accept(impl.primary);
  if (impl.secondary) impl.accept(*impl.secondary);
  impl.io.run();

  asio::error_code ignored;
  if (impl.secondary) impl.secondary->close(ignored);
  impl.primary.cancel(ignored);
  if (!impl.outcome) return std::unexpected(std::string(kTimedOut));
  return std::move(*impl.outcome);
}

void Loopback::answer(std::string_view response) {
  if (!impl_->redirect) return;
  tcp::socket& socket = impl_->redirect->socket();
  asio::error_code ignored;
  asio::write(socket, asio::buffer(response.data(), response.size()), ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  drain_blocking(socket, kLinger);
}

}  // namespace quarn::oauth
