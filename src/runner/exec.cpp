/*
 * Takes one run request from source text to verdict: find the toolchain, build, make a private
 * work folder, judge the cases there and report each as an event. The steps are ordered so that a
 * failed detection or build returns before a work folder exists.
 */
#include "runner/exec.h"

#include <filesystem>
#include <format>

#include "core/text/os_error.h"
#include "runner/random.h"
#include "runner/work_folders.h"

namespace quarn::exec {

namespace fs = std::filesystem;

namespace {

// Owns the run's folder and deletes it on every way out of run_cases. Copying is barred because a
// second owner would delete the folder early; deletion errors are ignored.
class WorkDir {
 public:
  explicit WorkDir(fs::path path) : path_(std::move(path)) {}
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

std::expected<run::ExecResult, std::string> run_cases(platform::App& app, const Request& request,
                                                      const Options& options) {
  if (request.cases.empty()) return std::unexpected(std::string("no test cases provided"));
  auto base = app.app_data_dir();
  if (!base) return std::unexpected(base.error());
  auto toolchain = detect::detect_for_language(request.language, options.detect);
  if (!toolchain) return std::unexpected(toolchain.error());
  auto executable = compile::prepare(*base, request.language, request.source, toolchain->command, options.prepare);
  if (!executable) return run::ExecResult{verdict::Verdict::compile_error, executable.error(), {}};

  std::error_code ec;
  const fs::path path = *base / "cache" / "run" / runner::random_hex();
  fs::create_directories(path, ec);
  if (ec) return std::unexpected(text::os_error_text(ec));
  // Must outlive run_all below, whose programs use the folder as their working directory.
  const WorkDir work(path);

  const std::string event = "exec-case:" + request.run_id;
  auto cases =
      run::run_all(*executable, work.path(), request.cases, request.limits, [&](const run::CaseResult& result) {
        // A page that cannot be told still gets every case in the answer.
        (void)app.emit(event, run::to_json(result));
      });
  // Computed before the cases are moved into the result.
  const auto overall = run::overall_verdict(cases);
  return run::ExecResult{overall, {}, std::move(cases)};
}

// Clears everything under cache/run, folders in use included, so call it only while no run is
// active. A missing folder means nothing to do.
void remove_leftover_work_folders(const fs::path& base) {
  std::error_code ec;
  for (fs::directory_iterator it(base / "cache" / "run", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace quarn::exec
