// Sequential authenticated GETs against the in-process substitute server: through ApiClient, and the
// same requests with one bare libcurl handle that keeps its connection, by turns. The client's own work
// (locks, pooled handles, query and JSON handling) should cost less than a tenth on top of the bare
// transfer; `client_us` and `bare_us` are the mean microseconds of each.
#include "api/api_client.h"
#include "api/api_global.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace bench_api_client {

namespace {

struct Server {
  SandboxFixture fixture;
  SandboxTokens tokens = fixture.sign_in(demo::admin);
};

Server &server() {
  static Server *instance = [] {
    api_global_init();
    return new Server();  // lives until the process ends
  }();
  return *instance;
}

size_t collect(char *data, size_t size, size_t count, void *user) {
  static_cast<std::string *>(user)->append(data, size * count);
  return size * count;
}

// The two kinds of request alternate, each timed alone, so that load on the machine, which moves
// from one second to the next, falls on both alike.
void BM_ApiClientGetBesideBareCurl(benchmark::State &state) {
  ApiClient client(server().fixture.base_url());
  client.set_tokens(server().tokens.access_token, server().tokens.refresh_token);
  CURL *handle = curl_easy_init();
  const std::string url = server().fixture.base_url().toStdString() + "/auth/me";
  curl_slist *headers =
      curl_slist_append(nullptr, ("Authorization: Bearer " + server().tokens.access_token.toStdString()).c_str());
  std::string body;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  const auto now = [] { return std::chrono::steady_clock::now(); };
  std::chrono::duration<double, std::micro> through_client{}, bare{};
  for (auto _ : state) {
    auto started = now();
    const Json profile = client.get(QStringLiteral("auth/me"));
    through_client += now() - started;
    started = now();
    body.clear();
    const bool answered = curl_easy_perform(handle) == CURLE_OK;
    const Json bare_profile = answered ? Json::parse(body, nullptr, false) : Json();  // the client decodes too
    bare += now() - started;
    if (!answered || !profile.is_object() || profile != bare_profile) {
      state.SkipWithError("the two requests did not answer the same profile");
      break;
    }
  }
  const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["client_us"] = through_client.count() / n;
  state.counters["bare_us"] = bare.count() / n;
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
}
BENCHMARK(BM_ApiClientGetBesideBareCurl)->UseRealTime()->MinTime(4.0);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(argc, argv, {.floors = {{"BM_ApiClientGetBesideBareCurl", "BM_ApiClientGetBesideBareCurl", "client_us", 0, "bare_us"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_api_client
