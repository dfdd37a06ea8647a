#pragma once
// The few product constants and address rules the client needs. Kept in one place so that the
// switch to the shared settings module is a one-file change.
#include <QString>

namespace api_defaults {

// "Tarvello - POS".
QString product_name();
// Seconds allowed to connect (CONNECT_TIMEOUT_SECONDS, default 10), read once per process.
double connect_timeout_seconds();
// Seconds allowed to read, write or wait (READ_TIMEOUT_SECONDS, default 30), read once per process.
double read_timeout_seconds();
// True when the address is http(s) with host "localhost" or a loopback IP address.
bool is_loopback_url(const QString &value);
// True when the isolated loopback mode (TARVELLO_LOOPBACK_ONLY) is switched on.
bool loopback_only_enabled();
// In the isolated loopback mode a remote address fails with the safety sentence (ApiRequestError).
QString require_loopback_url(const QString &value);

}  // namespace api_defaults
