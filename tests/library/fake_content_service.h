// The fake content service (services/content.py) as a test object: started on an
// ephemeral loopback port, configured and inspected through its control paths, stopped with its
// process group when the object goes away.
#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/process/process.h"

namespace quarn::library::testing {

// section name -> (path -> hash)
using ManifestFiles = std::map<std::string, std::map<std::string, std::string>>;

// A manifest answer body.
std::string manifest_body(const std::string& build_id, const ManifestFiles& sections);

struct ServiceState {
  std::string latest;                        // body of /v1/latest
  std::string manifest;                      // body of /v1/manifest
  std::map<std::string, std::string> files;  // path -> bytes
  std::map<std::string, int> status;         // "latest", "manifest" or "file:<path>" -> status code
  std::vector<std::string> hold;             // paths answered only after release()
};

class FakeContentService {
 public:
  // port 0: an ephemeral one.
  explicit FakeContentService(int port = 0);
  ~FakeContentService();
  FakeContentService(const FakeContentService&) = delete;
  FakeContentService& operator=(const FakeContentService&) = delete;

  bool running() const { return port_ != 0; }
  std::string base() const;  // "http://127.0.0.1:<port>"

  // Replaces the whole state; releases nothing that is being held.
  void set(const ServiceState& state);
  // The requests served so far: {path, query: {name: [decoded values]}, authorization}.
  nlohmann::json requests();
  void clear_requests();
  // True once a held file was asked for (false after `limit`).
  bool wait_held(std::chrono::seconds limit);
  void release();

 private:
  std::string control(const std::string& method, const std::string& path, const std::string& body = "");

  process::Child child_;
  int input_ = -1;  // the service's standard input; closing it ends the service
  int port_ = 0;
};

}  // namespace quarn::library::testing
