#pragma once
// A self-signed certificate for serving HTTPS on loopback in tests and demos.
#include <string>

// Writes a fresh P-256 key and a certificate for `common_name` (with the subject alternative names
// IP 127.0.0.1 and DNS localhost), both PEM, valid for 30 days. Throws std::runtime_error on failure.
void write_self_signed_certificate(const std::string &cert_path, const std::string &key_path,
                                   const std::string &common_name = "127.0.0.1");
