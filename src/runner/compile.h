// Compilation with a content-addressed build cache.
//
// prepare() turns a source text into something to execute and keeps it under <base>/cache:
//
//   folder  content
//   src/    sources: "<key>.<ext>"; Java: "<key>/Main.java"
//   bin/    native executables "<key>.exe", Kotlin jars "<key>.jar", Java class folders "<key>/"
//   run/    per-run work folders (exec_run_cases)
//
// The key (64 hex digits) covers everything that changes a build: the source, the language and, for C
// and C++, the compiler command and its flags. An artefact that exists is a hit: no write, no compiler.
// Interpreted languages run their source file itself.
//
// Every artefact and every script appears only complete: builds happen in a private temporary folder
// inside bin/ (so a compiler's intermediate files go with it), scripts and sources are written under a
// temporary name in their own folder, and the result is renamed into place only on success. Any
// failure, the time-out included, removes the temporary. When a concurrent build of the same key got
// there first, its artefact stays and ours is discarded.
//
// Compilers run in their build's folder on the source under the language's usual file name (main.c,
// Main.cpp, main.go, main.rs, Main.kt; javac beside src/<key>/Main.java), so their messages name the
// file as the user knows it, with line and column, and never the cache's path and key.
//
// Thread safety: no locks; concurrent calls, also for the same key, are safe. Blocks for the whole
// compiler run: call it from the blocking pool.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::compile {

// What to execute: `launcher` followed by `target`; an empty launcher means that `target` is the
// program itself (native executables).
struct Executable {
  std::vector<std::string> launcher;
  std::filesystem::path target;

  std::vector<std::string> argv() const;
};

struct PrepareOptions {
  // Replaces the compiler time limit of every language (20, 30, 60 or 120 s).
  std::optional<std::chrono::nanoseconds> compile_limit;
};

// SHA-256 over each part's bytes followed by one zero byte, in lower-case hexadecimal.
std::string hash_key(const std::vector<std::string>& parts);

// Creates or truncates `path` (mode 0666 before the umask) and writes all of `text`. Errors: the
// operating system's text, or "failed to write whole buffer".
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view text);

// Builds `source` of `language` with the toolchain command of detection. Every error is a text for the
// user, shown as compiler output: directory and write failures as the system's text, an unknown
// language as "unsupported language: <key>", a compiler that cannot start, fails to be waited for or
// passes its limit as the language's "... timed out or failed to start: <reason>", a compiler that
// fails as its standard error.
std::expected<Executable, std::string> prepare(const std::filesystem::path& base, std::string_view language,
                                               std::string_view source, std::string_view toolchain,
                                               const PrepareOptions& options = {});

}  // namespace quarn::compile
