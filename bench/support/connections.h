#pragma once
// Which requests opened the connections an in-process server accepted. The server records the client
// port of every request: a request on a port the record had not held before opened a new connection.
#include "support/sandbox_fixture.h"

#include <map>
#include <set>
#include <string>

namespace bench_support {
// "METHOD route" with each reference in the route written "{ref}", so that the sales of a run count
// under one name.
std::string request_name(const RecordedRequest &request);

class ConnectionWatch {
 public:
  explicit ConnectionWatch(SandboxFixture &server) : server_(server) { restart(); }
  // The connections open so far are known; the server's count starts again.
  void restart();
  // The connections the server accepted since the restart.
  int accepted() const { return server_.faults().accepted_connections(); }
  // Since the restart: the requests that opened a connection, by name, with their count.
  std::map<std::string, int> openers() const;
  // "GET counter/status x2, GET catalog/products x1" (and the accepted connections no request came
  // on), or "none".
  std::string openers_text() const;

 private:
  SandboxFixture &server_;
  std::set<int> known_;
};

// Requests since the log was last cleared, by name: every one, and how many were asked more than once
// with the same route, query and body.
struct RequestCount {
  std::size_t all = 0;
  std::size_t distinct = 0;
  std::map<std::string, int> repeated;  // name -> times sent beyond the first
};
RequestCount count_requests(SandboxFixture &server);
}  // namespace bench_support
