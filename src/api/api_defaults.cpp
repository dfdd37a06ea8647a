/*
 * Reads the connect and read time-outs from the environment and judges from an address's text
 * alone, with no name lookup, whether it points at this machine. The guard at the end joins that
 * test to the mode switch.
 */
#include "api/api_defaults.h"

#include "api/api_request_error.h"
#include "platform/folders.h"

#include <QUrl>

#include <arpa/inet.h>
#include <cstring>

using namespace Qt::StringLiterals;

namespace api_defaults {
namespace {

double seconds_from_env(const char *name, double fallback) {
  bool ok = false;
  const double value = platform::env_value(name).trimmed().toDouble(&ok);
  return ok && value > 0 ? value : fallback;
}

}  // namespace

QString product_name() { return u"Tarvello - POS"_s; }

double connect_timeout_seconds() {
  static const double value = seconds_from_env("CONNECT_TIMEOUT_SECONDS", 10.0);
  return value;
}

double read_timeout_seconds() {
  static const double value = seconds_from_env("READ_TIMEOUT_SECONDS", 30.0);
  return value;
}

bool is_loopback_url(const QString &value) {
  // StrictMode makes a malformed address invalid instead of repairing it, so it counts as not
  // loopback.
  const QUrl url(value.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http"_s && scheme != u"https"_s) return false;
  const QString host = url.host().toLower();
  if (host.isEmpty()) return false;
  if (host == u"localhost"_s) return true;
  const QByteArray text = host.toLatin1();
  unsigned char v4[4];
  if (inet_pton(AF_INET, text.constData(), v4) == 1) return v4[0] == 127;
  unsigned char v6[16];
  static const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return inet_pton(AF_INET6, text.constData(), v6) == 1 && std::memcmp(v6, loopback6, 16) == 0;
}

bool loopback_only_enabled() { return platform::env_flag("TARVELLO_LOOPBACK_ONLY"); }

QString require_loopback_url(const QString &value) {
  // With the mode off, the value goes back unchecked, even when malformed.
  if (loopback_only_enabled() && !is_loopback_url(value))
    throw ApiRequestError(u"Automated test safety blocked a non-loopback API address."_s);
  return value;
}

}  // namespace api_defaults
