/*
 * Turns source text into the command that runs it and caches the result under base/cache. prepare
 * picks the routine for the language; files are stored under a SHA-256 key of the source and its
 * language or build settings, and an entry already there is used without compiling. New entries
 * are made under a temporary name and moved in by rename, so a half-written artefact is not taken
 * for a finished one and two builds of one key can both succeed. The returned Executable holds a
 * launcher and a target, which argv joins.
 */
#include "runner/compile.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <format>
#include <functional>
#include <memory>

#include "core/process/run_with_timeout.h"
#include "core/text/os_error.h"
#include "core/text/utf8.h"
#include "runner/random.h"

namespace quarn::compile {

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

std::unexpected<std::string> os_failure(const std::error_code& ec) { return std::unexpected(text::os_error_text(ec)); }
std::unexpected<std::string> os_failure(int errno_value) { return std::unexpected(text::os_error_text(errno_value)); }

// Looks at the link itself, so a dangling symlink counts as present. If the status cannot be read
// the answer is false, and the caller goes on as if nothing were there.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Removes a temporary on every way out unless it was handed on.
class TemporaryGuard {
 public:
  // The path need not exist yet, nor at the end: after a successful rename the old name is gone
  // and the removal finds nothing. Copying is ruled out because the first copy to go would delete
  // what the other still uses.
  explicit TemporaryGuard(fs::path path) : path_(std::move(path)) {}
  ~TemporaryGuard() { remove_quietly(path_); }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// "<stem>.tmp-<random><extension>" beside `final`, so that its extension stays what tools expect.
fs::path temporary_sibling(const fs::path& final) {
  // If random_hex gives "7f3c", "ab12.exe" becomes "ab12.tmp-7f3c.exe". The shared folder keeps
  // both names on one file system, which rename and link need; the random part keeps simultaneous
  // builds apart.
  return final.parent_path() /
         std::format("{}.tmp-{}{}", final.stem().string(), runner::random_hex(), final.extension().string());
}

// Tells whether the caller's file now holds the place or an earlier one does. Callers take both as
// success, except prepare_java, which first looks into a folder that is theirs.
enum class Placed { ours, theirs };

// Moves `from` to `to` unless `to` is taken; a taken place keeps what is there.
std::expected<Placed, std::error_code> rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Placed::ours;
  int error = errno;
  if (error == EEXIST || error == ENOTEMPTY) return Placed::theirs;
  // EINVAL and ENOSYS mean that the file system or the kernel lacks RENAME_NOREPLACE; any other
  // error is final and does not reach the fallback.
  if (error != EINVAL && error != ENOSYS) return std::unexpected(std::error_code(error, std::system_category()));
  // A file system without no-replace renames: a hard link refuses a taken name, and a directory
  // rename refuses a non-empty target.
  std::error_code ec;
  if (fs::is_directory(from, ec)) {
    if (::rename(from.c_str(), to.c_str()) == 0) return Placed::ours;
  } else if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return Placed::ours;
  }
  error = errno;
  if (error == EEXIST || error == ENOTEMPTY) return Placed::theirs;
  return std::unexpected(std::error_code(error, std::system_category()));
}

// Writes `text` through a temporary sibling. With `replace`, the new file takes the place (sources,
// whose content the key fixes); otherwise a file already there wins (scripts).
std::expected<void, std::string> write_complete(const fs::path& path, std::string_view text, bool replace) {
  const TemporaryGuard temporary(temporary_sibling(path));
  if (auto written = write_file(temporary.path(), text); !written) return written;
  if (replace) {
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return os_failure(errno);
    return {};
  }
  // The outcome theirs is not an error: the file already there stays, and the guard deletes the
  // temporary.
  auto placed = rename_no_replace(temporary.path(), path);
  if (!placed) return os_failure(placed.error());
  return {};
}

struct Compiler {
  std::string program;
  std::vector<std::string> args;
  std::optional<fs::path> cwd = std::nullopt;
};

