/*
 * Turns incoming JSON into test cases and judged results back into JSON. case_spec_from_json
 * accepts an array or an object and passes each value through the same field readers, so both
 * forms give the same type errors. Decoding stops at the first problem and returns its text; no
 * partly filled case gets out.
 */
#include "runner/records.h"

#include <format>

#include "core/ipc/command.h"

namespace quarn::run {

namespace {

std::expected<std::string, std::string> text_field(const Json& v) {
  if (!v.is_string()) return std::unexpected(std::format("invalid type: {}, expected a string", describe_json(v)));
  return v.get<std::string>();
}

// An explicit null counts as false, the same as leaving the field out; numbers and strings are
// refused.
std::expected<bool, std::string> hidden_field(const Json& v) {
  if (v.is_null()) return false;
  if (!v.is_boolean()) return std::unexpected(std::format("invalid type: {}, expected a boolean", describe_json(v)));
  return v.get<bool>();
}

}  // namespace

std::expected<CaseSpec, std::string> case_spec_from_json(const Json& value) {
  if (value.is_array()) {
    // Checked before indexing, so value[0] and value[1] exist and value[2] is read only at size 3.
    if (value.size() < 2 || value.size() > 3)
      return std::unexpected(
          std::format("invalid length {}, expected an array of stdin, expected and optional hidden", value.size()));
    auto in = text_field(value[0]);
    if (!in) return std::unexpected(in.error());
    auto expected = text_field(value[1]);
    if (!expected) return std::unexpected(expected.error());
    auto hidden = value.size() == 3 ? hidden_field(value[2]) : std::expected<bool, std::string>(false);
    if (!hidden) return std::unexpected(hidden.error());
    return CaseSpec{std::move(*in), std::move(*expected), *hidden};
  }
  if (!value.is_object())
    return std::unexpected(std::format("invalid type: {}, expected struct CaseSpec", describe_json(value)));
  CaseSpec spec;
  // The order decides which error is reported: when both fields are missing, the message names
  // `stdin`.
  for (const auto* name : {"stdin", "expected"}) {
    auto it = value.find(name);
    if (it == value.end()) return std::unexpected(std::format("missing field `{}`", name));
    auto text = text_field(*it);
    // Wrapping the name in a string_view compares characters, not pointers.
    if (!text) return std::unexpected(text.error());
    (std::string_view(name) == "stdin" ? spec.stdin_text : spec.expected) = std::move(*text);
  }
  if (auto it = value.find("hidden"); it != value.end()) {
    auto hidden = hidden_field(*it);
    if (!hidden) return std::unexpected(hidden.error());
    spec.hidden = *hidden;
  }
  return spec;
}

// Cases are scanned in list order: ok, runtime_error, ok gives runtime_error. An empty list gives
// ok. The verdict for a failed build is set by run_cases and does not come from here.
verdict::Verdict overall_verdict(const std::vector<CaseResult>& cases) {
  for (const auto& c : cases)
    if (c.verdict != verdict::Verdict::ok) return c.verdict;
  return verdict::Verdict::ok;
}

Json to_json(const CaseResult& result) {
  Json out = Json::object();
  out["index"] = result.index;
  out["verdict"] = verdict::verdict_name(result.verdict);
  out["timeMs"] = result.time_ms;
  out["memoryMb"] = result.memory_mb;
  out["stdout"] = result.stdout_text;
  out["hidden"] = result.hidden;
  return out;
}

Json to_json(const ExecResult& result) {
  Json out = Json::object();
  out["verdict"] = verdict::verdict_name(result.verdict);
  out["compileOutput"] = result.compile_output;
  out["cases"] = Json::array();
  // Reuses the single-case form, so a case looks the same here as in its event.
  for (const auto& c : result.cases) out["cases"].push_back(to_json(c));
  return out;
}

}  // namespace quarn::run
