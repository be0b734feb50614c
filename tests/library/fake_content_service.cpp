/*
 * Starts the Python content service as a child process, learns its port from its first output
 * line, and steers it over HTTP through paths under /_control. Set-up and control errors are
 * reported as gtest failures instead of being thrown; a failed start leaves the port at 0, which
 * running() reveals. The other methods go through control(), which needs the port to be known.
 */
#include "fake_content_service.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <format>

#include "core/net/http_client.h"

namespace quarn::library::testing {

namespace {

// Lets file bytes travel inside JSON, which can only carry valid Unicode text. A 14-byte file
// makes four full groups and two bytes over, so 20 characters with one '=' at the end.
std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size() because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter: where char is signed, a byte such as FF would turn negative and spoil the
    // index into the alphabet.
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], kAlphabet[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    // One byte left over gives two characters and two '='. "A" is 65: its upper six bits are 16
    // and the lower two, shifted up, are 16 again, so the result is "QQ==".
    const auto n = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
  }
  return out;
}

// Reads the service's first output line ("PORT <n>"), waiting at most 30 s.
std::string first_line(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits one second at most, so the deadline is checked again even when nothing arrives.
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // End of output means the service has quit, so there is no point in waiting out the deadline.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line;
}

}  // namespace

std::string manifest_body(const std::string& build_id, const ManifestFiles& sections) {
  // The explicit empty object makes a manifest without sections read "sections":{} and not null.
  nlohmann::json body{{"buildId", build_id}, {"sections", nlohmann::json::object()}};
  for (const auto& [name, files] : sections) body["sections"][name] = {{"files", files}};
  return body.dump();
}

FakeContentService::FakeContentService(int port) {
  const auto script = std::filesystem::path(QUARN_SERVICES_DIR) / "content.py";
  process::Command command;
  command.program = "python3";
  command.args = {script.string(), "--port", std::to_string(port)};
  // Kept open for the life of this object, because the service ends when its input closes.
  command.stdin_mode = process::Stdio::pipe;
  command.stdout_mode = process::Stdio::pipe;
  command.stderr_mode = process::Stdio::inherit;
  auto child = process::spawn(command);
  if (!child) {
    ADD_FAILURE() << "cannot start the fake content service: " << child.error().message();
    return;
  }
  child_ = std::move(*child);
  input_ = child_.take_stdin();
  const int out = child_.take_stdout();
  const std::string line = first_line(out);
  ::close(out);
  if (!line.starts_with("PORT ")) {
    ADD_FAILURE() << "the fake content service did not report its port: " << line;
    return;
  }
  // Skips the five characters of "PORT "; stoi stops at the line feed, so "PORT 40123\n" gives
  // 40123.
  port_ = std::stoi(line.substr(5));
}

FakeContentService::~FakeContentService() {
  if (input_ >= 0) ::close(input_);
  if (!child_.reaped()) child_.kill_group_and_reap();
}

std::string FakeContentService::base() const { return std::format("http://127.0.0.1:{}", port_); }

std::string FakeContentService::control(const std::string& method, const std::string& path, const std::string& body) {
  auto client = sync::http_client();
  if (!client) {
    ADD_FAILURE() << client.error();
    return {};
  }
  const std::string url = base() + path;
  auto response = method == "POST" ? client->post(url, body, {{"content-type", "application/json"}}) : client->get(url);
  if (!response) {
    ADD_FAILURE() << path << ": " << response.error();
    return {};
  }
  // For wait_held another status is an ordinary answer, read as false by the caller, and so is not
  // reported here.
  if (response->status != 200 && path.find("wait_held") == std::string::npos)
    ADD_FAILURE() << path << ": status " << response->status;
  return response->status == 200 ? response->body : std::string();
}

void FakeContentService::set(const ServiceState& state) {
  nlohmann::json files = nlohmann::json::object();
  for (const auto& [path, bytes] : state.files) files[path] = base64(bytes);
  // latest and manifest are sent as plain strings, so a test can have the service answer text that
  // is not JSON.
  nlohmann::json body{{"latest", state.latest},
                      {"manifest", state.manifest},
                      {"files", files},
                      {"status", state.status},
                      {"hold", state.hold}};
  control("POST", "/_control/state", body.dump());
}

nlohmann::json FakeContentService::requests() {
  const std::string body = control("GET", "/_control/requests");
  // Parsing without exceptions: an empty body after a failed request yields a discarded value
  // instead of a throw.
  return nlohmann::json::parse(body, nullptr, false);
}

void FakeContentService::clear_requests() { control("POST", "/_control/clear"); }

bool FakeContentService::wait_held(std::chrono::seconds limit) {
  return control("GET", std::format("/_control/wait_held?timeout={}", limit.count())) == "held";
}

void FakeContentService::release() { control("POST", "/_control/release"); }

}  // namespace quarn::library::testing
