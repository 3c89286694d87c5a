#pragma once

#include <functional>
#include <list>

#include "base/os/file.h"
#include "base/task/event.h"

namespace qx::sandbox {

struct LoopbackListener {
  LoopbackListener();  // on a free port of 127.0.0.1

  os::File Socket;
  int Port = 0;
};

// Serves each connection to a listening socket on a thread of its own, and shuts it down afterwards. Destroying this
// shuts them all down and waits for the threads, so make it the last member of its owner.
class Acceptor {
 public:
  // Connections are numbered from 1.
  using Serve = std::function<void(os::File& socket, int number)>;

  Acceptor(os::File listener, Serve serve);
  Acceptor(const Acceptor&) = delete;
  ~Acceptor();

 private:
  struct Connection {
    os::File Socket;
    task::Event Done;
  };

  void acceptAll();

  os::File listener_;
  const Serve serve_;
  std::list<Connection> connections_;  // of the accepting thread
  task::Event accepting_;
};

}  // namespace qx::sandbox
