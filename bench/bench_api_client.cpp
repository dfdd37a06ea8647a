// Sequential authenticated GETs against the in-process substitute server: through ApiClient, and the
// same requests with one bare libcurl handle that keeps its connection. The client's own work (locks,
// pooled handles, query and JSON handling) should cost less than a tenth on top of the bare transfer.
#include "api/api_client.h"
#include "api/api_global.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"

#include <curl/curl.h>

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

void BM_ApiClientGet(benchmark::State &state) {
  ApiClient client(server().fixture.base_url());
  client.set_tokens(server().tokens.access_token, server().tokens.refresh_token);
  for (auto _ : state) {
    Json profile = client.get(QStringLiteral("auth/me"));
    benchmark::DoNotOptimize(profile);
  }
  state.counters["requests_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApiClientGet)->UseRealTime()->MinTime(2.0);

void BM_BareCurlGet(benchmark::State &state) {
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
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(handle) != CURLE_OK) state.SkipWithError("request failed");
    Json profile = Json::parse(body);  // the client decodes too
    benchmark::DoNotOptimize(profile);
  }
  state.counters["requests_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
}
BENCHMARK(BM_BareCurlGet)->UseRealTime()->MinTime(2.0);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(argc, argv, {.floors = {{"BM_ApiClientGet", "BM_BareCurlGet", "cpu"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_api_client
