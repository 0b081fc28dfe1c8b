#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::test {

// The loopback server must be reached directly, whatever proxy the machine names; cleared
// before main, while the process has one thread.
inline const bool proxies_cleared = [] {
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  return true;
}();

// An HTTP server on 127.0.0.1 for one test: answers are set per path, every request path is
// recorded, and stop() (or the destructor) releases handlers that were told to hang.
class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  LoopbackServer() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.path);
        changed_.notify_all();
        const auto found = handlers_.find(request.path);
        if (found != handlers_.end()) handler = found->second;
      }
      if (handler) {
        handler(request, response);
      } else {
        response.status = 404;
        response.set_content("not here", "text/plain");
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the loop runs would be lost and leave the thread listening for ever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  void on(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
  }
  void serve(const std::string& path, int status, std::string body,
             std::string type = "application/octet-stream") {
    on(path, [status, body = std::move(body), type = std::move(type)](const httplib::Request&,
                                                                      httplib::Response& r) {
      r.status = status;
      r.set_content(body, type);
    });
  }
  // Accepts the request and sends nothing until the server stops.
  void hang(const std::string& path) {
    on(path, [this](const httplib::Request&, httplib::Response& r) {
      wait_for([] { return false; }, std::chrono::seconds(60));
      r.status = 200;
      r.set_content("2.9.9", "text/plain");
    });
  }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  size_t count_of(const std::string& path) const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const auto& p : requests_) count += p == path ? 1 : 0;
    return count;
  }

  // Waits until done() holds, the server stops, or the time is up; true when done() holds.
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return stopping_ || done(); });
    return done();
  }
  // For handlers: the same with the lock not held by the caller, over the recorded paths.
  bool wait_for_requests(const std::string& path, size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    auto enough = [&] {
      size_t seen = 0;
      for (const auto& p : requests_) seen += p == path ? 1 : 0;
      return seen >= count;
    };
    changed_.wait_for(lock, limit, [&] { return stopping_ || enough(); });
    return enough();
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, Handler> handlers_;
  std::vector<std::string> requests_;
};

}  // namespace quarnel::test
