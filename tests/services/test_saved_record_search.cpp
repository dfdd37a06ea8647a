// Finding what a save whose answer was lost stored: which records hold the values sent.
#include "services/saved_record_search.h"
#include "support/test_main.h"

namespace test_saved_record_search {

using namespace Qt::StringLiterals;

// Checks the matching rules with JSON values alone, without a server. A match needs at least one
// sent value that the record really holds, and no sent value that contradicts it, apart from the
// fields the server sets itself.
class TestSavedRecordSearch : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void holds_sent_values_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("holds");
    // Texts are compared trimmed and without regard to case. The null sent for the mobile number
    // does not stand in the way of a match.
    QTest::newRow("same name, case and blanks aside")
        << R"({"customer_name":"Lost Answer Traders","mobile":null})"_ba
        << R"({"customer_name":"  lost answer traders ","mobile":null})"_ba << true;
    QTest::newRow("another mobile") << R"({"customer_name":"Acme","mobile":"0300"})"_ba
                                    << R"({"customer_name":"Acme","mobile":"0301"})"_ba << false;
    // The text "725.50" and the number 725.5 are the same amount. The next row shows that a
    // difference of 0.01 is enough to refuse.
    QTest::newRow("amounts by value") << R"({"amount":"725.50","description":"Float"})"_ba
                                      << R"({"amount":725.5,"description":"Float"})"_ba << true;
    QTest::newRow("another amount") << R"({"amount":"725.50","description":"Float"})"_ba
                                    << R"({"amount":725.51,"description":"Float"})"_ba << false;
    // The two sides use different names: "supplier_ref" as sent is looked up as
    // "supplier_reference" in the record.
    QTest::newRow("a sent ref against the record's reference")
        << R"({"supplier_reference":"r1","order_date":"2026-12-17"})"_ba
        << R"({"supplier_ref":"r1","order_date":"2026-12-17"})"_ba << true;
    QTest::newRow("another supplier") << R"({"supplier_reference":"r2","order_date":"2026-12-17"})"_ba
                                      << R"({"supplier_ref":"r1","order_date":"2026-12-17"})"_ba << false;
    // The rules for names and amounts hold inside lines as well: "7" equals "7.0000", and a null
    // variant that the record does not mention is passed over.
    QTest::newRow("lines element by element")
        << R"({"lines":[{"product_reference":"p1","ordered_quantity":"7"}]})"_ba
        << R"({"lines":[{"product_ref":"p1","ordered_quantity":"7.0000","variant_ref":null}]})"_ba << true;
    QTest::newRow("another quantity on a line")
        << R"({"lines":[{"product_reference":"p1","ordered_quantity":"7"}]})"_ba
        << R"({"lines":[{"product_ref":"p1","ordered_quantity":"8"}]})"_ba << false;
    // The first line matches, but two were sent and one is stored, so the number of lines counts
    // too.
    QTest::newRow("one line more") << R"({"lines":[{"product_reference":"p1"}]})"_ba
                                   << R"({"lines":[{"product_ref":"p1"},{"product_ref":"p2"}]})"_ba << false;
    QTest::newRow("status and version are the server's")
        << R"({"name":"Acme","status":"DRAFT","version":3})"_ba
        << R"({"name":"Acme","status":"ACTIVE","version":1})"_ba << true;
    // Without this rule a record sharing no field with the sent values would count as found, since
    // nothing contradicts it.
    QTest::newRow("nothing in common is no match") << R"({"code":"X"})"_ba
                                                   << R"({"name":"Acme"})"_ba << false;
    QTest::newRow("only nulls are no match") << R"({"name":null})"_ba
                                             << R"({"name":null})"_ba << false;
    // A record that is a bare text gives false; it must not throw.
    QTest::newRow("a record that is no object") << R"("Acme")"_ba
                                                << R"({"name":"Acme"})"_ba << false;
  }
  void holds_sent_values() {
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, sent);
    QFETCH(bool, holds);
    // The leading colons are needed: inside the class, the slot of the same name hides the
    // function under test.
    QCOMPARE(::holds_sent_values(Json::parse(record.toStdString()), Json::parse(sent.toStdString())), holds);
  }

  void labels_and_search_texts() {
    // Code and name are joined by a dash when both are there; a record with one usable field is
    // labelled by that field alone.
    QCOMPARE(saved_record_label(Json{{"customer_code", "CUS-0009"}, {"customer_name", "Acme"}}),
             u"CUS-0009 \u2014 Acme"_s);
    QCOMPARE(saved_record_label(Json{{"document_number", "DM-PO-00013"}}), u"DM-PO-00013"_s);
    QCOMPARE(saved_record_label(Json{{"description", "Float"}}), u"Float"_s);
    // A null code is skipped in favour of the name, which is trimmed before it is used as search
    // text. A record with nothing to search for gives an empty text, as the next check shows.
    QCOMPARE(saved_record_search_text(Json{{"code", nullptr}, {"name", " Acme "}}), u"Acme"_s);
    QCOMPARE(saved_record_search_text(Json{{"lines", Json::array()}}), QString());
  }
};

POS_TEST_GUILESS_MAIN(TestSavedRecordSearch)
}  // namespace test_saved_record_search
#include "test_saved_record_search.moc"
