/*
 * Feeds JSON and Qt values to the date and time formatters and compares the text they return, row
 * by row. The formatters read a shared business time zone, so a test sets the zone before
 * formatting and cleanup() clears it afterwards. LogCapture listens on the formatters' logger,
 * which lets tests tell silent fallbacks from warned ones. Further tables cover how the zone is
 * picked from user and status settings, which field names count as dates, and how wrongly decoded
 * punctuation is repaired.
 */
#include "core/datetime_display.h"
#include "core/logging.h"
#include "support/test_main.h"

#include <spdlog/sinks/ringbuffer_sink.h>

// Reads a column of the current data row by name.
#define FETCH_AS(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))

namespace test_datetime_display {

namespace {

// The em dash is built from its code point, so the comparison does not depend on the encoding of
// the source. The formatters return it when a value is absent or cannot be read as a date.
const QString kDash(QChar(0x2014));

// The text must be JSON, so a string value carries its own quotes inside the raw literal:
// R"("2026-02-30")" is a string, while 12.5 is a number and null is null.
Json json_of(const QString &text) { return Json::parse(text.toStdString()); }
Json json_of(const char *text) { return Json::parse(text); }

// Collects the warnings of the display helpers' logger for one test.
class LogCapture {
 public:
  // The new sink joins whatever sinks the logger already has. The list returned by sinks() has no
  // lock of its own, so nothing else may log through this logger while it changes. The buffer
  // holds the latest 64 messages and drops older ones.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    // The pattern keeps the bare message without time or level, so tests can compare lines
    // exactly.
    sink_->set_pattern("%v");
    logging::logger("tarvello.datetime_display")->sinks().push_back(sink_);
  }
  // Takes out only this object's sink, found by pointer. Without this the logger would keep the
  // sink alive and go on writing to it in later tests.
  ~LogCapture() {
    auto &sinks = logging::logger("tarvello.datetime_display")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  // Returns the messages oldest first, which lets tests check their order. A formatted line ends
  // with a line break, and trimmed() removes it.
  QStringList lines() const {
    QStringList out;
    for (const auto &line : sink_->last_formatted()) out << QString::fromStdString(line).trimmed();
    return out;
  }

 private:
  // Shared with the logger while attached. The copy held here is needed to read the messages and
  // to find the sink again for removal.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without that ending, which then runs once per row.
class TestDatetimeDisplay : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test calls this after each row as well as after plain tests, also when the test failed. A
  // zone set by one row therefore cannot change the result of the next.
  void cleanup() { set_business_time_zone(std::nullopt); }

  // Each row gives one input and its three renderings. The value column holds JSON text, so that
  // null and numbers can be tested beside strings.
  void layouts_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("value");  // JSON
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("compact");
    QTest::addColumn<QString>("date");

    // Karachi is five hours ahead: 22:30 UTC becomes 03:30 on the next day, so the date-only
    // layout has to move to 6 March too.
    QTest::newRow("utc 'Z' into Karachi") << "Asia/Karachi"
                                          << R"("2026-03-05T22:30:00Z")"
                                          << "06 Mar 2026, 03:30 AM"
                                          << "06-Mar-2026 03:30 AM"
                                          << "06 Mar 2026";
    QTest::newRow("lower-case z") << "Asia/Karachi"
                                  << R"("2026-03-05T22:30:00z")"
                                  << "06 Mar 2026, 03:30 AM"
                                  << "06-Mar-2026 03:30 AM"
                                  << "06 Mar 2026";
    // 14:07 at +02:00 is 12:07 UTC and so 17:07 in Karachi. Outer blanks are ignored, a blank may
    // stand in for the T, and seconds and fraction are dropped, not rounded.
    QTest::newRow("offset, blank separator, fraction") << "Asia/Karachi"
                                                       << R"(" 2026-03-05 14:07:09.123456+02:00 ")"
                                                       << "05 Mar 2026, 05:07 PM"
                                                       << "05-Mar-2026 05:07 PM"
                                                       << "05 Mar 2026";
    // 20:00 at -04:30 is 00:30 UTC on 6 March, then 05:30 in Karachi. The minutes of the offset
    // must be counted as well as its hours.
    QTest::newRow("no seconds, negative offset") << "Asia/Karachi"
                                                 << R"("2026-03-05T20:00-04:30")"
                                                 << "06 Mar 2026, 05:30 AM"
                                                 << "06-Mar-2026 05:30 AM"
                                                 << "06 Mar 2026";
    // The same UTC hour gives 07:00 in January and 08:00 in July, so the offset must be the one in
    // force at the instant itself and not a fixed one per zone.
    QTest::newRow("New York winter (EST)") << "America/New_York"
                                           << R"("2026-01-15T12:00:00Z")"
                                           << "15 Jan 2026, 07:00 AM"
                                           << "15-Jan-2026 07:00 AM"
                                           << "15 Jan 2026";
    QTest::newRow("New York summer (EDT)") << "America/New_York"
                                           << R"("2026-07-15T12:00:00Z")"
                                           << "15 Jul 2026, 08:00 AM"
                                           << "15-Jul-2026 08:00 AM"
                                           << "15 Jul 2026";
    QTest::newRow("New York, date moves back a day") << "America/New_York"
                                                     << R"("2026-03-06T03:30:00+00:00")"
                                                     << "05 Mar 2026, 10:30 PM"
                                                     << "05-Mar-2026 10:30 PM"
                                                     << "05 Mar 2026";
    // Without a Z or an offset the text is taken as clock time already in the business zone, so
    // nothing is shifted. The New York row shows the same clock for the same text.
    QTest::newRow("naive time keeps its clock (Karachi)") << "Asia/Karachi"
                                                          << R"("2026-03-05T22:30:00")"
                                                          << "05 Mar 2026, 10:30 PM"
                                                          << "05-Mar-2026 10:30 PM"
                                                          << "05 Mar 2026";
    QTest::newRow("naive time keeps its clock (New York)") << "America/New_York"
                                                           << R"("2026-03-05T22:30:00")"
                                                           << "05 Mar 2026, 10:30 PM"
                                                           << "05-Mar-2026 10:30 PM"
                                                           << "05 Mar 2026";
    // On this day New York clocks jump from 02:00 to 03:00, so 02:30 does not exist there. The
    // text must still print as written, which a round trip through the zone could change.
    QTest::newRow("naive time inside the spring-forward gap") << "America/New_York"
                                                              << R"("2026-03-08T02:30:00")"
                                                              << "08 Mar 2026, 02:30 AM"
                                                              << "08-Mar-2026 02:30 AM"
                                                              << "08 Mar 2026";
    // A date without a time prints as midnight and stays on its day. If it were read as midnight
    // UTC, New York would show 4 March.
    QTest::newRow("calendar date") << "America/New_York"
                                   << R"("2026-03-05")"
                                   << "05 Mar 2026, 12:00 AM"
                                   << "05-Mar-2026 12:00 AM"
                                   << "05 Mar 2026";
    QTest::newRow("noon is PM, midnight AM") << "Asia/Karachi"
                                             << R"("2026-12-31T12:00:00")"
                                             << "31 Dec 2026, 12:00 PM"
                                             << "31-Dec-2026 12:00 PM"
                                             << "31 Dec 2026";
    QTest::newRow("null") << "Asia/Karachi"
                          << "null" << kDash << kDash << kDash;
    QTest::newRow("empty text") << "Asia/Karachi"
                                << R"("")" << kDash << kDash << kDash;
    QTest::newRow("blanks") << "Asia/Karachi"
                            << R"("   ")" << kDash << kDash << kDash;
    QTest::newRow("not a date") << "Asia/Karachi"
                                << R"("next tuesday")" << kDash << kDash << kDash;
    QTest::newRow("impossible date") << "Asia/Karachi"
                                     << R"("2026-02-30")" << kDash << kDash << kDash;
    // The date part is valid here, yet the date-only layout gives a dash as well: a bad time
    // spoils the whole value.
    QTest::newRow("impossible hour") << "Asia/Karachi"
                                     << R"("2026-02-03T25:00:00")" << kDash << kDash << kDash;
    // A number is not read as a count of seconds since some epoch; it is treated as unreadable.
    QTest::newRow("a number") << "Asia/Karachi"
                              << "12.5" << kDash << kDash << kDash;
    // 23:00 UTC plus five hours is 04:00 on 1 January 10000. The text itself is readable, so the
    // year has to be checked after the conversion.
    QTest::newRow("past year 9999 after conversion")
        << "Asia/Karachi"
        << R"("9999-12-31T23:00:00Z")" << kDash << kDash << kDash;
  }
  void layouts() {
    QFETCH(QString, zone);
    QFETCH(QString, value);
    // The zone comes first because the formatters read it when called. The check also stops the
    // row when the machine's time zone data lacks the zone, instead of letting it fail on
    // confusing text.
    QVERIFY(set_business_time_zone(zone));
    const Json v = json_of(value);
    // FETCH_AS casts an untyped pointer, so its type must be the one the column was added with.
    QCOMPARE(format_display_datetime(v), FETCH_AS(QString, full));
    QCOMPARE(format_display_datetime(v, true), FETCH_AS(QString, compact));
    QCOMPARE(format_display_date(v), FETCH_AS(QString, date));
  }

