#include "integrity/rules.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/store/meta.h"
#include "core/text/os_error.h"
#include "core/text/utf8.h"

namespace quarn::integrity {

namespace {

using RawJson = nlohmann::json;

// Builds the document like the library's own DOM reader, but refuses an object key given twice (the
// library would keep the last one silently, hiding a mistake in a hand-written override).
class StrictReader : public nlohmann::json_sax<RawJson> {
 public:
  bool null() override { return put(RawJson(nullptr)); }
  bool boolean(bool value) override { return put(RawJson(value)); }
  bool number_integer(number_integer_t value) override { return put(RawJson(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(RawJson(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(RawJson(value)); }
  bool string(string_t& value) override { return put(RawJson(value)); }
  bool binary(binary_t& value) override { return put(RawJson::binary(value)); }
  bool start_object(std::size_t) override { return open(RawJson::object()); }
  bool key(string_t& name) override {
    Frame& frame = stack_.back();
    if (!frame.keys.insert(name).second) {
      error_ = "duplicate field `" + name + "`";
      return false;
    }
    frame.key = name;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(RawJson::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  RawJson result;
  std::string error_;

 private:
  struct Frame {
    RawJson value;
    std::set<std::string> keys;
    std::string key;
  };
  bool put(RawJson value) {
    if (stack_.empty()) {
      result = std::move(value);
    } else if (stack_.back().value.is_object()) {
      stack_.back().value[stack_.back().key] = std::move(value);
    } else {
      stack_.back().value.push_back(std::move(value));
    }
    return true;
  }
  bool open(RawJson value) {
    stack_.push_back(Frame{std::move(value), {}, {}});
    return true;
  }
  bool close() {
    RawJson done = std::move(stack_.back().value);
    stack_.pop_back();
    return put(std::move(done));
  }
  std::vector<Frame> stack_;
};

std::expected<std::vector<std::string>, std::string> text_list(const RawJson& value, std::string_view name,
                                                               std::size_t rule) {
  const std::string where = " in rule " + std::to_string(rule + 1);
  if (!value.is_array()) return std::unexpected("`" + std::string(name) + "` is not a list" + where);
  std::vector<std::string> out;
  for (const RawJson& item : value) {
    if (!item.is_string()) return std::unexpected("an entry of `" + std::string(name) + "` is not text" + where);
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::expected<ProcessRule, std::string> read_rule(const RawJson& value, std::size_t index) {
  static constexpr std::string_view kFields[] = {"category", "substrings", "exact", "paths"};
  const std::string where = " in rule " + std::to_string(index + 1);
  std::vector<const RawJson*> fields(4, nullptr);
  if (value.is_object()) {
    for (std::size_t i = 0; i < 4; ++i)
      if (auto it = value.find(std::string(kFields[i])); it != value.end()) fields[i] = &*it;
  } else if (value.is_array()) {
    if (value.size() > 4) return std::unexpected("a rule written as a list has more than four entries" + where);
    for (std::size_t i = 0; i < value.size(); ++i) fields[i] = &value[i];
  } else {
    return std::unexpected("a rule is neither an object nor a list" + where);
  }
  ProcessRule rule;
  if (fields[0] == nullptr) return std::unexpected("missing field `category`" + where);
  if (!fields[0]->is_string()) return std::unexpected("`category` is not text" + where);
  rule.category = fields[0]->get<std::string>();
  std::vector<std::string>* lists[] = {&rule.substrings, &rule.exact, &rule.paths};
  for (std::size_t i = 1; i < 4; ++i) {
    if (fields[i] == nullptr) continue;
    auto list = text_list(*fields[i], kFields[i], index);
    if (!list) return std::unexpected(std::move(list.error()));
    *lists[i - 1] = std::move(*list);
  }
  return rule;
}

std::string lowercase(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool contains_any(std::string_view text, const std::vector<std::string>& needles) {
  for (const auto& needle : needles)
    if (text.find(needle) != std::string_view::npos) return true;
  return false;
}

// The "Name:" value of a status file, or nullopt when the file cannot be read (the process is gone).
std::optional<std::string> status_name(const std::filesystem::path& status) {
  std::ifstream in(status, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("Name:")) continue;
    std::string_view value(line);
    value.remove_prefix(5);
    while (!value.empty() && (value.front() == '\t' || value.front() == ' ')) value.remove_prefix(1);
    return std::string(value);
  }
  return std::nullopt;
}

std::string link_target(const std::filesystem::path& link) {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0) return {};
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace

std::vector<ProcessRule> builtin_rules() {
  return {
      {"browser", {"chrome", "firefox", "brave", "opera", "vivaldi", "librewolf", "waterfox", "msedge"}, {}, {}},
      {"remote-desktop",
       {"teamviewer", "anydesk", "rustdesk", "vncserver", "vncviewer", "tvnserver", "mstsc", "parsec", "remoting_host",
        "splashtop", "ammyy"},
       {},
       {}},
      {"screen-recording", {"obs64", "obs32", "obs.", "bandicam", "camtasia", "sharex", "screenrec", "loom"}, {}, {}},
      {"ai-assistant",
       {"chatgpt", "claude", "perplexity", "ollama", "lm studio", "lmstudio", "cursor", "windsurf", "githubcopilot"},
       {},
       {}},
      {"automation", {"autohotkey", "autoit", "tinytask", "macrorecorder", "pulover"}, {}, {}},
      {"virtualization", {"vmware", "virtualbox", "vboxheadless", "qemu"}, {}, {}},
  };
}

std::expected<std::vector<ProcessRule>, std::string> parse_rules(std::string_view text) {
  StrictReader reader;
  if (!RawJson::sax_parse(text, &reader)) return std::unexpected(reader.error_);
  if (!reader.result.is_array()) return std::unexpected(std::string("the override is not a list of rules"));
  std::vector<ProcessRule> rules;
  for (std::size_t i = 0; i < reader.result.size(); ++i) {
    auto rule = read_rule(reader.result[i], i);
    if (!rule) return std::unexpected(std::move(rule.error()));
    rules.push_back(std::move(*rule));
  }
  return rules;
}

Rules load_rules(sqlite3* db) {
  auto stored = store::meta_get(db, kRulesKey);
  if (stored && *stored) {
    auto parsed = parse_rules(**stored);
    if (!parsed) {
      std::fprintf(stderr, "[integrity] bad %s override (%s); using built-in rules\n", std::string(kRulesKey).c_str(),
                   parsed.error().c_str());
    } else if (!parsed->empty()) {
      return std::make_shared<const std::vector<ProcessRule>>(std::move(*parsed));
    }
  }
  return std::make_shared<const std::vector<ProcessRule>>(builtin_rules());
}

std::string normalise_name(std::string_view raw) {
  std::string name = text::decode_utf8_lossy(raw);
  while (name.ends_with(".exe")) name.resize(name.size() - 4);
  while (name.ends_with(".EXE")) name.resize(name.size() - 4);
  return lowercase(name);
}

ProcessSource proc_source(std::filesystem::path root) {
  return [root = std::move(root)]() -> std::expected<std::vector<ProcessInfo>, std::string> {
    std::error_code error;
    std::filesystem::directory_iterator it(root, error);
    if (error) return std::unexpected(text::os_error_text(error.value()));
    std::vector<ProcessInfo> out;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
      if (error) return std::unexpected(text::os_error_text(error.value()));
      const std::string entry = it->path().filename().string();
      if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos) continue;
      auto name = status_name(it->path() / "status");
      if (!name) continue;
      ProcessInfo info{std::move(*name), link_target(it->path() / "exe")};
      if (info.name.size() == 15 && !info.path.empty()) {
        std::string file = std::filesystem::path(info.path).filename().string();
        // A running program whose file was replaced shows " (deleted)" after its path.
        if (file.ends_with(" (deleted)")) file.resize(file.size() - 10);
        if (file.starts_with(info.name)) info.name = std::move(file);
      }
      out.push_back(std::move(info));
    }
    if (error) return std::unexpected(text::os_error_text(error.value()));
    return out;
  };
}

FlaggedSet flagged_processes(const std::vector<ProcessInfo>& processes, const std::vector<ProcessRule>& rules) {
  FlaggedSet out;
  for (const ProcessInfo& process : processes) {
    const std::string name = normalise_name(process.name);
    bool skipped = false;
    for (std::string_view skip : kSkipList) skipped = skipped || name.find(skip) != std::string::npos;
    if (skipped) continue;
    const std::string path = process.path.empty() ? std::string() : lowercase(text::decode_utf8_lossy(process.path));
    for (const ProcessRule& rule : rules) {
      bool exact = false;
      for (const auto& entry : rule.exact) exact = exact || entry == name;
      if (contains_any(name, rule.substrings) || exact || (!path.empty() && contains_any(path, rule.paths))) {
        out.emplace(rule.category, name);
        break;
      }
    }
  }
  return out;
}

std::expected<FlaggedSet, std::string> scan_flagged(platform::Runtime& runtime, const Rules& rules,
                                                    const ProcessSource& source) {
  auto promise = std::make_shared<std::promise<std::expected<FlaggedSet, std::string>>>();
  auto answer = promise->get_future();
  runtime.spawn_blocking([promise, rules, source] {
    try {
      auto listed = source();
      if (!listed) {
        promise->set_value(std::unexpected(std::move(listed.error())));
        return;
      }
      promise->set_value(flagged_processes(*listed, *rules));
    } catch (const std::exception& ex) {
      promise->set_value(std::unexpected(std::string("scan task failed: ") + ex.what()));
    }
  });
  return answer.get();
}

std::string scan_failed_text(std::string_view reason) {
  return "[integrity] process scan failed: " + std::string(reason);
}

}  // namespace quarn::integrity
