// The per-run work folders under <base>/cache/run (see runner/compile.h for the cache's layout).
//
// Each exec_run_cases makes its own folder there and removes it when the run ends; a run in flight
// when the application last ended left its folder behind.
#pragma once

#include <filesystem>

namespace quarn::exec {

// Removes every entry of <base>/cache/run. Start-up calls it once, before any run can start; the
// build cache (cache/src, cache/bin) stays. A folder that cannot be removed is left for the next
// start; no error is reported. Not safe while a run is in flight.
void remove_leftover_work_folders(const std::filesystem::path& base);

}  // namespace quarn::exec
