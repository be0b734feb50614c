// HTTP servers on 127.0.0.1 for the duration of a test, standing in for an outside service.
//
// LoopbackServer: a cpp-httplib server (plain, or TLS with httplib::SSLServer) at a port the system
// picks, serving on a thread of its own. A fake adds its routes through -> and then calls start().
// The destructor stops the server and joins its thread; a fake whose handlers use its own members
// declares its LoopbackServer last, so that serving ends before those members go away.
//
// RawServer: answers every request with bytes written by hand, for answers no library writes (a
// status line without a reason phrase, a body shorter than its length, a server that stops sending).
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace quarn::test_support {

template <class Server = httplib::Server>
class LoopbackServer {
 public:
  // The arguments go to the server (a TLS server's certificate and key files).
  template <class... Args>
  explicit LoopbackServer(Args&&... args) : server_(std::forward<Args>(args)...) {}
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  Server* operator->() { return &server_; }

  // Binds a free port and returns once the server accepts connections. False, with nothing served,
  // when the server is not usable (a TLS server whose certificate did not load) or no port was free.
  [[nodiscard]] bool start() {
    if (!server_.is_valid()) return false;
    const int port = server_.bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
    port_ = port;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
  }

  // Stops serving and waits for the server's thread; a second call does nothing.
  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>", "https://..." for a TLS server.
  std::string base() const {
    return std::string(std::is_same_v<Server, httplib::Server> ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(port_);
  }
  std::string url(std::string_view path) const { return base() + std::string(path); }

 private:
  Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Accepts connections on 127.0.0.1 and answers each request with `response` verbatim, then keeps
// the connection open for `hold` (a server that stops sending) before closing it.
class RawServer {
 public:
  explicit RawServer(std::string response, std::chrono::milliseconds hold = std::chrono::milliseconds(0))
      : response_(std::move(response)), hold_(hold) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0)
      throw std::runtime_error("raw server: bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    while (!stopping_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      ::send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
      const auto until = std::chrono::steady_clock::now() + hold_;
      while (!stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::close(client);
    }
  }
  std::string response_;
  std::chrono::milliseconds hold_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quarn::test_support
