#pragma once
// The substitute server over HTTPS as the client's update host: the isolated loopback mode, with the
// server as the API base and its certificate trusted, and the seed's update publication kept so that
// each test can start from it again.
//
//   server_ = std::make_unique<test_support::UpdateHost>();  // in initTestCase
//   server_->reset();                                       // in init
//   server_->set_publication("published", false);
//
// Header-only: only the programs that link the services include it.
#include "services/update_service.h"
#include "support/sandbox_fixture.h"

#include <QtGlobal>

namespace test_support {

class UpdateHost : public SandboxFixture {
 public:
  UpdateHost() : SandboxFixture(https()) {
    seed_ = publication();
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", base_url().toUtf8());
    qputenv(UpdateService::TEST_CA_FILE_VARIABLE, cert_path().toUtf8());
  }

  Json publication() { return store().get("client_updates"); }
  void set_publication(const char *key, const Json &value) {
    Json record = publication();
    record[key] = value;
    store().set("client_updates", record);
  }
  // The seed's publication again, no faults, nothing on record.
  void reset() {
    store().set("client_updates", seed_);
    faults().clear();
    clear_requests();
  }

 private:
  static Options https() {
    Options options;
    options.tls = true;
    return options;
  }

  Json seed_;
};

}  // namespace test_support