// Runs one compiler call; nothing on success, else the text for the user.
std::optional<std::string> run_compiler(Compiler compiler, std::chrono::nanoseconds limit, std::string_view failure) {
  process::Command command;
  command.program = std::move(compiler.program);
  command.args = std::move(compiler.args);
  command.cwd = std::move(compiler.cwd);
  auto output = run_with_timeout(std::move(command), limit);
  // There are three outcomes: a call that could not be started or completed gives failure plus the
  // reason, a successful exit gives nullopt, and any other exit gives the compiler's stderr
  // without a prefix. Lossy decoding keeps messages that are not valid UTF-8 readable.
  if (!output) return std::format("{}{}", failure, output.error().text);
  if (output->status.success()) return std::nullopt;
  const auto& err = output->stderr_bytes;
  return text::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(err.data()), err.size()));
}

struct BuildRow {
  std::chrono::nanoseconds limit;
  std::string_view failure;  // prefix of the start/wait/time-out text
};

// Builds a single-file artefact in a private folder inside bin/ (which also catches a compiler's
// intermediate files) and moves it into place. The compiler runs in that folder on a copy of the
// source under the language's usual file name (`source_name`), so that its messages name the file as
// the user knows it ("Main.cpp:3:5: error: ...") and not by the cache's path and key.
std::expected<void, std::string> build_file(
    const fs::path& artefact, const BuildRow& row, std::string_view source_name, std::string_view source,
    const std::function<Compiler(const fs::path& source_file, const fs::path& output)>& compiler) {
  // stem drops the extension, so for "ab12.exe" the folder is "ab12.tmp-" plus the random part.
  // The guard removes it on every return, with the source copy and whatever else the compiler left
  // there.
  const TemporaryGuard work(temporary_sibling(artefact.parent_path() / artefact.stem()));
  std::error_code ec;
  if (!fs::create_directory(work.path(), ec) && ec) return os_failure(ec);
  if (auto written = write_file(work.path() / source_name, source); !written) return written;
  const fs::path output = work.path() / artefact.filename();
  // The callback gets the bare file name, which resolves only because the compiler runs in the
  // work folder; a cwd set by the callback would be overwritten.
  Compiler call = compiler(fs::path(source_name), output);
  call.cwd = work.path();
  if (auto failure = run_compiler(std::move(call), row.limit, row.failure)) return std::unexpected(std::move(*failure));
  // If another build of the same key was faster, its artefact stays, this one goes with the
  // folder, and the call still succeeds.
  auto placed = rename_no_replace(output, artefact);
  if (!placed) return os_failure(placed.error());
  return {};
}

std::chrono::nanoseconds limit_of(const PrepareOptions& options, std::chrono::nanoseconds row_limit) {
  return options.compile_limit.value_or(row_limit);
}

struct Cache {
  fs::path src;
  fs::path bin;
};

std::expected<Executable, std::string> prepare_c_family(const Cache& cache, std::string_view language,
                                                        std::string_view source, std::string_view toolchain,
                                                        const PrepareOptions& options) {
  const bool is_c = language == "c";
  // "cpp" and "cpp17" both end at -std=c++17 and so share entries for the same source and
  // toolchain. Toolchain and flags are part of the key, so the same source as "cpp20" gets another
  // key and its own build.
  const char* standard = is_c                  ? "-std=c17"
                         : language == "cpp20" ? "-std=c++20"
                         : language == "cpp23" ? "-std=c++23"
                                               : "-std=c++17";
  std::vector<std::string> parts{std::string(source), std::string(toolchain), std::format("-O2 {}", standard)};
  // libm is a library of its own for C on glibc systems; C++ drivers link it already.
  if (is_c) parts.emplace_back("-lm");
  const std::string key = hash_key(parts);
  const fs::path artefact = cache.bin / (key + ".exe");
  if (entry_exists(artefact)) return Executable{{}, artefact};
  const fs::path source_file = cache.src / std::format("{}.{}", key, is_c ? "c" : "cpp");
  // This copy is not the one compiled: build_file writes its own under source_name. Replacing an
  // existing file is harmless to its content, since the key covers the source.
  if (auto written = write_complete(source_file, source, true); !written) return std::unexpected(written.error());
  auto built =
      build_file(artefact, {limit_of(options, seconds(20)), "compiler timed out or failed to start: "},
                 is_c ? "main.c" : "Main.cpp", source, [&](const fs::path& file, const fs::path& output) {
                   Compiler compiler{std::string(toolchain), {"-O2", standard, file.string(), "-o", output.string()}};
                   // -lm has to follow the source file, since the linker takes libraries in order
                   // and looks in each only for symbols still missing.
                   if (is_c) compiler.args.emplace_back("-lm");
                   return compiler;
                 });
  if (!built) return std::unexpected(built.error());
  return Executable{{}, artefact};
}

