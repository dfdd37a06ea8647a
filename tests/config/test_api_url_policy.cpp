/*
 * Checks how an API address given as text is accepted, put into its normal form or refused, and
 * how the loopback-only switch narrows the address taken from the environment. Each test takes its
 * rows from the function of the same name ending in _data, and Qt Test runs it once per row.
 * Refusals arrive as exceptions whose message is compared whole, so a row pins which rule fired
 * and not merely that one did. Rows that break more than one rule also pin the order of the rules.
 */
#include "config/api_url_policy.h"
#include "config/app_settings.h"
#include "core/validation_error.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

namespace test_api_url_policy {

using namespace Qt::StringLiterals;
using test_support::EnvScope;

namespace {
const QString kComplete = u"Enter a complete HTTP or HTTPS API URL."_s;
const QString kCredentials = u"The API URL cannot contain credentials, a query, or a fragment."_s;
const QString kLocal = u"Local and test server addresses are not valid here."_s;
const QString kInsecure = u"Use a secure https address for a remote server."_s;
const QString kOwner = u"The Owner Portal address is not the customer API address."_s;
const QString kDocs = u"Enter the API base URL, not a documentation or health address."_s;
const QString kPath = u"The API address must end with /api/v1."_s;

}  // namespace

class TestApiUrlPolicy : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void normalize_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("allow_loopback");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");
    // An empty error column marks a row that must be accepted; normalize relies on this to tell
    // the two kinds of row apart.
    auto ok = [](const char *row, const QString &in, bool loop, const QString &out) {
      QTest::newRow(row) << in << loop << out << QString();
    };
    auto bad = [](const char *row, const QString &in, bool loop, const QString &msg) {
      QTest::newRow(row) << in << loop << QString() << msg;
    };
    ok("plain", u"https://cloud.example.com/api/v1"_s, false, u"https://cloud.example.com/api/v1"_s);
    // Blanks go at both ends and all three trailing slashes go with them, so the result ends in
    // /api/v1.
    ok("blanks and trailing slashes", u"  https://cloud.example.com/api/v1/// "_s, false,
       u"https://cloud.example.com/api/v1"_s);
    // The path is lowered along with the scheme and host, so /API/V1 passes the rule on the
    // ending.
    ok("upper-case scheme host path", u"HTTPS://Cloud.Example.COM/API/V1"_s, false,
       u"https://cloud.example.com/api/v1"_s);
    ok("default port kept", u"https://cloud.example.com:443/api/v1"_s, false,
       u"https://cloud.example.com:443/api/v1"_s);
    // The brackets and the port stay while the hex digits are lowered: 2001:DB8::5 becomes
    // 2001:db8::5.
    ok("ipv6 in brackets", u"https://[2001:DB8::5]:8443/api/v1"_s, false,
       u"https://[2001:db8::5]:8443/api/v1"_s);
    ok("loopback http allowed", u"http://127.0.0.1:8000/api/v1/"_s, true, u"http://127.0.0.1:8000/api/v1"_s);
    ok("localhost allowed", u"http://LocalHost:9/api/v1"_s, true, u"http://localhost:9/api/v1"_s);
    ok("ipv6 loopback allowed", u"http://[::1]:8000/api/v1"_s, true, u"http://[::1]:8000/api/v1"_s);

