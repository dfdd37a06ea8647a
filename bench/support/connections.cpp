/*
 * Works out from the server's request log which requests opened connections and which were sent
 * more than once. ConnectionWatch keeps the client ports logged up to its last restart; openers()
 * walks the log and credits a port outside that set to the first request found on it. The accepted
 * count comes from the server itself, so the two can differ.
 */
#include "support/connections.h"

#include <cctype>
#include <tuple>

namespace bench_support {

namespace {
// A server reference: a long run of letters and digits with at least one digit.
bool is_reference(const std::string &segment) {
  // A short segment such as "products" stays as it is, and so does a long word without a digit.
  if (segment.size() < 16) return false;
  bool digit = false;
  for (const char c : segment) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    digit = digit || std::isdigit(static_cast<unsigned char>(c));
  }
  return digit;
}
}  // namespace

std::string request_name(const RecordedRequest &request) {
  std::string name = request.method + ' ';
  std::size_t start = 0;
  // With <=, a route ending in '/' gives a last empty segment and so keeps its slash; start then
  // passes size() and the loop ends.
  while (start <= request.route.size()) {
    std::size_t end = request.route.find('/', start);
    if (end == std::string::npos) end = request.route.size();
    const std::string segment = request.route.substr(start, end - start);
    if (start > 0) name += '/';
    name += is_reference(segment) ? "{ref}" : segment;
    start = end + 1;
  }
  return name;
}

void ConnectionWatch::restart() {
  known_.clear();
  for (const RecordedRequest &request : server_.requests().all()) known_.insert(request.remote_port);
  server_.faults().reset_connection_count();
}

std::map<std::string, int> ConnectionWatch::openers() const {
  std::map<std::string, int> opened;
  // Works on a copy, so asking twice gives the same answer and known_ changes in restart() alone.
  std::set<int> seen = known_;
  for (const RecordedRequest &request : server_.requests().all())
    if (seen.insert(request.remote_port).second) ++opened[request_name(request)];
  return opened;
}

std::string ConnectionWatch::openers_text() const {
  std::string text;
  int named = 0;
  for (const auto &[name, count] : openers()) {
    text += (text.empty() ? "" : ", ") + name + " x" + std::to_string(count);
    named += count;
  }
  // With 3 connections accepted and 2 credited to requests, this adds "1 with no request".
  if (const int silent = accepted() - named; silent > 0)
    text += (text.empty() ? "" : ", ") + std::to_string(silent) + " with no request";
  return text.empty() ? "none" : text;
}

RequestCount count_requests(SandboxFixture &server) {
  RequestCount count;
  std::map<std::tuple<std::string, std::string, std::string, std::string>, int> sent;
  for (const RecordedRequest &request : server.requests().all()) {
    ++count.all;
    // The same request sent three times adds 2 to repeated and 1 to distinct.
    if (++sent[{request.method, request.route, request.query, request.body}] > 1)
      ++count.repeated[request_name(request)];
  }
  count.distinct = sent.size();
  return count;
}

}  // namespace bench_support