// parts is the whole key: an input that should force a rebuild has to be in it, since an existing
// artefact is returned without a look at row or compiler.
std::expected<Executable, std::string> prepare_native(
    const Cache& cache, std::vector<std::string> parts, std::string_view extension, std::string_view source_name,
    std::string_view source, const BuildRow& row,
    const std::function<Compiler(const fs::path&, const fs::path&)>& compiler) {
  const std::string key = hash_key(parts);
  const fs::path artefact = cache.bin / (key + ".exe");
  if (entry_exists(artefact)) return Executable{{}, artefact};
  const fs::path source_file = cache.src / std::format("{}.{}", key, extension);
  if (auto written = write_complete(source_file, source, true); !written) return std::unexpected(written.error());
  auto built = build_file(artefact, row, source_name, source, compiler);
  if (!built) return std::unexpected(built.error());
  return Executable{{}, artefact};
}

std::expected<Executable, std::string> prepare_java(const Cache& cache, std::string_view source,
                                                    std::string_view toolchain, const PrepareOptions& options) {
  const std::string key = hash_key({std::string(source), "java"});
  const fs::path classes = cache.bin / key;
  // Here target is a class name and not a path, so argv gives the toolchain, "-cp", the class
  // folder and "Main".
  const Executable executable{{std::string(toolchain), "-cp", classes.string()}, "Main"};
  // The test is for Main.class and not for the folder, because a folder alone does not prove a
  // finished build.
  if (entry_exists(classes / "Main.class")) return executable;
  const fs::path source_dir = cache.src / key;
  std::error_code ec;
  fs::create_directories(source_dir, ec);
  if (ec) return os_failure(ec);
  const fs::path source_file = source_dir / "Main.java";
  if (auto written = write_complete(source_file, source, true); !written) return std::unexpected(written.error());
  // One source can yield several class files, so javac fills a temporary folder that is moved as a
  // whole; Main.class does not appear in the cache before the classes it needs.
  const TemporaryGuard work(temporary_sibling(classes));
  if (!fs::create_directory(work.path(), ec) && ec) return os_failure(ec);
  // Run beside the source, whose name javac requires, so that messages read "Main.java:3: error: ...".
  if (auto failure = run_compiler({"javac", {"-d", work.path().string(), source_file.filename().string()}, source_dir},
                                  limit_of(options, seconds(30)), "javac timed out or failed to start: "))
    return std::unexpected(std::move(*failure));
  auto placed = rename_no_replace(work.path(), classes);
  if (!placed) return os_failure(placed.error());
  if (*placed == Placed::theirs && !entry_exists(classes / "Main.class")) {
    // A class folder without its main class is no finished build; ours takes its place.
    remove_quietly(classes);
    placed = rename_no_replace(work.path(), classes);
    if (!placed) return os_failure(placed.error());
  }
  return executable;
}

std::expected<Executable, std::string> prepare_script(const Cache& cache, std::string_view language,
                                                      std::string_view extension, std::string_view source,
                                                      std::string_view toolchain) {
  // Both PyPy names hash as "pypy3" and so share one script file. Nothing is compiled on this
  // path, so a syntax error shows up only when the script runs.
  const bool pypy = language == "pypy3" || language == "pypy3_64";
  const std::string key = hash_key({std::string(source), pypy ? "pypy3" : std::string(language)});
  const fs::path script = cache.src / std::format("{}.{}", key, extension);
  if (!entry_exists(script)) {
    if (auto written = write_complete(script, source, false); !written) return std::unexpected(written.error());
  }
  // A PyPy found by the folder scan is a full path, which may contain spaces.
  if (pypy && entry_exists(fs::path(std::string(toolchain)))) return Executable{{std::string(toolchain)}, script};
  // Any other toolchain text is split into a command and its arguments: "python3 -u" gives the
  // launcher "python3", "-u", which argv puts before the script.
  return Executable{text::split_white_space(toolchain), script};
}

}  // namespace

