// The client-update publication: the manifest of the newest Windows build and the installer bytes.
// The installer is a made-up file of a fixed size whose digest and size the manifest announces; the
// store's "client_updates" record lets a test change any manifest member, send the bytes without a
// length (chunked), slowly (a pause before each chunk) or break the connection part-way.
#include "sandbox.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char *const kFilesRoute = "client-updates/windows/files/";
const char *const kFileRoutePattern = "client-updates/windows/files/([^/]+)";

// Deterministic bytes that start like a Windows executable.
std::shared_ptr<const std::string> make_installer_bytes(std::size_t size) {
  auto bytes = std::make_shared<std::string>(size, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ size;
  for (std::size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    (*bytes)[i] = static_cast<char>(state & 0xFF);
  }
  if (size >= 2) {
    (*bytes)[0] = 'M';
    (*bytes)[1] = 'Z';
  }
  return bytes;
}

// The last size asked for is kept: every manifest and download of it serves the same bytes.
std::shared_ptr<const std::string> installer_bytes(std::size_t size) {
  static std::mutex mutex;
  static std::shared_ptr<const std::string> cached;
  std::lock_guard lock(mutex);
  if (!cached || cached->size() != size) cached = make_installer_bytes(size);
  return cached;
}

std::string sha256_hex(const std::string &data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0F];
  }
  return out;
}

Json publication(Sandbox &sb) {
  const Json record = sb.store().get("client_updates");
  return record.is_object() ? record : Json::object();
}

std::size_t installer_size(const Json &record) {
  const Json size = record.value("installer_size", Json(1048576));
  return size.is_number_unsigned() || size.is_number_integer() ? size.get<std::size_t>() : 1048576;
}

std::string file_name(const Json &record) {
  return record.value("file_name", std::string("TarvelloPOS-Setup.exe"));
}

}  // namespace

static SandboxRoutes update_routes("updates", [](Sandbox &sb) {
  sb.get("client-updates/windows/latest", [&sb](Call &call) {
    const Json record = publication(sb);
    if (!record.value("published", false)) {
      call.error(404, "No update is published.");
      return;
    }
    const auto bytes = installer_bytes(installer_size(record));
    Json manifest = Json::object();
    manifest["sha256"] = sha256_hex(*bytes);
    manifest["enabled"] = true;
    manifest["product"] = "Tarvello - POS";
    manifest["platform"] = "windows";
    manifest["download_url"] = sb.base_url() + "/" + kFilesRoute + file_name(record);
    manifest["latest_version"] = "1.0.8";
    manifest["minimum_supported_version"] = "1.0.6";
    manifest["file_size"] = bytes->size();
    manifest["mandatory"] = false;
    manifest["release_notes"] = "";
    // What a test or the seed sets wins; a member set to the text "<absent>" is left out.
    const Json overrides = record.value("manifest", Json::object());
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
      if (it.value() == Json("<absent>"))
        manifest.erase(it.key());
      else
        manifest[it.key()] = it.value();
    }
    call.reply(200, manifest);
  });

  sb.get(kFileRoutePattern, [&sb](Call &call) {
    const Json record = publication(sb);
    if (!record.value("published", false) || call.captures.at(0) != file_name(record)) {
      call.error(404, "Not Found");
      return;
    }
    const auto bytes = installer_bytes(installer_size(record));
    // Bytes sent before the connection is cut; the whole file when not set.
    const std::size_t cut_after = record.value("cut_after_bytes", bytes->size());
    const int pause_ms = record.value("chunk_delay_ms", 0);
    constexpr std::size_t kChunk = 32 * 1024;
    auto pause = [pause_ms] {
      if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    };
    call.res.status = 200;
    if (record.value("chunked", false)) {
      call.res.set_chunked_content_provider(
          "application/octet-stream", [bytes, cut_after, pause](std::size_t offset, httplib::DataSink &sink) {
            if (offset >= bytes->size()) {
              sink.done();
              return true;
            }
            if (offset >= cut_after) return false;
            pause();
            const std::size_t n = std::min({kChunk, bytes->size() - offset, cut_after - offset});
            return sink.write(bytes->data() + offset, n);
          });
    } else {
      call.res.set_content_provider(
          bytes->size(), "application/octet-stream",
          [bytes, cut_after, pause](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            if (offset >= cut_after) return false;
            pause();
            const std::size_t n = std::min({kChunk, length, cut_after - offset});
            return sink.write(bytes->data() + offset, n);
          });
    }
  });
});
