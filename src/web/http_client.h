#pragma once
// libcurl (and the TLS, LDAP, SSH and crypto libraries it brings) lives in a
// module of its own, tarnel_http.so beside the executable, opened on the
// first request: an idle tarnel that fetches nothing maps none of it.
//
// A client is one thread driving all its transfers with curl's multi
// interface (see HttpTransport). The table's functions may be called from
// any thread; `stop` once, after which the client is gone.
#include <cstddef>
#include <cstdint>

#include "common/result.h"
#include "web/http_request.h"

namespace tarnel::web {

// Raised whenever a member or its meaning changes.
inline constexpr uint32_t kHttpClientVersion = 2;
inline constexpr const char* kHttpClientModule = "tarnel_http.so";
// The module's one exported function: `const void* tarnel_http_client()`, the table.
inline constexpr const char* kHttpClientEntry = "tarnel_http_client";

struct HttpClientTable {
  uint32_t version = kHttpClientVersion;
  size_t size = sizeof(HttpClientTable);
  // A running client.
  void* (*start)();
  // Queues one request; `done` runs once, on the client's thread.
  void (*submit)(void* client, HttpRequest request, HttpTransport::Done done);
  // Ends what is under way or waiting with an error, joins the thread and
  // frees the client.
  void (*stop)(void* client);
};

// The module's table, opened on the first call; later calls answer the same.
// Safe from any thread.
Result<const HttpClientTable*> http_client_table();

}  // namespace tarnel::web
