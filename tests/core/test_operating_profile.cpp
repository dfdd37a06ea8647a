/*
 * Checks how OperatingProfile reads a status JSON: the mode, the kitchen ticket switch, the
 * capabilities, and the default company, branch and terminal. The _data slots supply status
 * objects, many with absent, null or wrongly typed parts, and the matching slots build a profile
 * from each and compare its answers. Bad input is expected to fall back to a default rather than
 * throw. The defaults differ: mode and tickets fall back to false, while an unlisted capability
 * counts as allowed.
 */
#include "core/operating_profile.h"
#include "support/test_main.h"

namespace test_operating_profile {

namespace {
// Throws on malformed text, so a mistake in a row's JSON shows up as an error instead of passing
// for an empty status.
Json parse(const char *text) { return Json::parse(text); }
}  // namespace

class TestOperatingProfile : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void reads_mode_and_kitchen_tickets_data() {
    QTest::addColumn<Json>("status");
    QTest::addColumn<bool>("simple");
    QTest::addColumn<bool>("kot");
    QTest::newRow("empty status") << Json::object() << false << false;
    QTest::newRow("null status") << Json() << false << false;
    QTest::newRow("no operating_profile") << parse(R"({"update_available": true})") << false << false;
    // The list does contain a SIMPLE entry, but a profile that is not an object is ignored as a
    // whole, not searched.
    QTest::newRow("operating_profile is a list")
        << parse(R"({"operating_profile": [{"operating_mode": "SIMPLE"}]})") << false << false;
    QTest::newRow("operating_profile is a text")
        << parse(R"({"operating_profile": "SIMPLE"})") << false << false;
    QTest::newRow("SIMPLE with tickets")
        << parse(R"({"operating_profile": {"operating_mode": "SIMPLE", "kot_enabled": true}})") << true
        << true;
    // The mode is compared with exact case.
    QTest::newRow("lower-case simple is not simple")
        << parse(R"({"operating_profile": {"operating_mode": "simple"}})") << false << false;
    QTest::newRow("ADVANCED, tickets false")
        << parse(R"({"operating_profile": {"operating_mode": "ADVANCED", "kot_enabled": false}})") << false
        << false;
    // Only the JSON value true turns tickets on. The text "true" and the number 1 do not, which is
    // stricter than the capability rule tested below.
    QTest::newRow("tickets as text true")
        << parse(R"({"operating_profile": {"kot_enabled": "true"}})") << false << false;
    QTest::newRow("tickets as 1") << parse(R"({"operating_profile": {"kot_enabled": 1}})") << false << false;
    QTest::newRow("tickets null") << parse(R"({"operating_profile": {"kot_enabled": null}})") << false
                                  << false;
  }
  void reads_mode_and_kitchen_tickets() {
    QFETCH(Json, status);
    QFETCH(bool, simple);
    QFETCH(bool, kot);
    const OperatingProfile profile(status);
    QCOMPARE(profile.is_simple(), simple);
    QCOMPARE(profile.kot_enabled(), kot);
    // Holds for every row, including those where operating_profile is absent, a list or a text, so
    // callers can look up keys in data() without checking its type first.
    QVERIFY(profile.data().is_object());
  }

  void capabilities_data() {
    QTest::addColumn<Json>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");
    // A listed capability is refused when its value is false, null, 0 or an empty text.
    const Json caps = parse(R"({"operating_profile": {"effective_capabilities":
        {"reports": false, "customers": null, "products": 0, "purchasing": "", "pos_sales": true, "counter_x": 1}}})");
    QTest::newRow("false") << caps << QStringLiteral("reports") << false;
    QTest::newRow("null") << caps << QStringLiteral("customers") << false;
    QTest::newRow("zero") << caps << QStringLiteral("products") << false;
    QTest::newRow("empty text") << caps << QStringLiteral("purchasing") << false;
    QTest::newRow("true") << caps << QStringLiteral("pos_sales") << true;
    // The map has "counter_x" but no "counter", so the name counts as unlisted and is allowed.
    QTest::newRow("absent name") << caps << QStringLiteral("counter") << true;
    QTest::newRow("no capabilities") << parse(R"({"operating_profile": {}})") << QStringLiteral("reports")
                                     << true;
    // A null in place of the whole map acts like no map and allows the name, whereas null for a
    // single name, as in "customers" above, refuses it.
    QTest::newRow("capabilities null") << parse(R"({"operating_profile": {"effective_capabilities": null}})")
                                       << QStringLiteral("reports") << true;
    QTest::newRow("empty status") << Json::object() << QStringLiteral("dashboard") << true;
  }
  void capabilities() {
    QFETCH(Json, status);
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    QCOMPARE(OperatingProfile(status).has_capability(name), allowed);
  }

  void simple_defaults_data() {
    QTest::addColumn<Json>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("display");
    // An empty object and a null both count as no default, so branch and terminal are expected to
    // be absent just like a name that is not there.
    const Json defaults = parse(R"({"operating_profile": {"operating_mode": "SIMPLE", "simple_defaults": {
        "company": {"reference": "cmp_9f", "code": "DEMO", "name": "Demo Traders"},
        "branch": {},
        "terminal": null}}})");
    QTest::newRow("company joined by an em dash")
        << defaults << QStringLiteral("company") << true << QStringLiteral("cmp_9f")
        << QStringLiteral("DEMO \u2014 Demo Traders");
    QTest::newRow("empty branch") << defaults << QStringLiteral("branch") << false << QString() << QString();
    QTest::newRow("null terminal") << defaults << QStringLiteral("terminal") << false << QString()
                                   << QString();
    QTest::newRow("simple_defaults null") << parse(R"({"operating_profile": {"simple_defaults": null}})")
                                          << QStringLiteral("company") << false << QString() << QString();
    QTest::newRow("empty status") << Json::object() << QStringLiteral("branch") << false << QString()
                                  << QString();
  }
  void simple_defaults() {
    QFETCH(Json, status);
    QFETCH(QString, name);
    QFETCH(bool, present);
    QFETCH(QString, key);
    QFETCH(QString, display);
    const OperatingProfile profile(status);
    QCOMPARE(profile.default_(name).has_value(), present);
    // selection reshapes the default for display: key comes from reference, display_value joins
    // code and name with an em dash, and code is carried over. With reference "cmp_9f", code
    // "DEMO" and name "Demo Traders", the key is "cmp_9f" and the display text "DEMO — Demo
    // Traders".
    const std::optional<Json> item = profile.selection(name);
    QCOMPARE(item.has_value(), present);
    // Must come before the lines below, which dereference the optional; doing that on an empty one
    // is undefined behaviour.
    if (!present) return;
    QCOMPARE(QString::fromStdString(item->at("key").get<std::string>()), key);
    QCOMPARE(QString::fromStdString(item->at("display_value").get<std::string>()), display);
    QCOMPARE(item->at("code"), profile.default_(name)->at("code"));
  }

  // Changes the source JSON after the profile is built. The profile must still report SIMPLE, so
  // it has to hold its own copy and not a reference into the caller's status.
  void snapshot_is_independent_of_the_source() {
    Json status = parse(R"({"operating_profile": {"operating_mode": "SIMPLE"}})");
    const OperatingProfile profile(status);
    status["operating_profile"]["operating_mode"] = "ADVANCED";
    QVERIFY(profile.is_simple());
  }
};

POS_TEST_GUILESS_MAIN(TestOperatingProfile)
}  // namespace test_operating_profile
#include "test_operating_profile.moc"
