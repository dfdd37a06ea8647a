// Sale totals on the substitute server: a tax-inclusive price has its tax taken out, never added again,
// so the server's net matches the counter's.
#include "support/demo_sale.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

namespace test_sale_totals {

using namespace Qt::StringLiterals;

// One server is started and one admin signed in for the whole class, so sales made by earlier rows
// stay in it and each test judges just the answers to its own requests. The data rows become
// request lines, and the tax and net are read from the reply as text, so the decimals must match
// too.
class TestSaleTotals : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  QString token_;

 private Q_SLOTS:
  void initTestCase() {
    server_ = std::make_unique<SandboxFixture>();
    token_ = server_->sign_in(demo::admin).access_token;
  }
  void cleanupTestCase() { server_.reset(); }

  void totals_by_tax_mode_data() {
    QTest::addColumn<QString>("lines");  // "qty price discount rate mode" separated by ';'
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("net");
    // 2 x 33.33 is 66.66, and 17% of it is 11.3322, rounded to 11.33; the net is 66.66 + 11.33 =
    // 77.99.
    QTest::newRow("exclusive adds its tax") << u"2 33.33 0 17 EXCLUSIVE"_s << u"11.33"_s << u"77.99"_s;
    QTest::newRow("inclusive holds its tax") << u"1 117 0 17 INCLUSIVE"_s << u"17.00"_s << u"117.00"_s;
    // The discount comes off before the tax is taken out: 66.66 - 1 = 65.66, of which 65.66 x 17 /
    // 117 = 9.54 is tax, and the net stays 65.66.
    QTest::newRow("inclusive after a discount") << u"2 33.33 1 17 INCLUSIVE"_s << u"9.54"_s << u"65.66"_s;
    QTest::newRow("exempt adds nothing whatever its rate")
        << u"3 19.99 0 17 EXEMPT"_s << u"0.00"_s << u"59.97"_s;
    QTest::newRow("mixed") << u"1 117 0 17 INCLUSIVE;2 50 0 17 EXCLUSIVE"_s << u"34.00"_s << u"234.00"_s;
  }
  void totals_by_tax_mode() {
    QFETCH(QString, lines);
    QFETCH(QString, tax);
    QFETCH(QString, net);
    Json body = demo_sale::body(Json::array());
    for (const QString &line : lines.split(u';')) {
      const QStringList w = line.split(u' ');
      // The row's words run quantity, price, discount, rate, mode, while the call takes mode, rate
      // and discount last, hence the crossed indexes.
      body["lines"].push_back(demo_sale::line(w[0].toStdString(), w[1].toStdString(), w[4].toStdString(),
                                              w[3].toStdString(), w[2].toStdString()));
    }
    const auto answer = server_->send("POST", "sales", body, token_);
    QCOMPARE(answer.status, 201);
    const Json sale = answer.json();
    QCOMPARE(QString::fromStdString(sale["tax_amount"].get<std::string>()), tax);
    QCOMPARE(QString::fromStdString(sale["net_amount"].get<std::string>()), net);
  }

  // The cash handed over beyond what the cash pays goes back as change, and the posted sale says so.
  void completed_sale_carries_the_change() {
    // The cash pays 60.00 out of 100.00 handed over and the card pays 40.00, so paid_amount is
    // 100.00 and leaves out the 40.00 of change.
    const Json body = demo_sale::body(
        Json::array({demo_sale::line("1", "100")}),
        Json::array({demo_sale::cash("60.00", "100.00"),
                     {{"payment_method_code", "CARD"}, {"amount", "40.00"}, {"received_amount", "40.00"}}}));
    const auto created = server_->send("POST", "sales", body, token_);
    QCOMPARE(created.status, 201);
    const std::string reference = created.json()["reference"].get<std::string>();
    const auto posted = server_->send("POST", "sales/" + reference + "/checkout", Json::object(), token_);
    QCOMPARE(posted.status, 200);
    QCOMPARE(QString::fromStdString(posted.json()["change_amount"].get<std::string>()), u"40.00"_s);
    QCOMPARE(QString::fromStdString(posted.json()["paid_amount"].get<std::string>()), u"100.00"_s);
  }
};

POS_TEST_GUILESS_MAIN(TestSaleTotals)
}  // namespace test_sale_totals
#include "test_sale_totals.moc"
