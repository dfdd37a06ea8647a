#pragma once
// The outcome of a health check: what kind of connection the workstation has to the server.
#include <QString>
#include <optional>

enum class ConnectionKind { CONNECTED, NO_NETWORK, DNS, TIMEOUT, SSL, MAINTENANCE, SERVER };

// The member's value as logs show it and pages compare it: "connected", "no_network", "dns_failure",
// "timeout", "ssl_error", "maintenance", "server_unavailable".
QString connection_kind_value(ConnectionKind kind);

struct ConnectionResult {
  ConnectionKind kind = ConnectionKind::SERVER;
  QString message;
  std::optional<int> status_code;  // the HTTP status, none when no usable answer arrived
};
