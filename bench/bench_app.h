// The application a benchmark runs its commands against: no window, no events, a data directory of
// the benchmark's choosing and a small runtime of its own.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/app.h"
#include "platform/runtime.h"

namespace quarn::bench {

class BenchApp : public platform::App {
 public:
  explicit BenchApp(std::filesystem::path dir = {}, unsigned task_threads = 1, unsigned blocking_threads = 1)
      : dir_(std::move(dir)), runtime_(task_threads, blocking_threads) {}
  std::expected<std::filesystem::path, std::string> app_data_dir() const override { return dir_; }
  std::expected<void, std::string> emit(std::string_view, const Json&) override { return {}; }
  std::expected<std::uint64_t, std::string> listen(std::string_view, std::string_view) override { return 0; }
  void unlisten(std::string_view, std::uint64_t) override {}
  platform::Window* window(std::string_view) override { return nullptr; }
  std::expected<void, std::string> open_url(std::string_view) override { return {}; }
  platform::StateRegistry& state() override { return state_; }
  platform::Runtime& runtime() override { return runtime_; }

 private:
  std::filesystem::path dir_;
  platform::StateRegistry state_;
  platform::Runtime runtime_;
};

}  // namespace quarn::bench
