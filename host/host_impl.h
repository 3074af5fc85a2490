// The stand-in host as two rooms over one shared state: the protocol server answers the
// module, the interpreter runs command lines. `Host` (zephost.h) is their public face.
#pragma once

#include "interpreter.h"
#include "protocol_server.h"
#include "session.h"

namespace zephost {

struct HostImpl {
  explicit HostImpl(HostSettings settings)
      : session(std::move(settings)), server(session), interpreter(session, server) {}

  Session session;
  ProtocolServer server;
  Interpreter interpreter;
};

}  // namespace zephost