  void qt_values() {
    QVERIFY(set_business_time_zone(QStringLiteral("Asia/Karachi")));
    const QDateTime utc(QDate(2026, 3, 5), QTime(22, 30), Qt::UTC);
    QCOMPARE(format_display_datetime(utc), QStringLiteral("06 Mar 2026, 03:30 AM"));
    QCOMPARE(format_display_date(utc), QStringLiteral("06 Mar 2026"));
    // A QDateTime built without a time spec is in local time. It is handled like text without an
    // offset: 22:30 stays 22:30, whatever zone the machine is in.
    const QDateTime local(QDate(2026, 3, 5), QTime(22, 30));
    QCOMPARE(format_display_datetime(local, true), QStringLiteral("05-Mar-2026 10:30 PM"));
    QCOMPARE(format_display_datetime(QDate(2026, 3, 5)), QStringLiteral("05 Mar 2026, 12:00 AM"));
    QCOMPARE(format_display_date(QDate(2026, 3, 5)), QStringLiteral("05 Mar 2026"));
    // A default QDate is invalid and gives the dash, as JSON null does.
    QCOMPARE(format_display_date(QDate()), kDash);
  }

  // The returned texts are ignored here, as only the warnings matter. A warning names the kind of
  // value and its JSON type but does not repeat the value itself.
  void unreadable_values_are_logged() {
    // The capture has to exist before the calls, since the sink receives only what is logged while
    // it is attached.
    LogCapture log;
    format_display_datetime(json_of(R"("not a date")"));
    format_display_date(json_of(R"("2026-02-30")"));
    format_display_datetime(json_of("12.5"));
    format_display_datetime(json_of(R"("  ")"));  // blank: no warning
    format_display_date(Json());                  // absent: no warning
    QCOMPARE(log.lines(),
             QStringList({QStringLiteral("Unable to parse a customer-facing timestamp of type string."),
                          QStringLiteral("Unable to parse a customer-facing date of type string."),
                          QStringLiteral("Unable to parse a customer-facing timestamp of type number.")}));
  }

