// What the fuzz targets share: the one way a target reports a broken property, and a shell without
// windows for the calls that take one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/app.h"

namespace quarn::fuzz {

// A broken property is a finding: one "[fuzz]" line naming it, then an abort libFuzzer keeps the
// input for.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "[fuzz] property broken: %s\n", what);
  std::abort();
}

// A shell without windows or events: the calls the targets drive need no display. Without a data
// directory, asking for one answers an error.
class HeadlessApp : public platform::App {
 public:
  HeadlessApp() = default;
  explicit HeadlessApp(std::filesystem::path data) : data_(std::move(data)) {}

  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    if (!data_) return std::unexpected(std::string("no data directory"));
    return *data_;
  }
  std::expected<void, std::string> emit(std::string_view, const Json&) override { return {}; }
  std::expected<std::uint64_t, std::string> listen(std::string_view, std::string_view) override { return 1; }
  void unlisten(std::string_view, std::uint64_t) override {}
  platform::Window* window(std::string_view) override { return nullptr; }
  std::expected<void, std::string> open_url(std::string_view) override { return {}; }
  platform::StateRegistry& state() override { return state_; }
  platform::Runtime& runtime() override { return runtime_; }

 private:
  std::optional<std::filesystem::path> data_;
  platform::StateRegistry state_;
  platform::Runtime runtime_{1, 1};
};

}  // namespace quarn::fuzz
