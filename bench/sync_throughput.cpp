// Content synchronisation of a 10,000-file build through the fake content service of the tests, in
// files per second, against a baseline measured in the same run: the same number of plain file
// requests through the same HTTP client and service, with no store behind them. The ratio is the
// sync's time over the baseline's; what it adds is the store's work per file.
//
//   bench_sync_throughput [--files N]
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/net/http_client.h"
#include "core/process/process.h"
#include "core/store/db.h"
#include "core/text/base64.h"
#include "library/content_service.h"
#include "library/content_sync.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSections = 10;

std::string path_of(int i) { return std::format("content/section-{}/question-{:05}.md", i % kSections, i); }

// A question document of about 400 bytes, as a small sample question is.
std::string document_of(int i) {
  return std::format(
      "---\ntitle: Sample question {0}\ndifficulty: Easy\ntopic: Sample\n---\n"
      "Read two numbers and print their sum. This is generated text for a throughput measurement; its "
      "length is about that of a short statement.\n\n<!-- TESTS -->\n```json\n"
      "{{\"cases\": [{{\"stdin\": \"{0} 1\\n\", \"expected\": \"{1}\\n\"}}]}}\n```\n",
      i, i + 1);
}

// The service takes file bodies in the standard alphabet with padding.
std::string base64(const std::string& bytes) {
  std::string text = quarn::text::base64url_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  for (char& ch : text) ch = ch == '-' ? '+' : ch == '_' ? '/' : ch;
  text.append((4 - text.size() % 4) % 4, '=');
  return text;
}

// Reads the service's first output line ("PORT <n>"), waiting at most 30 s.
std::string first_line(int fd) {
  std::string line;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "[bench] %s\n", what.c_str());
  return 1;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  quarn::process::ignore_sigpipe();
  int files = 10'000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "--files") files = std::atoi(argv[i + 1]);
  if (files <= 0) return fail("--files needs a positive count");

  quarn::process::Command command;
  command.program = "python3";
  command.args = {(fs::path(QUARN_SOURCE_DIR) / "services/content.py").string()};
  command.stdin_mode = quarn::process::Stdio::pipe;
  command.stdout_mode = quarn::process::Stdio::pipe;
  command.stderr_mode = quarn::process::Stdio::inherit;
  auto child = quarn::process::spawn(command);
  if (!child) return fail("cannot start the fake content service: " + child.error().message());
  const int input = child->take_stdin();
  const int out = child->take_stdout();
  const std::string line = first_line(out);
  ::close(out);
  if (!line.starts_with("PORT ")) return fail("the fake content service did not report its port: " + line);
  const std::string base = "http://127.0.0.1:" + std::to_string(std::stoi(line.substr(5)));

  nlohmann::json sections = nlohmann::json::object();
  nlohmann::json bodies = nlohmann::json::object();
  for (int i = 0; i < files; ++i) {
    const std::string path = path_of(i);
    sections[std::format("section-{}", i % kSections)]["files"][path] = std::format("hash-{}", i);
    bodies[path] = base64(document_of(i));
  }
  const nlohmann::json state{{"latest", nlohmann::json{{"buildId", "bench-1"}}.dump()},
                             {"manifest", nlohmann::json{{"buildId", "bench-1"}, {"sections", sections}}.dump()},
                             {"files", bodies}};
  auto client = quarn::sync::http_client();
  if (!client) return fail(client.error());
  auto posted = client->post(base + "/_control/state", state.dump(), {{"content-type", "application/json"}});
  if (!posted || posted->status != 200) return fail("cannot set the service's state");

  // Baseline: every file once through one client, as a sync asks for it.
  const auto baseline_start = Clock::now();
  for (int i = 0; i < files; ++i) {
    auto got = client->get(quarn::library::file_url(base, "bench-1", path_of(i)));
    if (!got || got->status != 200) return fail("baseline request failed for " + path_of(i));
  }
  const double baseline = seconds_since(baseline_start);

  const fs::path dir = fs::temp_directory_path() / std::format("quarn-bench-sync-{}", ::getpid());
  fs::create_directories(dir);
  int status = 0;
  {
    auto conn = quarn::db::try_open(dir / "quarn.db");
    if (!conn) return fail("cannot open the store: " + conn.error().message);
    quarn::Db db(std::move(*conn));
    const auto sync_start = Clock::now();
    auto stats = quarn::library::sync_content_with(db, "bench-token", base);
    const double synced = seconds_since(sync_start);
    if (!stats) {
      status = fail("sync failed: " + stats.error());
    } else if (stats->downloaded != static_cast<std::uint32_t>(files)) {
      status = fail(std::format("sync downloaded {} of {} files", stats->downloaded, files));
    } else {
      // Every figure line carries its unit, so that scripts/bench picks each one into its table.
      std::printf("%-34s %8.2f s %8.0f files/s\n", "plain file requests (baseline)", baseline, files / baseline);
      std::printf("%-34s %8.2f s %8.0f files/s\n", std::format("sync_content, {} files", files).c_str(), synced,
                  files / synced);
      std::printf("%-34s %10.2f\n", "ratio (sync / baseline)", synced / baseline);
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  ::close(input);  // the service exits at the end of its input
  child->kill_group_and_reap();
  return status;
}
