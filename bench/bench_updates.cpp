// The installer download is streamed to disk and its digest taken over the finished file: a 32 MB
// installer over HTTPS on loopback, download and verification together, should take well under a
// second, so the wait is the network's, never ours. Beside it, a floor timed by turns with it in the same
// benchmark (support/timing.h): the same installer fetched by a bare libcurl handle into a file. The
// two are compared on the medians of the downloading thread's processor time (the transfer, its
// decryption and the writes are on it; the server's threads, which a loaded machine holds up, are not);
// the wall-clock medians are reported beside them. The manifest rules run once per check.
#include "services/update_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "support/timing.h"

#include <curl/curl.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>

namespace bench_updates {

namespace {

void BM_validate_manifest(benchmark::State &state) {
  const Json manifest{
      {"sha256", std::string(64, 'a')},
      {"enabled", true},
      {"product", "Tarvello - POS"},
      {"platform", "windows"},
      {"download_url", "https://cloud.tarvello.example/downloads/TarvelloPOS-Setup-1.0.8.exe"},
      {"latest_version", "1.0.8"},
      {"minimum_supported_version", "1.0.6"}};
  for (auto _ : state)
    if (UpdateService::validate_manifest(manifest) != manifest) {
      state.SkipWithError("the manifest did not pass unchanged");
      break;
    }
}
BENCHMARK(BM_validate_manifest)->Unit(benchmark::kMicrosecond);

// The substitute server over TLS publishing an installer of `megabytes` MiB.
struct Published {
  std::unique_ptr<SandboxFixture> server;
  std::optional<UpdateManifest> manifest;
  qint64 bytes = 0;

  explicit Published(qint64 megabytes) : bytes(megabytes * 1048576) {
    SandboxFixture::Options options;
    options.tls = true;
    server = std::make_unique<SandboxFixture>(options);
    Json record = server->store().get("client_updates");
    record["installer_size"] = bytes;
    server->store().set("client_updates", record);
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", server->base_url().toUtf8());
    qputenv(UpdateService::TEST_CA_FILE_VARIABLE, server->cert_path().toUtf8());
    manifest = UpdateService(server->base_url()).check();
  }
};

size_t to_file(char *data, size_t size, size_t count, void *file) {
  return std::fwrite(data, size, count, static_cast<std::FILE *>(file)) * size;
}

// The updater's download and verification, timed by turns with its floor: the same installer fetched by a
// bare libcurl handle into a file, nothing checked (a part of the updater's own work).
void BM_download_and_verify(benchmark::State &state) {
  Published published(state.range(0));
  if (!published.manifest) {
    state.SkipWithError("no update published");
    return;
  }
  UpdateService service(published.server->base_url());
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("installer.bin")));
  const std::string url = published.manifest->value("download_url", std::string());
  const std::string ca = published.server->cert_path().toStdString();
  bench_support::by_turns(
      state, "download",
      [&] { return QFileInfo(service.download(*published.manifest)).size() == published.bytes; }, "bare",
      [&] {
        // A handle and a connection of its own for each download, as the updater makes.
        CURL *handle = curl_easy_init();
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &to_file);
        std::FILE *file = std::fopen(path.constData(), "wb");
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, file);
        const CURLcode rc = curl_easy_perform(handle);
        std::fclose(file);
        curl_easy_cleanup(handle);
        return rc == CURLE_OK && QFileInfo(QFile::decodeName(path)).size() == published.bytes;
      });
  state.SetBytesProcessed(state.iterations() * published.bytes);
  QDir(UpdateService::download_dir(QStringLiteral("1.0.8"))).removeRecursively();
}
BENCHMARK(BM_download_and_verify)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::core,
       .own_home = true,
       .floors = {
           {"BM_download_and_verify/1", "BM_download_and_verify/1", "download_cpu_ms", 0, "bare_cpu_ms"},
           {"BM_download_and_verify/32", "BM_download_and_verify/32", "download_cpu_ms", 0, "bare_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_updates
