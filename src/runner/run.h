// Running a prepared program against test cases, one case at a time.
//
// run_one() starts the program in the run's work folder as a contained child, through a keeper
// session (see core/process/keeper_session.h: one keeper serves every case of a run_all, so a case
// costs the program's own start and not a keeper's too), writes the case's input and closes it,
// drains standard output (kept up to 64 MiB plus one 8 KiB chunk) and standard error (discarded), and
// samples the program's own resident high-water mark (VmHWM) every 20 ms from the moment it was
// executed; the peak is the larger of the samples and the kernel's account of the program's whole life
// (ru_maxrss of the reaped program, which the keeper passes back), so a program that ends between two
// samples still shows what it used. At the wait limit (time limit + 300 ms) the program is killed; whether it ends on
// its own or at the limit, every process it started is killed too, also those that left its process group or session or
// were double-forked away, so no process of a case outlives it. The case ends when the keeper answers that the program
// ended, after that sweep. Once the program is reaped, the readers get a short bounded grace for the end of output.
// Input, both outputs, the samples and the keeper's answer are served by one poll loop on the calling thread, so a case
// starts no threads of its own.
//
// A case whose program did not exit successfully sends at most the first 1 MiB of its output: such
// output never decides the verdict, and an endless printer would otherwise ship 64 MiB twice.
//
// Blocks the calling thread for the whole case; call it from the blocking pool. Distinct calls are
// independent. SIGPIPE must be ignored by the process (start-up does it) so that a program that
// exits without reading its input cannot end the application.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/process/keeper_session.h"
#include "runner/compile.h"
#include "runner/records.h"

namespace quarn::run {

inline constexpr std::size_t kOutputKeepLimit = 64u * 1024 * 1024 - 1;  // keep appending while at most this much
inline constexpr std::size_t kUnsuccessfulOutputLimit = 1024u * 1024;
inline constexpr std::chrono::milliseconds kWaitExtra{300};
inline constexpr std::chrono::milliseconds kSamplePeriod{20};

struct Limits {
  std::uint64_t time_limit_ms = 1000;
  double memory_limit_mb = 256;
};

CaseResult run_one(process::KeeperSession& keeper, const compile::Executable& executable,
                   const std::filesystem::path& work_dir, const CaseSpec& spec, std::size_t index,
                   const Limits& limits);
// The same with a keeper of its own.
CaseResult run_one(const compile::Executable& executable, const std::filesystem::path& work_dir, const CaseSpec& spec,
                   std::size_t index, const Limits& limits);

// Runs the cases in order; `on_case` sees each result before the next case starts.
std::vector<CaseResult> run_all(const compile::Executable& executable, const std::filesystem::path& work_dir,
                                const std::vector<CaseSpec>& cases, const Limits& limits,
                                const std::function<void(const CaseResult&)>& on_case);

// Peak memory counter units (mebibytes times one million) of a VmHWM value in KiB, saturating.
std::uint64_t micro_mebibytes_from_kib(std::uint64_t kib);

}  // namespace quarn::run
