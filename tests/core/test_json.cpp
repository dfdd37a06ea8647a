#include "core/json.h"
#include "support/test_main.h"

class TestJson : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void keeps_key_order() {
    Json j = Json::object();
    j["zeta"] = 1;
    j["alpha"] = 2;
    QCOMPARE(QString::fromStdString(j.dump()), QStringLiteral("{\"zeta\":1,\"alpha\":2}"));
  }
};

POS_TEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"
