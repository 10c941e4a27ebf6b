#pragma once
// What the process does while the engine waits on a server. The engine shows no window: whoever
// drives it installs a hook (the application does), which the engine calls about every 50 ms
// while a wait lasts, so that the windows can repaint. The hook must not call into the engine or
// into a dataset: nothing of the program may act on the data while an answer is awaited.
#include <functional>
#include <utility>

namespace engine {

using WaitHook = std::function<void()>;

namespace wait_detail {
inline WaitHook& installed() {
  static WaitHook hook;
  return hook;
}
inline int& depth() {
  static int waits = 0;
  return waits;
}
}  // namespace wait_detail

// Installs the process's hook (an empty one removes it); returns the one it replaces.
inline WaitHook setWaitHook(WaitHook hook) { return std::exchange(wait_detail::installed(), std::move(hook)); }

// True while the engine waits on a server, the hook's calls included. Everything that could call
// into the data on its own (timers, queued calls) checks this and holds back.
inline bool waitingOnServer() { return wait_detail::depth() > 0; }

// Marks a wait for its lifetime, and calls the hook within it. The engine's only user.
class ServerWait {
 public:
  ServerWait() { ++wait_detail::depth(); }
  ~ServerWait() { --wait_detail::depth(); }
  ServerWait(const ServerWait&) = delete;
  ServerWait& operator=(const ServerWait&) = delete;

  // Calls the installed hook; whatever it throws is dropped, since the wait must go on.
  void letTheProcessBreathe() const {
    if (const WaitHook& hook = wait_detail::installed()) {
      try {
        hook();
      } catch (...) {
      }
    }
  }
};

}  // namespace engine