    bad("empty", QString(), false, kComplete);
    bad("no scheme", u"cloud.example.com/api/v1"_s, false, kComplete);
    bad("ftp", u"ftp://cloud.example.com/api/v1"_s, false, kComplete);
    bad("no host", u"https:///api/v1"_s, false, kComplete);
    // 70000 is above 65535, the highest port number, and gets the same message as a port that is
    // no number.
    bad("port out of range", u"https://cloud.example.com:70000/api/v1"_s, false, kComplete);
    bad("port not a number", u"https://cloud.example.com:x1/api/v1"_s, false, kComplete);
    // This address also has a documentation path; the message about credentials shows that their
    // rule is applied first.
    bad("credentials before path rules", u"https://user:pw@cloud.example.com/docs"_s, false, kCredentials);
    bad("query", u"https://cloud.example.com/api/v1?x=1"_s, false, kCredentials);
    bad("fragment", u"https://cloud.example.com/api/v1#top"_s, false, kCredentials);
    bad("loopback not allowed", u"http://127.0.0.1:8000/api/v1"_s, false, kLocal);
    bad("loopback 127/8", u"https://127.9.9.9/api/v1"_s, false, kLocal);
    bad("localhost not allowed", u"https://localhost/api/v1"_s, false, kLocal);
    bad("remote plain http", u"http://cloud.example.com/api/v1"_s, false, kInsecure);
    bad("remote plain http even when loopback allowed", u"http://10.0.0.2/api/v1"_s, true, kInsecure);
    bad("owner portal path", u"https://cloud.example.com/Owner-Portal/api/v1"_s, false, kOwner);
    // The path is right here, so the host name by itself has to trigger the refusal.
    bad("owner portal host", u"https://owner.tarvello.example/api/v1"_s, false, kOwner);
    // The address does not end in /api/v1 either, yet the more specific message about
    // documentation and health addresses wins over the one about the path.
    bad("health under api", u"https://cloud.example.com/api/v1/health"_s, false, kDocs);
    bad("docs", u"https://cloud.example.com/docs/"_s, false, kDocs);
    bad("openapi", u"https://cloud.example.com/OPENAPI.JSON"_s, false, kDocs);
    bad("redoc", u"https://cloud.example.com/redoc"_s, false, kDocs);
    bad("other version", u"https://cloud.example.com/api/v2"_s, false, kPath);
    bad("no path", u"https://cloud.example.com"_s, false, kPath);
  }
  void normalize() {
    QFETCH(QString, input);
    QFETCH(bool, allow_loopback);
    QFETCH(QString, expected);
    QFETCH(QString, error);
    // Both outcomes are checked in both directions. An address accepted against expectation fails
    // on the non-empty error column, and a refusal of a good address fails because its message is
    // compared with an empty text.
    try {
      const QString got = normalize_api_url(input, allow_loopback);
      QVERIFY2(error.isEmpty(), qPrintable(u"accepted as "_s + got));
      QCOMPARE(got, expected);
    } catch (const ValidationError &e) {
      QCOMPARE(e.message(), error);
    }
  }

  void loopback_url_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << u"http://127.0.0.1:8000/api/v1"_s << true;
    QTest::newRow("127.255.0.1 https") << u"https://127.255.0.1/"_s << true;
    QTest::newRow("LOCALHOST") << u"http://LOCALHOST"_s << true;
    QTest::newRow("::1") << u"http://[::1]/"_s << true;
    // The long form is the same address as ::1, so the comparison cannot rest on the spelling.
    QTest::newRow("::1 long form") << u"http://[0:0:0:0:0:0:0:1]/"_s << true;
    QTest::newRow("128.0.0.1") << u"http://128.0.0.1/"_s << false;
    QTest::newRow("group above 255") << u"http://127.0.0.256/"_s << false;
    QTest::newRow("five groups") << u"http://127.0.0.1.5/"_s << false;
    QTest::newRow("letters in a group") << u"http://127.0.0.1a/"_s << false;
    QTest::newRow("empty group") << u"http://127.0..1/"_s << false;
    // The host must be localhost as a whole; a remote name that merely starts with it does not
    // count.
    QTest::newRow("localhost as subdomain") << u"http://localhost.example.com/"_s << false;
    QTest::newRow("ftp scheme") << u"ftp://127.0.0.1/"_s << false;
    // An address that cannot be parsed answers false here, and the test expects no exception.
    QTest::newRow("unreadable") << u"http://[zz/"_s << false;
    QTest::newRow("not an address") << u"hello"_s << false;
  }
  void loopback_url() {
    QFETCH(QString, input);
    QFETCH(bool, loopback);
    QCOMPARE(is_loopback_url(input), loopback);
  }

  void switch_values_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("yes padded") << QByteArray("  Yes ") << true;
    QTest::newRow("TRUE") << QByteArray("TRUE") << true;
    // The word "on" does not switch the mode on; of the values tried here, 1, yes and true do,
    // with case and outer blanks ignored.
    QTest::newRow("on") << QByteArray("on") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("empty") << QByteArray("") << false;
  }
  void switch_values() {
    QFETCH(QByteArray, value);
    QFETCH(bool, on);
    EnvScope mode("TARVELLO_LOOPBACK_ONLY", value);
    QCOMPARE(loopback_only_enabled(), on);
  }

  void loopback_mode_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("api_base_url");
    QTest::addColumn<QString>("address");  // what the mode lets through
    QTest::addColumn<QString>("error");
    QTest::newRow("off: default api")
        << QByteArray() << QByteArray() << AppSettings::DEFAULT_API << QString();
    QTest::newRow("off: remote passes") << QByteArray() << QByteArray("https://cloud.example.com/api/v1")
                                        << u"https://cloud.example.com/api/v1"_s << QString();
    QTest::newRow("on: loopback") << QByteArray("1") << QByteArray(" http://127.0.0.1:8000/api/v1/ ")
                                  << u"http://127.0.0.1:8000/api/v1"_s << QString();
    QTest::newRow("on: remote refused") << QByteArray("1") << QByteArray("https://cloud.example.com/api/v1")
                                        << QString() << LOOPBACK_SAFETY_MESSAGE;
    QTest::newRow("on: unset refused")
        << QByteArray("1") << QByteArray() << QString() << LOOPBACK_SAFETY_MESSAGE;
    // The host is a loopback one, so the refusal comes from the path rule and carries its message
    // instead of the loopback one.
    QTest::newRow("on: bad address") << QByteArray("1") << QByteArray("http://127.0.0.1:8000/v2") << QString()
                                     << kPath;
  }
  void loopback_mode() {
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, api_base_url);
    QFETCH(QString, address);
    QFETCH(QString, error);
    EnvScope m("TARVELLO_LOOPBACK_ONLY", mode);
    EnvScope u("API_BASE_URL", api_base_url);
    try {
      // The inner call takes the address from the environment and the outer one lets it through or
      // throws. With the mode off, a remote address passes unchanged.
      QCOMPARE(require_loopback_url(runtime_default_api()), address);
      QVERIFY(error.isEmpty());
    } catch (const LoopbackPolicyError &e) {
      // Either exception type may end the call; the test compares the message and does not tell
      // the types apart.
      QCOMPARE(e.message(), error);
    } catch (const ValidationError &e) {
      QCOMPARE(e.message(), error);
    }
  }
};

POS_TEST_GUILESS_MAIN(TestApiUrlPolicy)
}  // namespace test_api_url_policy
#include "test_api_url_policy.moc"
