// Sequential authenticated GETs against the in-process substitute server: through ApiClient, and the
// same request with one bare libcurl handle that keeps its connection, by turns. The bare handle makes
// the transfer the client makes (the same request bytes, the same connection options) and decodes the
// answer as the client does, so the client GET is the bare transfer plus the client's own work (locks,
// pooled handles, URL and header building, the guards on the transfer).
// The pair is judged on the calling thread's processor time, `client_cpu_us` beside `bare_cpu_us` (the
// medians of each), where the client's own work is. Each side has its own connection, served by its own
// server thread, and where the scheduler puts that thread moves the caller's processor time: a server
// thread sharing the caller's processor cools its caches, one on another processor is woken across
// processors. Two bare handles by turns read up to 1.5x apart that way, one way or the other, from run
// to run. So the whole process, the server's threads with it, runs on one processor, where both sides
// meet the same conditions: there two bare handles read within 2% of each other.
// On the wall clock (`client_us`, `bare_us`, and `extra_us`, the median of what the client took over the
// bare request beside it) each side also waits for its server thread to be scheduled.
#include "api/api_client.h"
#include "api/api_global.h"
#include "core/json.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"

#include <curl/curl.h>

#include <string>
#include <vector>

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

// The two kinds of request take turns, each timed alone, in the order client-bare, bare-client,
// bare-client, client-bare, ...: neither is always sent first or right after the other's answer, and
// load on the machine, which moves from one second to the next, falls on both alike.
void BM_ApiClientGetBesideBareCurl(benchmark::State &state) {
  ApiClient client(server().fixture.base_url());
  client.set_tokens(server().tokens.access_token, server().tokens.refresh_token);
  CURL *handle = curl_easy_init();
  const std::string url = server().fixture.base_url().toStdString() + "/auth/me";
  // The headers and connection options the client's pool gives a GET.
  curl_slist *headers = curl_slist_append(nullptr, "Expect:");
  headers = curl_slist_append(
      headers, ("Authorization: Bearer " + server().tokens.access_token.toStdString()).c_str());
  std::string body;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  bench_support::Side through_client, bare;
  Json profile, bare_profile;
  std::size_t turn = 0;
  for (auto _ : state) {
    // Whichever is sent second in a pair was measured a few microseconds slower.
    bench_support::one_turn(
        turn++,
        [&] {
          bench_support::timed(through_client, [&] { profile = client.get(QStringLiteral("auth/me")); });
        },
        [&] {
          bench_support::timed(bare, [&] {
            body.clear();
            const bool answered = curl_easy_perform(handle) == CURLE_OK;
            bare_profile = answered ? parse_json_limited(body) : Json();  // decoded as the client decodes
          });
        });
    if (!profile.is_object() || profile != bare_profile) {
      state.SkipWithError("the two requests did not answer the same profile");
      break;
    }
  }
  const auto us = [](const std::vector<double> &ms) { return bench_support::median(ms) * 1000; };
  std::vector<double> extra(through_client.wall_ms.size());
  for (std::size_t i = 0; i < extra.size(); ++i) extra[i] = through_client.wall_ms[i] - bare.wall_ms[i];
  state.counters["client_us"] = us(through_client.wall_ms);
  state.counters["bare_us"] = us(bare.wall_ms);
  state.counters["extra_us"] = us(extra);
  state.counters["client_cpu_us"] = us(through_client.cpu_ms);
  state.counters["bare_cpu_us"] = us(bare.cpu_ms);
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
}
BENCHMARK(BM_ApiClientGetBesideBareCurl)->UseRealTime()->MinTime(4.0);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.floors = {{"BM_ApiClientGetBesideBareCurl", "BM_ApiClientGetBesideBareCurl", "client_cpu_us", 0,
                   "bare_cpu_us"}},
       .prepare = bench_support::stay_on_one_processor});
}

POS_BENCH_MAIN(run)
}  // namespace bench_api_client
