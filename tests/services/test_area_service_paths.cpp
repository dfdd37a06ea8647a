// A reference travels as exactly one path segment, percent-encoded once: the server decodes the path
// and finds the reference as it was given, and no reference can reach another path. In-test server on
// 127.0.0.1 (it decodes the path the way a real server does).
#include "api/api_client.h"
#include "api/api_global.h"
#include "api/stub_server.h"
#include "services/area_service.h"
#include "support/test_main.h"

namespace test_area_service_paths {

using namespace Qt::StringLiterals;

class TestAreaServicePaths : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { api_global_init(); }

  void references_as_one_segment_data() {
    QTest::addColumn<QString>("reference");
    QTest::newRow("plain") << u"GRN-7"_s;
    QTest::newRow("slash") << u"a/b"_s;
    QTest::newRow("space") << u"INV 1"_s;
    QTest::newRow("non-ASCII") << u"é"_s;
    QTest::newRow("plus") << u"+"_s;
    QTest::newRow("parent folder") << u".."_s;
    QTest::newRow("this folder") << u"."_s;
    QTest::newRow("query") << u"x?y=1"_s;
    QTest::newRow("an escape as text") << u"%2F"_s;
    QTest::newRow("percent") << u"50%"_s;
    QTest::newRow("fragment") << u"a#b"_s;
    QTest::newRow("climbing") << u"../../auth/me"_s;
  }
  void references_as_one_segment() {
    QFETCH(QString, reference);
    StubServer server([](const httplib::Request &, httplib::Response &res) { reply_json(res, 200, "{}"); });
    ApiClient client(server.base_url());
    AreaService service(client);

    service.detail(u"purchasing/grns"_s, reference);
    service.update(u"purchasing/grns"_s, reference, Json{{"note", "x"}});
    service.action(u"purchasing/grns"_s, reference, u"post"_s);

    const auto seen = server.requests();
    QCOMPARE(seen.size(), size_t(3));
    const std::string prefix = "/api/v1/purchasing/grns/";
    const std::string ref = reference.toStdString();
    for (size_t i = 0; i < seen.size(); ++i) {
      const std::string expected = prefix + ref + (i == 2 ? "/post" : "");
      QCOMPARE(QString::fromStdString(seen[i].path), QString::fromStdString(expected));
      // As sent: one segment after the collection, no query, nothing a client or proxy would fold away.
      const std::string target = seen[i].target;
      QVERIFY2(target.rfind(prefix, 0) == 0, target.c_str());
      std::string segment = target.substr(prefix.size());
      if (i == 2) segment = segment.substr(0, segment.size() - std::string("/post").size());
      QVERIFY2(segment.find_first_of("/?#") == std::string::npos, target.c_str());
      QVERIFY2(segment != "." && segment != "..", target.c_str());
    }
  }
};

POS_TEST_GUILESS_MAIN(TestAreaServicePaths)
}  // namespace test_area_service_paths
#include "test_area_service_paths.moc"
