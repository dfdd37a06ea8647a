/*
 * Decides whether an address may serve as the API base and rebuilds accepted ones in a single
 * form. normalize_api_url parses strictly, refuses step by step with a fixed sentence, and then
 * assembles the result from the checked parts. The loopback test is shared with is_loopback_url,
 * on which require_loopback_url relies in the isolated mode.
 */
#include "config/api_url_policy.h"

#include "config/app_settings.h"
#include "core/validation_error.h"
#include "platform/folders.h"

#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Four dot-separated groups of one to three ASCII digits, each at most 255, the first 127. Read by
// hand: this runs at every start, and a regular expression would load and compile its engine for it.
bool is_ipv4_loopback(QStringView host) {
  const QList<QStringView> groups = host.split(u'.');
  if (groups.size() != 4) return false;
  for (QStringView group : groups) {
    if (group.isEmpty() || group.size() > 3) return false;
    for (QChar c : group)
      if (c < u'0' || c > u'9') return false;
    if (group.toInt() > 255) return false;
  }
  return groups.first().toInt() == 127;
}

bool is_loopback_host(const QString &host_in) {
  QString host = host_in.toLower();
  if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
  if (host == u"localhost"_s) return true;
  // QUrl keeps IPv6 hosts in their canonical compressed form.
  if (host == u"::1"_s) return true;
  return is_ipv4_loopback(host);
}

bool http_scheme(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"http"_s || scheme == u"https"_s;
}

QUrl parse(const QString &text) { return QUrl(text, QUrl::StrictMode); }

}  // namespace

QString normalize_api_url(const QString &value, bool allow_loopback) {
  QString text = value.trimmed();
  while (text.endsWith(u'/')) text.chop(1);
  const QUrl url = parse(text);

  if (!url.isValid() || !http_scheme(url) || url.host().isEmpty())
    throw ValidationError(u"Enter a complete HTTP or HTTPS API URL."_s);
  if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
    throw ValidationError(u"The API URL cannot contain credentials, a query, or a fragment."_s);
  // Decided before the scheme test below, which lets plain http through only for a loopback host
  // that the caller has allowed.
  const bool loopback = is_loopback_host(url.host());
  if (loopback && !allow_loopback)
    throw ValidationError(u"Local and test server addresses are not valid here."_s);
  const QString scheme = url.scheme().toLower();
  // Passwords and tokens never travel in clear over the network.
  if (scheme == u"http"_s && !loopback)
    throw ValidationError(u"Use a secure https address for a remote server."_s);

  QString path = url.path();
  while (path.endsWith(u'/')) path.chop(1);
  const QString lower_path = path.toLower();
  const QString host = url.host().toLower();
  // The dot makes the prefix a whole label: "owner.example" is refused, "owners.example" is not.
  if (lower_path.contains(u"owner-portal"_s) || host.startsWith(OWNER_PORTAL_HOST_PREFIX.toLower() + u'.'))
    throw ValidationError(u"The Owner Portal address is not the customer API address."_s);
  // These would fail the path test below as well; testing them first gives the user the more
  // precise sentence.
  for (const auto &tail : {u"/docs"_s, u"/redoc"_s, u"/openapi.json"_s, u"/health"_s}) {
    if (lower_path.endsWith(tail))
      throw ValidationError(u"Enter the API base URL, not a documentation or health address."_s);
  }
  // The whole path must match, so "/shop/api/v1" is refused too.
  if (lower_path != u"/api/v1"_s) throw ValidationError(u"The API address must end with /api/v1."_s);

  QString out = scheme + u"://"_s;
  // QUrl::host() returns IPv6 without brackets, and they must come back to set the port apart:
  // "::1" with port 8000 becomes "[::1]:8000".
  out += host.contains(u':') ? u'[' + host + u']' : host;
  if (url.port() != -1) out += u':' + QString::number(url.port());
  return out + u"/api/v1"_s;
}

bool is_loopback_url(const QString &value) {
  const QUrl url = parse(value.trimmed());
  if (!url.isValid() || !http_scheme(url) || url.host().isEmpty()) return false;
  return is_loopback_host(url.host());
}

bool loopback_only_enabled() { return platform::env_flag("TARVELLO_LOOPBACK_ONLY"); }

QString require_loopback_url(const QString &value) {
  // Outside the loopback mode the value passes through unchecked.
  if (loopback_only_enabled() && !is_loopback_url(value)) throw LoopbackPolicyError(LOOPBACK_SAFETY_MESSAGE);
  return value;
}

QString runtime_default_api() {
  const QString configured = platform::env_value("API_BASE_URL").trimmed();
  // An unusable configured address raises ValidationError to the caller; it is not replaced by the
  // default.
  if (!configured.isEmpty()) return normalize_api_url(configured, true);
  return AppSettings::DEFAULT_API;
}