std::vector<std::string> Executable::argv() const {
  std::vector<std::string> out = launcher;
  out.push_back(target.string());
  return out;
}

std::string hash_key(const std::vector<std::string>& parts) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("sha256 unavailable");
  // The zero byte after each part keeps the borders in the hash: without it, the parts "ab", "c"
  // and the parts "a", "bc" would give the same key.
  const unsigned char separator = 0;
  for (const auto& part : parts) {
    EVP_DigestUpdate(context.get(), part.data(), part.size());
    EVP_DigestUpdate(context.get(), &separator, 1);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) hex += std::format("{:02x}", digest[i]);
  return hex;
}

// Writes straight to path, so a reader could see part of the text and a failure can leave a
// partial file. write_complete and build_file therefore give it temporary paths and move the
// result afterwards.
std::expected<void, std::string> write_file(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_failure(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return os_failure(error);
    }
    if (n == 0) {
      ::close(fd);
      return std::unexpected(std::string("failed to write whole buffer"));
    }
    done += static_cast<std::size_t>(n);
  }
  // On Linux the descriptor is released even if close is interrupted, so EINTR is not taken as a
  // failure and close is not repeated.
  if (::close(fd) != 0 && errno != EINTR) return os_failure(errno);
  return {};
}

std::expected<Executable, std::string> prepare(const fs::path& base, std::string_view language, std::string_view source,
                                               std::string_view toolchain, const PrepareOptions& options) {
  const Cache cache{base / "cache" / "src", base / "cache" / "bin"};
  // create_directories accepts folders that already exist, so this can run on every call; the
  // routines below rely on both being there.
  for (const auto& dir : {cache.src, cache.bin}) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return os_failure(ec);
  }
  // The lambdas below hold tool by reference, which works because they are called before prepare
  // returns.
  const std::string tool(toolchain);
  if (language == "c" || language == "cpp" || language == "cpp17" || language == "cpp20" || language == "cpp23")
    return prepare_c_family(cache, language, source, toolchain, options);
  if (language == "go")
    return prepare_native(cache, {std::string(source), "go"}, "go", "main.go", source,
                          {limit_of(options, seconds(60)), "go build timed out or failed to start: "},
                          [&](const fs::path& src, const fs::path& out) {
                            return Compiler{tool, {"build", "-o", out.string(), src.string()}};
                          });
  if (language == "rust")
    return prepare_native(cache, {std::string(source), "rust", "2021 -O"}, "rs", "main.rs", source,
                          {limit_of(options, seconds(60)), "rustc timed out or failed to start: "},
                          [&](const fs::path& src, const fs::path& out) {
                            return Compiler{tool, {"-O", "--edition=2021", src.string(), "-o", out.string()}};
                          });
  if (language == "java") return prepare_java(cache, source, toolchain, options);
  if (language == "kotlin") {
    const std::string key = hash_key({std::string(source), "kotlin"});
    const fs::path jar = cache.bin / (key + ".jar");
    // The jar is run by java, while toolchain is the compiler. The -include-runtime flag below
    // puts Kotlin's own library into the jar, so java -jar needs no class path.
    const Executable executable{{"java", "-jar"}, jar};
    if (entry_exists(jar)) return executable;
    const fs::path source_file = cache.src / (key + ".kt");
    if (auto written = write_complete(source_file, source, true); !written) return std::unexpected(written.error());
    auto built = build_file(jar, {limit_of(options, seconds(120)), "kotlinc timed out or failed to start: "}, "Main.kt",
                            source, [&](const fs::path& file, const fs::path& out) {
                              return Compiler{tool, {file.string(), "-include-runtime", "-d", out.string()}};
                            });
    if (!built) return std::unexpected(built.error());
    return executable;
  }
  if (language == "python") return prepare_script(cache, language, "py", source, toolchain);
  if (language == "javascript") return prepare_script(cache, language, "js", source, toolchain);
  if (language == "typescript") return prepare_script(cache, language, "ts", source, toolchain);
  if (language == "pypy3" || language == "pypy3_64") return prepare_script(cache, language, "py", source, toolchain);
  return std::unexpected(std::format("unsupported language: {}", language));
}

}  // namespace quarn::compile
