#pragma once
// An HTTP server on 127.0.0.1 that answers each path with bytes a test
// wrote by hand, so a test can send what a broken or hostile update server
// sends: an error page, a body cut off mid-way, a length it never keeps, an
// answer that trickles in a byte at a time. Every connection gets a thread
// of its own; all of them end with the server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"

namespace sorvane::app::update::fake {

struct Answer {
  enum class End {
    wait_for_client,  // keep the connection for the client's next request
    close,            // close right after the bytes, wherever the body stands
    drip,             // send one byte at a time, then endless 'x' the same way
  };
  std::string bytes;  // status line, headers and body, as sent
  End end = End::wait_for_client;
};

// A complete answer with its Content-Length.
inline Answer answer(const std::string& status, const std::string& body, const std::string& headers = "") {
  return {"HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" +
          body};
}

inline Answer raw(std::string bytes, Answer::End end) {
  Answer a;
  a.bytes = std::move(bytes);
  a.end = end;
  return a;
}

class LoopbackServer {
 public:
  explicit LoopbackServer(std::map<std::string, Answer> answers) : answers_(std::move(answers)) {
    fd_ = Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ok_ = bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len) == 0 && listen(fd_.get(), 16) == 0;
    port_ = ntohs(a.sin_port);
    if (ok_) accepter_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    shutdown(fd_.get(), SHUT_RDWR);
    if (accepter_.joinable()) accepter_.join();
    std::lock_guard lock(mu_);
    for (auto& t : connections_) t.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool ok() const { return ok_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // How many requests arrived, for paths that must never be asked for.
  int requests() const { return requests_; }

 private:
  void accept_loop() {
    while (!stop_) {
      Fd c(accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c.ok()) return;
      std::lock_guard lock(mu_);
      connections_.emplace_back([this, c = std::move(c)]() mutable { serve(std::move(c)); });
    }
  }

  // False once the client is gone or the server stops.
  bool send_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty() && !stop_) {
      ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return !stop_;
  }

  // The next request's path from a kept-alive connection; "" once the
  // client has gone or the server stops.
  std::string next_path(int fd, std::string& pending) {
    char buf[4096];
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (stop_) return "";
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) < 0) return "";
      if (!p.revents) continue;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return "";
      pending.append(buf, static_cast<size_t>(n));
    }
    std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);
    const size_t start = head.find(' ');
    if (start == std::string::npos) return "";
    return head.substr(start + 1, head.find(' ', start + 1) - start - 1);
  }

  void serve(Fd c) {
    std::string pending;
    for (;;) {
      const std::string path = next_path(c.get(), pending);
      if (path.empty()) return;
      ++requests_;
      auto it = answers_.find(path);
      const Answer a = it == answers_.end() ? answer("404 Not Found", "no such file") : it->second;
      switch (a.end) {
        case Answer::End::wait_for_client:
          if (!send_bytes(c.get(), a.bytes)) return;
          break;  // the client may ask again on this connection
        case Answer::End::close:
          (void)send_bytes(c.get(), a.bytes);
          return;
        case Answer::End::drip: {
          // Bounded, so a client that never gives up fails its test instead of hanging it.
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          for (size_t i = 0; std::chrono::steady_clock::now() < give_up; ++i) {
            const char byte = i < a.bytes.size() ? a.bytes[i] : 'x';
            if (!send_bytes(c.get(), std::string_view(&byte, 1))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          return;
        }
      }
    }
  }

  std::map<std::string, Answer> answers_;
  Fd fd_;
  bool ok_ = false;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex mu_;
  std::vector<std::thread> connections_;
  std::thread accepter_;
};

}  // namespace sorvane::app::update::fake
