#include "support/fake_app.h"

#include <future>

namespace quarn::testing {

Result call(platform::App& app, const std::vector<Command>& table, const std::string& name, Json args) {
  Dispatcher dispatcher(table, app);
  std::promise<Result> answer;
  auto future = answer.get_future();
  Call c{name, Payload{false, std::move(args), {}}, Caller{"main", "main", "quarn://localhost", true},
         [&answer](Result r) { answer.set_value(std::move(r)); }};
  if (!dispatcher.handle(c)) return std::unexpected(Dispatcher::not_found_text(name));
  return future.get();
}

}  // namespace quarn::testing
