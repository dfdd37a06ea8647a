// The installer download is streamed to disk and its digest taken over the finished file: a 32 MB
// installer over HTTPS on loopback, download and verification together, should take well under a
// second, so the wait is the network's, never ours. The manifest rules run once per check.
#include "services/update_service.h"
#include "support/bench_main.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

#include <QDir>
#include <memory>

namespace bench_updates {

namespace {

void BM_validate_manifest(benchmark::State &state) {
  const Json manifest{{"sha256", std::string(64, 'a')},
                      {"enabled", true},
                      {"product", "Tarvello - POS"},
                      {"platform", "windows"},
                      {"download_url", "https://cloud.tarvello.example/downloads/TarvelloPOS-Setup-1.0.8.exe"},
                      {"latest_version", "1.0.8"},
                      {"minimum_supported_version", "1.0.6"}};
  for (auto _ : state) benchmark::DoNotOptimize(UpdateService::validate_manifest(manifest));
}
BENCHMARK(BM_validate_manifest)->Unit(benchmark::kMicrosecond);

void BM_download_and_verify(benchmark::State &state) {
  SandboxFixture::Options options;
  options.tls = true;
  SandboxFixture server(options);
  Json record = server.store().get("client_updates");
  record["installer_size"] = state.range(0) * 1048576;
  server.store().set("client_updates", record);
  qputenv("TARVELLO_LOOPBACK_ONLY", "1");
  qputenv("API_BASE_URL", server.base_url().toUtf8());
  qputenv(UpdateService::TEST_CA_FILE_VARIABLE, server.cert_path().toUtf8());
  UpdateService service(server.base_url());
  const auto manifest = service.check();
  if (!manifest) {
    state.SkipWithError("no update published");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(service.download(*manifest));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1048576);
  QDir(UpdateService::download_dir(QStringLiteral("1.0.8"))).removeRecursively();
}
BENCHMARK(BM_download_and_verify)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

int run(int argc, char **argv) {
  test_support::isolate_home();
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

POS_BENCH_MAIN(run)
}  // namespace bench_updates
