/*
 * Checks the functions that turn the server's dashboard JSON into card texts and chart values,
 * with no window and no server. The tables hold raw JSON and each test parses it first, so a value
 * arrives with the type the server's spelling gives it: 1000.0 is a float, while 1234567 is a
 * whole number. Card values that cannot be formatted are shown as they are, but a chart point that
 * cannot be read raises ValidationError.
 */
#include "support/test_main.h"
#include "ui/pages/dashboard/dashboard_tables.h"

#include "core/validation_error.h"

namespace test_dashboard_format {

using namespace Qt::StringLiterals;

class TestDashboardFormat : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The spelling decides the format. Whole numbers, and texts of digits alone, are grouped without
  // decimals; floats, and numeric texts with a point, get two decimals; any other text passes
  // unchanged. So "1.5e3" becomes 1,500.00 while "12e3", having no point, stays 12e3.
  void kpi_value_data() {
    QTest::addColumn<QByteArray>("json");  // the value as the server sends it
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole number") << "1234567"_ba << u"1,234,567"_s;
    QTest::newRow("float") << "1234.5"_ba << u"1,234.50"_s;
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. To reach 2.68 the rounding must work on the decimal digits.
    QTest::newRow("float, half up") << "2.675"_ba << u"2.68"_s;
    QTest::newRow("negative float") << "-1234567.891"_ba << u"-1,234,567.89"_s;
    QTest::newRow("float without fraction") << "1000.0"_ba << u"1,000.00"_s;
    QTest::newRow("text with point") << R"("1234.5")"_ba << u"1,234.50"_s;
    QTest::newRow("text with point, padded") << R"(" 98765.125 ")"_ba << u"98,765.13"_s;
    QTest::newRow("text with point and exponent") << R"("1.5e3")"_ba << u"1,500.00"_s;
    QTest::newRow("whole number text") << R"("1234567")"_ba << u"1,234,567"_s;
    QTest::newRow("whole number text, negative") << R"("-4500")"_ba << u"-4,500"_s;
    QTest::newRow("whole number text, leading zeros") << R"("007")"_ba << u"7"_s;
    // Thirty digits do not fit a 64-bit integer, so the grouping cannot go through one. With a
    // point, a number of this length is left as it was sent.
    QTest::newRow("whole number text past 28 digits")
        << R"("123456789012345678901234567890")"_ba << u"123,456,789,012,345,678,901,234,567,890"_s;
    QTest::newRow("text with point past 28 digits")
        << R"("123456789012345678901234567890.5")"_ba << u"123456789012345678901234567890.5"_s;
    QTest::newRow("other text") << R"("N/A")"_ba << u"N/A"_s;
    QTest::newRow("already grouped text") << R"("1,234.50")"_ba << u"1,234.50"_s;
    QTest::newRow("exponent without point") << R"("12e3")"_ba << u"12e3"_s;
    QTest::newRow("point but no number") << R"("v1.2")"_ba << u"v1.2"_s;
    QTest::newRow("empty text") << R"("")"_ba << QString();
    QTest::newRow("zero") << "0"_ba << u"0"_s;
  }
  void kpi_value() {
    QFETCH(QByteArray, json);
    QFETCH(QString, shown);
    QCOMPARE(format_kpi_value(Json::parse(json.toStdString())), shown);
  }

  void kpi_visibility_data() {
    QTest::addColumn<QByteArray>("kpis");
    QTest::addColumn<QString>("shown");
    QTest::newRow("present") << R"({"today_sales": 10})"_ba << u"10"_s;
    // An absent key and a null mean the same, that the user may not see the figure. Zero must not
    // be mistaken for either.
    QTest::newRow("absent") << R"({"cash_sales": 10})"_ba << u"Not authorized"_s;
    QTest::newRow("null") << R"({"today_sales": null})"_ba << u"Not authorized"_s;
    QTest::newRow("zero is a figure") << R"({"today_sales": 0})"_ba << u"0"_s;
    QTest::newRow("kpis not an object") << R"([10])"_ba << u"Not authorized"_s;
  }
  void kpi_visibility() {
    QFETCH(QByteArray, kpis);
    QFETCH(QString, shown);
    QCOMPARE(kpi_text(Json::parse(kpis.toStdString()), u"today_sales"_s), shown);
  }

  void points_data() {
    QTest::addColumn<QByteArray>("points");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("label wins over code") << R"([{"label": "Cash", "code": "CASH", "value": 5}])"_ba
                                          << QStringList{u"Cash"_s} << QList<double>{5};
    // A null label counts as missing, so the second point falls back to its code, X. Values may be
    // numbers or numeric texts.
    QTest::newRow("code when no label")
        << R"([{"code": "DEMO-MAIN", "value": "12.5"}, {"label": null, "code": "X", "value": 1}])"_ba
        << QStringList{u"DEMO-MAIN"_s, u"X"_s} << QList<double>{12.5, 1};
    QTest::newRow("neither") << R"([{"value": 3}])"_ba << QStringList{QString()} << QList<double>{3};
    QTest::newRow("absent, null and empty values are zero")
        << R"([{"label": "a"}, {"label": "b", "value": null}, {"label": "c", "value": " "}])"_ba
        << QStringList{u"a"_s, u"b"_s, u"c"_s} << QList<double>{0, 0, 0};
    // Something other than a list gives no points and no error, unlike a list with a bad point in
    // it.
    QTest::newRow("not a list") << R"({"label": "a"})"_ba << QStringList{} << QList<double>{};
  }
  void points() {
    QFETCH(QByteArray, points);
    QFETCH(QStringList, categories);
    QFETCH(QList<double>, values);
    const ChartPoints read = chart_points(Json::parse(points.toStdString()));
    QCOMPARE(read.categories, categories);
    QCOMPARE(read.values, values);
  }

  // One bad point spoils the whole list: the first row throws although its first point is good.
  void malformed_points_data() {
    QTest::addColumn<QByteArray>("points");
    QTest::newRow("point not an object") << R"([{"label": "a", "value": 1}, 7])"_ba;
    QTest::newRow("value text not a number") << R"([{"label": "a", "value": "lots"}])"_ba;
    QTest::newRow("value true") << R"([{"label": "a", "value": true}])"_ba;
    QTest::newRow("value a list") << R"([{"label": "a", "value": [1]}])"_ba;
    // Many number parsers accept "inf", so being parsed is not enough; the value must also be
    // finite.
    QTest::newRow("value not finite") << R"([{"label": "a", "value": "inf"}])"_ba;
  }
  void malformed_points() {
    QFETCH(QByteArray, points);
    QVERIFY_THROWS_EXCEPTION(ValidationError, chart_points(Json::parse(points.toStdString())));
  }

  void reference_form() {
    const QRegularExpression form(u"^DASH-[0-9A-F]{8}$"_s);
    const QString first = new_dashboard_reference();
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
    // Two calls in a row must differ, since the reference is there to tell one failure from
    // another.
    QVERIFY(first != new_dashboard_reference());
  }
};

POS_TEST_GUILESS_MAIN(TestDashboardFormat)
}  // namespace test_dashboard_format
#include "test_dashboard_format.moc"