  // Accepted and warned are separate columns because a blank name is refused without a warning: it
  // means that nothing was configured, not that the setting is wrong.
  void zone_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("warned");
    QTest::newRow("known") << "Asia/Karachi" << true << false;
    QTest::newRow("known, padded") << "  Europe/London " << true << false;
    QTest::newRow("blank") << "   " << false << false;
    QTest::newRow("unknown") << "Mars/Olympus_Mons" << false << true;
    // Names shaped like file paths are refused with the same warning as an unknown zone, even when
    // the path looks like that of a zone file.
    QTest::newRow("a path") << "../../../etc/passwd" << false << true;
    QTest::newRow("absolute path") << "/usr/share/zoneinfo/UTC" << false << true;
  }
  void zone_names() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(bool, warned);
    // Starting from another zone shows that a refused name also clears the old one. Without this
    // step an implementation that left the zone untouched would pass.
    set_business_time_zone(QStringLiteral("Asia/Tokyo"));
    LogCapture log;
    QCOMPARE(set_display_timezone(name), accepted);
    QCOMPARE(business_time_zone().has_value(), accepted);
    // The stored id is the trimmed name, so "  Europe/London " is kept as Europe/London.
    if (accepted) QCOMPARE(business_time_zone()->id(), name.trimmed().toUtf8());
    QCOMPARE(log.lines(),
             warned ? QStringList{QStringLiteral(
                          "Configured display timezone is unavailable; using application-local time.")}
                    : QStringList{});
    // An absent name also returns false and clears the zone. In accepted rows this runs with a
    // zone set, so the clearing is really exercised.
    QVERIFY(!set_display_timezone(std::nullopt));
    QVERIFY(!business_time_zone());
  }

  // The chosen column is the returned text, and warnings counts the refused names met on the way
  // to it.
  void configure_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("warnings");
    QTest::newRow("branch first") << R"({"branch_timezone":"Asia/Karachi","company_timezone":"Asia/Dubai"})"
                                  << "null"
                                  << "Asia/Karachi" << 0;
    // The unknown branch zone costs one warning, then the company zone is tried. One bad setting
    // does not end the search.
    QTest::newRow("bad branch, good company")
        << R"({"branch_timezone":"Nowhere/Town","company_timezone":"Asia/Dubai"})"
        << "{}"
        << "Asia/Dubai" << 1;
    // Empty, null and blank candidates are passed over silently, so the search goes on from the
    // user's settings to the operating profile in the status.
    QTest::newRow("blank candidates skipped")
        << R"({"branch_timezone":"","company_timezone":null,"timezone":" "})"
        << R"({"operating_profile":{"company_timezone":"America/New_York"}})"
        << "America/New_York" << 0;
    QTest::newRow("status after the profile") << R"({"timezone":"Bad/Zone"})"
                                              << R"({"operating_profile":{"timezone":"Europe/Berlin"}})"
                                              << "Europe/Berlin" << 1;
    // Neither a null user nor a null operating profile is an error. The result is then the fixed
    // text application-local and no business zone.
    QTest::newRow("nothing usable") << "null"
                                    << R"({"operating_profile":null})"
                                    << "application-local" << 0;
  }
  void configure() {
    QFETCH(QString, chosen);
    QFETCH(int, warnings);
    // A zone left from before must not survive when nothing usable is found, and the last row
    // checks exactly that.
    set_business_time_zone(QStringLiteral("Asia/Tokyo"));
    LogCapture log;
    QCOMPARE(configure_display_timezone(json_of(FETCH_AS(QString, user)), json_of(FETCH_AS(QString, status))),
             chosen);
    QCOMPARE(log.lines().size(), warnings);
    if (chosen == QStringLiteral("application-local"))
      QVERIFY(!business_time_zone());
    else
      QCOMPARE(business_time_zone()->id(), chosen.toUtf8());
  }

  void workstation_time_without_a_zone() {
    set_business_time_zone(std::nullopt);
    const QDateTime instant(QDate(2026, 3, 5), QTime(22, 30), Qt::UTC);
    // The expected text uses the machine's UTC offset at the time of the run, not the one in force
    // on 5 March. Where clocks change for summer, the two can differ by an hour.
    const QDateTime expected = instant.toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc());
    // The C locale keeps the month name and AM/PM in English on machines with other settings.
    QCOMPARE(format_display_datetime(json_of(R"("2026-03-05T22:30:00Z")")),
             QLocale::c().toString(expected, QStringLiteral("dd MMM yyyy, hh:mm AP")));
  }

  // The two answers are independent, so a name may match both rules, one or neither. When both
  // match, format_temporal_value() uses the date-time layout.
  void field_rules_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("datetime");
    QTest::addColumn<bool>("date");
    QTest::newRow("token rule") << "created_date" << true << true;
    // Names are compared without regard to case and with blanks as separators, so "Approved At" is
    // read like approved_at.
    QTest::newRow("blanks and capitals") << "Approved At" << true << false;
    QTest::newRow("_at ending") << "generated_at" << true << false;
    QTest::newRow("_on ending wins over a date word") << "expiry_on" << true << false;
    QTest::newRow("last_login") << "last_login" << true << false;
    QTest::newRow("lone word") << "received" << true << false;
    QTest::newRow("token in the middle") << "sent_to_kitchen" << true << false;
    QTest::newRow("due_date") << "due_date" << false << true;
    QTest::newRow("date") << "Date" << false << true;
    QTest::newRow("due") << "due" << false << true;
    QTest::newRow("expiry") << "expiry" << false << true;
    QTest::newRow("status") << "status" << false << false;
    // The letters of "sent" occur inside "presentation". Only a whole word between separators
    // counts, otherwise this field would be taken for a time.
    QTest::newRow("word only as a substring") << "presentation" << false << false;
    // The word received alone would make this a date-time field, but a last word such as quantity,
    // qty, by, amount, count or rate rules that out.
    QTest::newRow("quantity exempt") << "received_quantity" << false << false;
    QTest::newRow("longer quantity exempt") << "current_received_quantity" << false << false;
    QTest::newRow("qty exempt") << "received_qty" << false << false;
    QTest::newRow("person exempt") << "approved_by" << false << false;
    QTest::newRow("amount exempt") << "posted_amount" << false << false;
    QTest::newRow("count exempt") << "Sent Count" << false << false;
    QTest::newRow("rate exempt") << "approved_rate" << false << false;
    // The exemption looks at the last word, so quantity at the front does not prevent the match on
    // received.
    QTest::newRow("exempt word not last") << "quantity_received" << true << false;
    QTest::newRow("_at ending beats the exemption") << "received_by_at" << true << false;
  }
  void field_rules() {
    QFETCH(QString, field);
    QCOMPARE(is_datetime_field(field), FETCH_AS(bool, datetime));
    QCOMPARE(is_date_field(field), FETCH_AS(bool, date));
  }

  // The expected column is JSON too, because fields without a date rule must return their value
  // with its type unchanged.
  void temporal_values_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");  // JSON
    QTest::newRow("date-time field, compact") << "created_at"
                                              << R"("2026-03-05T22:30:00Z")"
                                              << R"("06-Mar-2026 03:30 AM")";
    // The midnight time in the result shows that the date-time rule was applied; the date rule
    // would have printed the day alone.
    QTest::newRow("both rules: date-time wins") << "created_date"
                                                << R"("2026-03-05")"
                                                << R"("05-Mar-2026 12:00 AM")";
    QTest::newRow("date field") << "due_date"
                                << R"("2026-03-05T22:30:00Z")"
                                << R"("06 Mar 2026")";
    // In a date field null turns into the dash, while in an unrelated field such as notes it stays
    // null.
    QTest::newRow("absent date") << "due_date"
                                 << "null"
                                 << R"("—")";
    QTest::newRow("number in a date-time field") << "posted_at"
                                                 << "7"
                                                 << R"("—")";
    QTest::newRow("other field keeps a number") << "amount"
                                                << "12.5"
                                                << "12.5";
    QTest::newRow("other field keeps null") << "notes"
                                            << "null"
                                            << "null";
    // This is why the exemptions matter: as a date-time field, the quantity 3 would be shown as a
    // dash, like the 7 in posted_at.
    QTest::newRow("exempt field keeps its number") << "received_quantity"
                                                   << "3"
                                                   << "3";
  }
  void temporal_values() {
    QVERIFY(set_business_time_zone(QStringLiteral("Asia/Karachi")));
    // Both sides are compared as JSON values, so a 12.5 returned as text would fail.
    QCOMPARE(format_temporal_value(FETCH_AS(QString, field), json_of(FETCH_AS(QString, value))),
             json_of(FETCH_AS(QString, expected)));
  }
  void full_layout_on_request() {
    QVERIFY(set_business_time_zone(QStringLiteral("Asia/Karachi")));
    // The last argument turns off the compact layout, which the calls without it get.
    QCOMPARE(format_temporal_value(QStringLiteral("sent"), json_of(R"("2026-03-05T22:30:00Z")"), false),
             Json("06 Mar 2026, 03:30 AM"));
  }

  // The inputs are UTF-8 bytes that were read as Windows-1252. The em dash is E2 80 94 in UTF-8,
  // and those three bytes read one by one give U+00E2, U+20AC and U+201D.
  void text_repair_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("em dash") << QStringLiteral("Main\u00E2\u20AC\u201DStore")
                             << QStringLiteral("Main\u2014Store");
    QTest::newRow("en dash") << QStringLiteral("1\u00E2\u20AC\u201C2") << QStringLiteral("1\u20132");
    QTest::newRow("apostrophe") << QStringLiteral("Ali\u00E2\u20AC\u2122s") << QStringLiteral("Ali\u2019s");
    QTest::newRow("bullet") << QStringLiteral("a \u00E2\u20AC\u00A2 b") << QStringLiteral("a \u2022 b");
    QTest::newRow("ellipsis") << QStringLiteral("Loading\u00E2\u20AC\u00A6")
                              << QStringLiteral("Loading\u2026");
    // The arrow starts with the same byte but differs in the second, so U+00E2 alone is not enough
    // to choose a replacement.
    QTest::newRow("arrow") << QStringLiteral("A \u00E2\u2020\u2019 B") << QStringLiteral("A \u2192 B");
    QTest::newRow("middle dot") << QStringLiteral("x\u00C2\u00B7y") << QStringLiteral("x\u00B7y");
    // These three characters are the bytes EF BF BD, the UTF-8 form of U+FFFD. The original letter
    // is lost, so the sequence is removed and not turned into that mark.
    QTest::newRow("replacement character dropped")
        << QStringLiteral("Caf\u00EF\u00BF\u00BDe") << QStringLiteral("Cafe");
    QTest::newRow("every occurrence")
        << QStringLiteral("\u00E2\u20AC\u201D-\u00E2\u20AC\u201D") << QStringLiteral("\u2014-\u2014");
    // A lone U+00C2 stays, as does punctuation that is already right. Only complete known
    // sequences are replaced.
    QTest::newRow("clean text untouched")
        << QStringLiteral("Caf\u00E9 \u2014 \u00C2") << QStringLiteral("Caf\u00E9 \u2014 \u00C2");
  }
  void text_repair() {
    QFETCH(QString, input);
    QCOMPARE(display_text(input), FETCH_AS(QString, expected));
    // The same text wrapped in JSON must give the same result, so the repair applies to both
    // overloads.
    QCOMPARE(display_text(Json(input.toStdString())), FETCH_AS(QString, expected));
  }
  void display_text_of_values() {
    // Null becomes empty text here, not the dash that the date formatters use.
    QCOMPARE(display_text(Json()), QString());
    QCOMPARE(display_text(Json(true)), QStringLiteral("True"));
    QCOMPARE(display_text(Json(12.5)), QStringLiteral("12.5"));
  }
};

// The .moc include at the end brings in the meta-object code of the class above. It is needed
// because Q_OBJECT is used in a .cpp, and without it the program would not link.
POS_TEST_GUILESS_MAIN(TestDatetimeDisplay)
}  // namespace test_datetime_display
#include "test_datetime_display.moc"
