/*
 * Sorts the result of a health request into a connection kind, a sentence for the user and, when
 * the answer was usable, its HTTP status. A complete answer is judged by status and then by its
 * JSON body; without one, the libcurl code and the saved OS error decide. Whatever fits no
 * narrower case ends as SERVER.
 */
#include "api/connection.h"

#include "api/health_check.h"
#include "config/branding.h"

#include <cerrno>

using namespace Qt::StringLiterals;

// SERVER leaves the switch to share the final return, which also covers a value outside the enum.
// Without a default label, compilers can warn when a new kind is not handled.
QString connection_kind_value(ConnectionKind kind) {
  switch (kind) {
    case ConnectionKind::CONNECTED:
      return u"connected"_s;
    case ConnectionKind::NO_NETWORK:
      return u"no_network"_s;
    case ConnectionKind::DNS:
      return u"dns_failure"_s;
    case ConnectionKind::TIMEOUT:
      return u"timeout"_s;
    case ConnectionKind::SSL:
      return u"ssl_error"_s;
    case ConnectionKind::MAINTENANCE:
      return u"maintenance"_s;
    case ConnectionKind::SERVER:
      break;
  }
  return u"server_unavailable"_s;
}

namespace {

bool is_tls_failure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

}  // namespace

ConnectionResult classify_health_answer(const HttpResponse &response) {
  const QString &product = PRODUCT_NAME;
  // Carries no status, even for an answer that arrived but whose body is not a JSON object.
  const ConnectionResult unavailable{ConnectionKind::SERVER, product + u" Server Unavailable"_s,
                                     std::nullopt};

  if (response.answered()) {
    const int status = static_cast<int>(response.status);
    // Must come before the general test for 500 and above, which would otherwise claim 503 as
    // well.
    if (status == 503)
      return {ConnectionKind::MAINTENANCE, product + u" is undergoing maintenance."_s, status};
    if (status >= 500) return {ConnectionKind::SERVER, product + u" Server Unavailable"_s, status};
    const Json body = parse_json_limited(response.body);
    if (body.is_discarded() || !body.is_object()) return unavailable;
    auto state = body.find("status");
    // A 200 with {"status":"degraded"} is therefore SERVER, yet keeps status 200.
    if (state != body.end() && state->is_string() && state->get_ref<const std::string &>() == "degraded")
      return {ConnectionKind::SERVER, product + u" database is temporarily unavailable."_s, status};
    return {ConnectionKind::CONNECTED, u"Connected to "_s + product, status};
  }

  const CURLcode code = response.code;
  // Only time-outs while connecting count, including the system's own, which libcurl reports as a
  // failed connect with ETIMEDOUT. A stall after the connection was made falls through to
  // `unavailable`.
  const bool connect_timed_out = (code == CURLE_OPERATION_TIMEDOUT && !response.connected) ||
                                 (code == CURLE_COULDNT_CONNECT && response.os_errno == ETIMEDOUT);
  if (connect_timed_out)
    return {ConnectionKind::TIMEOUT, u"The server did not respond in time."_s, std::nullopt};
  if (is_tls_failure(code))
    return {ConnectionKind::SSL, u"A secure connection could not be verified."_s, std::nullopt};
  if (code == CURLE_COULDNT_RESOLVE_HOST)
    return {ConnectionKind::DNS, u"The server address could not be found."_s, std::nullopt};
  // Other connect errors, such as a refused connection, mean the network was usable and end as
  // SERVER.
  if (code == CURLE_COULDNT_CONNECT &&
      (response.os_errno == ENETUNREACH || response.os_errno == EHOSTUNREACH))
    return {ConnectionKind::NO_NETWORK, u"No Internet Connection"_s, std::nullopt};
  return unavailable;
}
