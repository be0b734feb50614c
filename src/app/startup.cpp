#include "app/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/gpu_device.h"
#include "app/manifest.h"
#include "app/path_import.h"
#include "core/ipc/builtin_commands.h"
#include "core/ipc/router.h"
#include "core/process/process.h"
#include "core/store/db.h"
#include "platform/painting.h"
#include "quarn/build_settings.h"
#include "runner/sql_sessions.h"
#include "runner/work_folders.h"

namespace quarn {

namespace {

struct ManifestJob {
  std::optional<platform::ShellConfig> config;
};

void* build_manifest(void* arg) {
  auto* job = static_cast<ManifestJob*>(arg);
  try {
    job->config = manifest::build();
  } catch (...) {
    job->config.reset();
  }
  return nullptr;
}

// The manifest is built on a thread with an 8 MiB stack; the main thread waits for it.
std::optional<platform::ShellConfig> manifest_on_own_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, manifest::kManifestStack);
  pthread_t thread;
  ManifestJob job;
  if (pthread_create(&thread, &attr, build_manifest, &job) != 0) {
    pthread_attr_destroy(&attr);
    std::fprintf(stderr, "[shell] unable to create thread with 8MiB stack\n");
    std::exit(101);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return std::move(job.config);
}

}  // namespace

std::expected<void, std::string> setup(platform::App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::unexpected("app data dir: " + dir.error());
  exec::remove_leftover_work_folders(*dir);
  auto connection = db::open(*dir);
  if (!connection && connection.error().message.starts_with(db::kCreateDirFailed)) {
    // Reported in its own words, as the only line: the shell would tag a returned error.
    std::fprintf(stderr, "%s\n", connection.error().message.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
  }
  if (!connection) return std::unexpected("open db: " + connection.error().message);
  register_state(app.state(), std::move(*connection));
  return {};
}

int run(int argc, char** argv) {
  // Looked at before any thread starts: without a graphics device the web processes paint on the
  // CPU, the one change this process makes to its own environment (see painting.h).
  const bool gpu = gpu::has_gpu_device("/dev", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
  if (!gpu) platform::paint_pages_on_cpu();
  sqlpractice::disable_uri_names();  // before the first connection initialises SQLite
  process::kill_in_flight_on_exit();
  process::ignore_sigpipe();
  // Before any thread exists (it reads SHELL). The login shell runs when the first child needs the
  // PATH, after the first page has drawn; only child processes wait for it.
  shell::import_login_path_when_needed();

  auto config = manifest_on_own_thread();
  if (!config) {
    std::fprintf(stderr, "[shell] the generated application context panicked during creation\n");
    return 101;
  }

  bool automation = false;
#ifdef QUARN_AUTOMATION
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  if (const char* opener = std::getenv("QUARN_TEST_OPENER")) config->test_opener = opener;
  if (const char* cert = std::getenv("QUARN_TEST_TLS_CERT")) {
    config->test_tls_cert = cert;
    const std::string host = settings::kLeetCodeHost;
    config->test_tls_host = host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
  }
  if (const char* print_to = std::getenv("QUARN_TEST_PRINT_TO")) config->test_print_to = print_to;
  if (const char* choose = std::getenv("QUARN_TEST_CHOOSE")) config->test_choose = choose;
  if (const char* eval = std::getenv("QUARN_TEST_EVAL")) config->test_eval = eval;
#else
  (void)argc;
  (void)argv;
#endif
  config->automation = automation;
  if (!gpu) config->init_scripts.emplace_back(gpu::kSoftwareWebglScript);

  auto& runtime = *new platform::Runtime();  // outlives every task; see the end of run()
  std::unique_ptr<IpcRouter> router;
  config->schemes = uri_schemes(config->asset_origin);
  config->setup = [&router](platform::App& app) -> std::expected<void, std::string> {
    if (auto ready = setup(app); !ready) return ready;
    router = std::make_unique<IpcRouter>(shell::facility_commands(), app_commands(), app);
    return {};
  };
  config->ipc = [&router](platform::IpcRequest request, platform::IpcReply reply) {
    router->handle(std::move(request), std::move(reply));
  };
  const int status = platform::run_shell(std::move(*config), runtime);
  // Leave without joining the pools: a task may wait minutes (a sign-in, a stalled download), and the
  // store's committed transactions are already durable in its write-ahead log.
  std::fflush(nullptr);
  process::kill_in_flight();
  std::_Exit(status);
}

}  // namespace quarn
