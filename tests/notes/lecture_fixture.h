// Shared pieces of the notes suites: the store fixture with a way to poison the store's lock, and a
// fake of the maker's notes endpoints on loopback.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_app.h"
#include "support/loopback_server.h"
#include "support/store_fixture.h"

namespace quarn::notes::testing {

using Rows = quarn::testing::StoreRows;

// The maker's "/notes-manifest" and "/get-notes" on 127.0.0.1. Query values are decoded the way
// real servers do ("+" is a space, %XX a byte), so a value sent unescaped reaches it changed.
class FakeMakerSite {
 public:
  struct Seen {
    std::string target;  // the request target as sent, query included
    std::string path;    // the decoded `path` value of "/get-notes"
  };

  FakeMakerSite() {
    http_->Get("/notes-manifest", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      seen_.push_back({req.target, {}});
      res.status = manifest_status_;
      res.set_content(manifest_, "application/json");
    });
    http_->Get("/get-notes", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string path = req.get_param_value("path");
      std::unique_lock lock(mutex_);
      seen_.push_back({req.target, path});
      if (held_.contains(path)) {
        holding_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
      }
      auto file = files_.find(path);
      if (file == files_.end()) {
        res.status = 404;
        res.set_content("no such file", "text/plain");
        return;
      }
      res.set_content(file->second, "application/octet-stream");
    });
    EXPECT_TRUE(http_.start());
  }
  ~FakeMakerSite() { release(); }
  FakeMakerSite(const FakeMakerSite&) = delete;
  FakeMakerSite& operator=(const FakeMakerSite&) = delete;

  std::string base() const { return http_.base(); }

  // Serves a manifest of `files` (path -> bytes) with each file's hash given in `hashes`.
  void serve(const std::string& sha, const std::map<std::string, std::string>& hashes,
             std::map<std::string, std::string> files) {
    nlohmann::json manifest{{"sha", sha}, {"files", hashes}};
    std::lock_guard lock(mutex_);
    manifest_ = manifest.dump();
    manifest_status_ = 200;
    files_ = std::move(files);
    seen_.clear();
  }
  void serve_manifest_text(std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(body);
    manifest_status_ = status;
    seen_.clear();
  }
  void remove_file(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path);
  }
  void hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_.insert(path);
    released_ = false;
  }
  // True once a held file was asked for.
  bool wait_held(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return holding_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  void clear_seen() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // The decoded paths of the file requests, in order.
  std::vector<std::string> fetched() {
    std::vector<std::string> out;
    for (const auto& s : seen())
      if (s.target.starts_with("/get-notes")) out.push_back(s.path);
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string manifest_ = "{}";
  int manifest_status_ = 200;
  std::map<std::string, std::string> files_;
  std::set<std::string> held_;
  bool holding_ = false;
  bool released_ = false;
  std::vector<Seen> seen_;
  test_support::LoopbackServer<> http_;  // last: stops serving before what its handlers use goes
};

class StoreTest : public quarn::testing::StoreFixture {
 protected:
  Result call(const std::vector<Command>& table, const std::string& name, Json args = Json::object()) {
    return quarn::testing::call(app_, table, name, std::move(args));
  }

  // Marks the Db lock failed, as a task that faulted while holding it would.
  void poison() {
    try {
      auto held = db_->conn.lock();
      throw std::runtime_error("fault inside the lock");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(db_->conn.poisoned());
  }
};

}  // namespace quarn::notes::testing
