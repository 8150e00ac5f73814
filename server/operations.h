#pragma once
// What an operator's tools ask a running server:
//
//   GET /readyz    "ready" (200) when it can take requests: not stopping, and its database (if
//                  any) answers a query; else 503 with the reason. /healthz stays the liveness
//                  check (the process answers at all).
//   GET /version   {"version":"0.1.0","commit":"1a2b3c4d5e6f"}

#include "http_server.h"
#include "storage.h"

namespace Tessary::Server {

// `storage` may be null (the content host alone).
void RegisterOperations(HttpServer& server, Storage* storage);

}  // namespace Tessary::Server
