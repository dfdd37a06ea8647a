/*
 * Checks the cart rules: how a product record becomes a cart line, which records are refused, and
 * when a second add joins a line already there. The functions under test are static and work on a
 * vector of lines that each test holds itself, so no server is involved. Most data rows carry a
 * small JSON overlay that product() lays over one valid item, so a row shows just the members that
 * matter to it. Expected quantities and amounts are text, because the lines keep them as decimal
 * text with their places.
 */
#include "core/validation_error.h"
#include "services/pos_cart_service.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

namespace test_pos_cart_service {

using namespace Qt::StringLiterals;
using test_support::validation_failure;

namespace {
Json J(const char *text) { return Json::parse(text); }

// A sellable stock item; tests overlay what they need.
Json product(const Json &overlay = Json::object()) {
  // The base item tracks stock but neither batch nor serial, so rows switch those on themselves.
  // As it stands it passes the checks in add.
  Json item = J(R"({"reference":"PRD-1","name":"Tea","unit":{"reference":"UNIT-PCS","display_value":"PCS"},
                    "sales_price":"120.00","product_type":"STOCK_ITEM","track_stock":true})");
  // Members are replaced whole, not merged in depth: an overlay of {"unit":null} removes the
  // unit's reference and display value together.
  for (auto it = overlay.begin(); it != overlay.end(); ++it) item[it.key()] = it.value();
  return item;
}

}  // namespace

class TestPosCartService : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void tracking_policy_data() {
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<bool>("stock");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("serial");
    QTest::newRow("all tracked") << R"({"track_stock":true,"track_batch":true,"track_serial":true})"_ba
                                 << true << true << true;
    // Without a product type the item is treated as stock, so the track_stock flag alone decides.
    QTest::newRow("no product type means stock item")
        << R"({"track_stock":true})"_ba << true << false << false;
    // The type is compared without surrounding blanks or letter case, and a service switches off
    // all three kinds of tracking whatever its flags say.
    QTest::newRow("service with blanks, any case")
        << R"({"product_type":" service ","track_stock":true,"track_batch":true,"track_serial":true})"_ba
        << false << false << false;
    // Both spellings of the type, with hyphen and space or with underscores, must be recognised.
    QTest::newRow("NON-STOCK ITEM") << R"({"product_type":"non-stock item","track_stock":true})"_ba << false
                                    << false << false;
    QTest::newRow("NON_STOCK_ITEM") << R"({"product_type":"NON_STOCK_ITEM","track_stock":true})"_ba << false
                                    << false << false;
    // Just a JSON true counts: the text "true" and the number 1 both read as false. Batch and
    // serial tracking depend on stock tracking, so they go off with it.
    QTest::newRow("track_stock as text")
        << R"({"track_stock":"true","track_batch":true})"_ba << false << false << false;
    QTest::newRow("track_stock as 1")
        << R"({"track_stock":1,"track_serial":true})"_ba << false << false << false;
    QTest::newRow("batch without stock") << R"({"track_batch":true})"_ba << false << false << false;
    // A bad batch flag affects batch tracking alone; stock tracking stays on.
    QTest::newRow("batch flag as text")
        << R"({"track_stock":true,"track_batch":"true"})"_ba << true << false << false;
  }
  void tracking_policy() {
    QFETCH(QByteArray, item);
    QFETCH(bool, stock);
    QFETCH(bool, batch);
    QFETCH(bool, serial);
    const TrackingPolicy expected{stock, batch, serial};
    QCOMPARE(PosCartService::tracking_policy(Json::parse(item.toStdString())), expected);
  }

  void validation_messages_data() {
    QTest::addColumn<QByteArray>("overlay");
    QTest::addColumn<QString>("message");
    // Serials are trimmed before they are compared, so "S1" and " S1 " clash. The check comes
    // before the serials of an untracked item are dropped, hence the message even for a service.
    QTest::newRow("repeated serial, even untracked")
        << R"({"product_type":"SERVICE","serial_numbers":["S1"," S1 "]})"_ba
        << u"Duplicate serial numbers are not allowed."_s;
    // A quantity of 0 is a given value and not a missing one, so it is refused instead of being
    // replaced by the represented quantity 6.
    QTest::newRow("quantity zero") << R"({"quantity":0,"quantity_represented":6})"_ba
                                   << u"Quantity must be greater than zero."_s;
    QTest::newRow("quantity negative")
        << R"({"quantity":"-1"})"_ba << u"Quantity must be greater than zero."_s;
    QTest::newRow("batch tracked without batch")
        << R"({"track_batch":true,"batch_number":"  "})"_ba << u"A batch is required for this product."_s;
    // One allocation has a blank batch number, the other a quantity of 0. Both are discarded, and
    // with none left the item counts as having no batch.
    QTest::newRow("only unusable allocations")
        << R"({"track_batch":true,"batch_allocations":[{"batch_number":" ","quantity":1},{"batch_number":"B1","quantity":"0"}]})"_ba
        << u"A batch is required for this product."_s;
    // Blank serials do not count, so two of them are the same as none.
    QTest::newRow("serial tracked without serials") << R"({"track_serial":true,"serial_numbers":[" ",""]})"_ba
                                                    << u"Serial numbers are required for this product."_s;
    // Two serials against a quantity of 3: for serial-tracked items each unit needs its own
    // serial.
    QTest::newRow("serial count differs")
        << R"({"track_serial":true,"serial_numbers":["A1","A2"],"quantity":3})"_ba
        << u"Quantity must equal the selected serial number count."_s;
    QTest::newRow("no unit") << R"({"unit":null})"_ba << u"A valid product and sales unit are required."_s;
    QTest::newRow("no product reference")
        << R"({"reference":""})"_ba << u"A valid product and sales unit are required."_s;
  }
  // Besides the message, the cart must still be empty: a refused item may not leave a half-built
  // line behind.
  void validation_messages() {
    QFETCH(QByteArray, overlay);
    QFETCH(QString, message);
    std::vector<CartLine> lines;
    QCOMPARE(
        validation_failure([&] { PosCartService::add(lines, product(Json::parse(overlay.toStdString()))); }),
        message);
    QVERIFY(lines.empty());
  }

  void normalized_values_data() {
    QTest::addColumn<QByteArray>("overlay");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("expected");
    // Quantity is taken from "quantity", then from "quantity_represented", then defaults to 1. The
    // number 6 is stored as the text "6".
    QTest::newRow("quantity from the represented quantity")
        << R"({"quantity_represented":6})"_ba << u"quantity"_s << R"("6")"_ba;
    QTest::newRow("quantity defaults to 1") << "{}"_ba << u"quantity"_s << R"("1")"_ba;
    // The number of decimal places is part of the stored value, so "2.00" must not shrink to "2".
    // Later sums build on it.
    QTest::newRow("quantity keeps its exponent")
        << R"({"quantity":"2.00"})"_ba << u"quantity"_s << R"("2.00")"_ba;
    // Unlike a bad quantity, an unreadable discount or an empty tax rate is not refused but read
    // as 0.
    QTest::newRow("unreadable discount reads 0")
        << R"({"discount_amount":"abc"})"_ba << u"discount_amount"_s << R"("0")"_ba;
    QTest::newRow("empty tax rate reads 0") << R"({"tax_rate":""})"_ba << u"tax_rate"_s << R"("0")"_ba;
    // 2.675 has no exact binary form. Going through its shortest text keeps "2.675" instead of a
    // long row of digits.
    QTest::newRow("float price through its text")
        << R"({"unit_price":2.675})"_ba << u"unit_price"_s << R"("2.675")"_ba;
    QTest::newRow("unit_price wins over sales_price")
        << R"({"unit_price":"99.50"})"_ba << u"unit_price"_s << R"("99.50")"_ba;
    QTest::newRow("null unit_price falls through to sales_price")
        << R"({"unit_price":null})"_ba << u"unit_price"_s << R"("120.00")"_ba;
    // Prices are tried in the order unit_price, sales_price, price. Null, empty and blank values
    // are passed over, so 75 is used here.
    QTest::newRow("empty unit_price and sales_price fall through to price")
        << R"({"unit_price":"","sales_price":" ","price":75})"_ba << u"unit_price"_s << R"("75")"_ba;
    QTest::newRow("no price at all is 0") << R"({"sales_price":null})"_ba << u"unit_price"_s << R"("0")"_ba;
    // The flat unit keys serve items that carry no unit object, such as ones already in the form
    // of a cart line.
    QTest::newRow("unit from the flat keys")
        << R"({"unit":null,"unit_reference":"U-BOX","unit_display":"BOX"})"_ba << u"unit_reference"_s
        << R"("U-BOX")"_ba;
    QTest::newRow("product reference first")
        << R"({"product_reference":"P-9","key":"K"})"_ba << u"product_reference"_s << R"("P-9")"_ba;
    // A null reference is passed over, and a numeric key is turned into text so that references
    // can be compared as strings.
    QTest::newRow("numeric key as text")
        << R"({"reference":null,"key":17})"_ba << u"product_reference"_s << R"("17")"_ba;
    QTest::newRow("display falls back to the name") << "{}"_ba << u"display_value"_s << R"("Tea")"_ba;
    QTest::newRow("display without a name") << R"({"name":""})"_ba << u"display_value"_s << R"("Product")"_ba;
    QTest::newRow("defaults for discount type") << "{}"_ba << u"discount_type"_s << R"("FIXED")"_ba;
    QTest::newRow("defaults for tax mode") << "{}"_ba << u"tax_mode"_s << R"("EXCLUSIVE")"_ba;
    QTest::newRow("empty tax code is null") << R"({"tax_code":""})"_ba << u"tax_code"_s << "null"_ba;
    QTest::newRow("empty variant is null")
        << R"({"variant_reference":""})"_ba << u"variant_reference"_s << "null"_ba;
    QTest::newRow("location_ref fallback")
        << R"({"location_ref":"LOC-2"})"_ba << u"location_reference"_s << R"("LOC-2")"_ba;
    QTest::newRow("product type upper-cased")
        << R"({"product_type":"stock_item"})"_ba << u"product_type"_s << R"("STOCK_ITEM")"_ba;
    // This flag is read loosely, 0 as false and non-empty text as true, in contrast to the
    // tracking flags, where just a JSON true counts.
    QTest::newRow("serial scan flag from 0")
        << R"({"requires_serial_scan":0})"_ba << u"requires_serial_scan"_s << "false"_ba;
    QTest::newRow("serial scan flag from text")
        << R"({"requires_serial_scan":"yes"})"_ba << u"requires_serial_scan"_s << "true"_ba;
    // The stock figure is handed on as received, here as text with its two places.
    QTest::newRow("available stock unchanged")
        << R"({"available_stock":"3.50"})"_ba << u"available_stock"_s << R"("3.50")"_ba;
    QTest::newRow("batch trimmed") << R"({"track_batch":true,"batch_number":" B-7 "})"_ba << u"batch_number"_s
                                   << R"("B-7")"_ba;
    // Of three allocations one survives: the second has no batch number and the third a quantity
    // of 0. The batch number kept is trimmed, while its quantity stays as given.
    QTest::newRow("usable allocations kept")
        << R"({"track_batch":true,"batch_allocations":[{"batch_number":" B1 ","quantity":"2"},{"batch_number":"","quantity":1},{"batch_number":"B2","quantity":0}]})"_ba
        << u"batch_allocations"_s << R"([{"batch_number":"B1","quantity":"2"}])"_ba;
    QTest::newRow("untracked drops the batch")
        << R"({"track_stock":false,"batch_number":"B1","batch_allocations":[{"batch_number":"B1","quantity":1}]})"_ba
        << u"batch_allocations"_s << "[]"_ba;
    // Two serials with the default quantity of 1 raise no error, because the count check applies
    // to serial-tracked items and these serials are dropped.
    QTest::newRow("service drops its serials")
        << R"({"product_type":" Service ","serial_numbers":["S1","S2"]})"_ba << u"serial_numbers"_s
        << "[]"_ba;
    // The count is compared after cleaning and by value: four entries leave two serials, which
    // matches "2.00".
    QTest::newRow("serials trimmed, blanks dropped, order kept")
        << R"({"track_serial":true,"quantity":"2.00","serial_numbers":[" Z9","",null,"A1 "]})"_ba
        << u"serial_numbers"_s << R"(["Z9","A1"])"_ba;
  }
  // The dumped JSON is compared, so the type counts too: "6" as text differs from the number 6.
  // at() throws if the line lacks the key.
  void normalized_values() {
    QFETCH(QByteArray, overlay);
    QFETCH(QString, key);
    QFETCH(QByteArray, expected);
    const CartLine line = PosCartService::normalize(product(Json::parse(overlay.toStdString())));
    QCOMPARE(QString::fromStdString(line.at(key.toStdString()).dump()), QString::fromUtf8(expected));
  }

  // The line's key order is what the cart table and the sale payload read.
  void line_keys_in_order() {
    // Walks the line in its stored order. A key that is added, removed or moved in the line has to
    // be changed in the expected list at the same place.
    const CartLine line = PosCartService::normalize(product());
    QStringList keys;
    for (auto it = line.begin(); it != line.end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(
        keys.join(u' '),
        u"product_reference variant_reference unit_reference display_value unit_display barcode quantity "
        "unit_price discount_type discount_amount tax_mode tax_code tax_rate batch_number batch_allocations "
        "serial_numbers tracking_status serial_policy requires_serial_scan location_reference "
        "price_override_reason track_serial track_batch track_stock product_type allow_negative_stock "
        "available_stock"_s);
  }

  void merge_by_identity_data() {
    // The last column is the quantity of the first line after both adds: the sum when they merged,
    // the untouched first quantity when they did not.
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<QString>("first_quantity");
    QTest::newRow("same price written differently") << R"({"unit_price":"10"})"_ba
                                                    << R"({"unit_price":"10.00"})"_ba << true << u"2"_s;
    // 1.50 + 2 gives "3.50": the sum keeps the larger number of decimal places.
    QTest::newRow("quantities add up") << R"({"quantity":"1.50"})"_ba
                                       << R"({"quantity":2})"_ba << true << u"3.50"_s;
    // Identity rests on references and terms, not on texts for display, so a renamed product still
    // joins its line.
    QTest::newRow("display and barcode are not identity")
        << R"({"name":"Tea","barcode":"111"})"_ba
        << R"({"name":"Green tea","barcode":"222"})"_ba << true << u"2"_s;
    QTest::newRow("different price") << R"({"unit_price":"10"})"_ba
                                     << R"({"unit_price":"10.50"})"_ba << false << u"1"_s;
    QTest::newRow("different batch") << R"({"track_batch":true,"batch_number":"B1"})"_ba
                                     << R"({"track_batch":true,"batch_number":"B2"})"_ba << false << u"1"_s;
    // Allocations are compared by the value of their quantities, so "1.0" and 1 are equal; the
    // next row shows that 1 and 2 are not.
    QTest::newRow("allocations equal by value")
        << R"({"track_batch":true,"batch_allocations":[{"batch_number":"B1","quantity":"1.0"}]})"_ba
        << R"({"track_batch":true,"batch_allocations":[{"batch_number":"B1","quantity":1}]})"_ba << true
        << u"2"_s;
    QTest::newRow("allocations differ")
        << R"({"track_batch":true,"batch_allocations":[{"batch_number":"B1","quantity":1}]})"_ba
        << R"({"track_batch":true,"batch_allocations":[{"batch_number":"B1","quantity":2}]})"_ba << false
        << u"1"_s;
    QTest::newRow("different variant") << R"({"variant_reference":"V1"})"_ba
                                       << R"({"variant_reference":"V2"})"_ba << false << u"1"_s;
    QTest::newRow("different unit") << "{}"_ba
                                    << R"({"unit":{"reference":"UNIT-BOX"}})"_ba << false << u"1"_s;
    QTest::newRow("discount by value") << R"({"discount_amount":"5"})"_ba
                                       << R"({"discount_amount":5.0})"_ba << true << u"2"_s;
    QTest::newRow("tax rate differs") << R"({"tax_rate":"17"})"_ba
                                      << R"({"tax_rate":"18"})"_ba << false << u"1"_s;
    QTest::newRow("tax code differs") << R"({"tax_code":"GST"})"_ba
                                      << "{}"_ba << false << u"1"_s;
    QTest::newRow("tax mode differs") << R"({"tax_mode":"INCLUSIVE"})"_ba
                                      << "{}"_ba << false << u"1"_s;
    QTest::newRow("discount type differs") << R"({"discount_type":"PERCENT"})"_ba
                                           << "{}"_ba << false << u"1"_s;
    // One item names its location in location_reference and the other in location_ref. Both end up
    // in the same line key, so the differing values keep the lines apart.
    QTest::newRow("location differs") << R"({"location_reference":"L1"})"_ba
                                      << R"({"location_ref":"L2"})"_ba << false << u"1"_s;
    QTest::newRow("override reason differs") << R"({"price_override_reason":"Damaged"})"_ba
                                             << "{}"_ba << false << u"1"_s;
    // Two items that agree in everything but stock tracking stay separate lines.
    QTest::newRow("stock tracking differs") << R"({"track_stock":false})"_ba
                                            << "{}"_ba << false << u"1"_s;
  }
  // Adds two items to one cart. The index returned must point to the line that took the second
  // item: 0 when merged, 1 when appended.
  void merge_by_identity() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, merged);
    QFETCH(QString, first_quantity);
    std::vector<CartLine> lines;
    QCOMPARE(PosCartService::add(lines, product(Json::parse(first.toStdString()))).index, 0);
    const CartAddResult r = PosCartService::add(lines, product(Json::parse(second.toStdString())));
    QCOMPARE(r.merged, merged);
    QCOMPARE(r.index, merged ? 0 : 1);
    QCOMPARE(lines.size(), merged ? size_t(1) : size_t(2));
    QCOMPARE(QString::fromStdString(lines[0]["quantity"].get<std::string>()), first_quantity);
  }

  // The third argument switches merging off, so an equal item still gets a line of its own. That
  // is how two equal lines can exist, and the later add must then pick the first and leave the
  // second at 1.
  void merging_off_appends() {
    std::vector<CartLine> lines;
    PosCartService::add(lines, product(), false);
    const CartAddResult r = PosCartService::add(lines, product(), false);
    QCOMPARE(r.index, 1);
    QVERIFY(!r.merged);
    // With two equal lines, a merging add goes into the first.
    const CartAddResult m = PosCartService::add(lines, product());
    QCOMPARE(m.index, 0);
    QVERIFY(m.merged);
    QCOMPARE(lines[0]["quantity"].get<std::string>(), "2");
    QCOMPARE(lines[1]["quantity"].get<std::string>(), "1");
  }

  // An empty message means that the second add is expected to succeed. The last two columns
  // describe the line afterwards, whether the add was refused or not.
  void serial_merges_data() {
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("serials_after");
    QTest::addColumn<QString>("quantity_after");
    // The clash on A10 refuses the whole add, so both the serials and the quantity stay as they
    // were.
    QTest::newRow("manual clash") << QStringList{u"A9"_s, u"A10"_s} << QStringList{u"A10"_s}
                                  << u"MANUAL_SELECT"_s << u"Serial number A10 is already in the cart."_s
                                  << QStringList{u"A9"_s, u"A10"_s} << u"2"_s;
    // With automatic serials a clash is no error: the quantity grows to 2 + 1 = 3 while the list
    // stays at two serials. Code that reads such a line cannot assume that the two numbers agree.
    QTest::newRow("automatic keeps its serials")
        << QStringList{u"A9"_s, u"A10"_s} << QStringList{u"A10"_s} << u"AUTO_AVAILABLE"_s << QString()
        << QStringList{u"A9"_s, u"A10"_s} << u"3"_s;
    // A10 and B7 are both shared. The message names A10, the smaller in text order, although B7
    // comes first in the added item. An empty policy refuses clashes as the manual one does.
    QTest::newRow("smallest shared serial named")
        << QStringList{u"A10"_s, u"A9"_s, u"B7"_s} << QStringList{u"B7"_s, u"A10"_s} << u""_s
        << u"Serial number A10 is already in the cart."_s << QStringList{u"A10"_s, u"A9"_s, u"B7"_s}
        << u"3"_s;
    // New serials go to the end in the order given, C3 before B2, without sorting.
    QTest::newRow("new serials appended in order")
        << QStringList{u"A1"_s} << QStringList{u"C3"_s, u"B2"_s} << u"MANUAL_SELECT"_s << QString()
        << QStringList{u"A1"_s, u"C3"_s, u"B2"_s} << u"3"_s;
  }
  void serial_merges() {
    QFETCH(QStringList, held);
    QFETCH(QStringList, added);
    QFETCH(QString, policy);
    QFETCH(QString, message);
    QFETCH(QStringList, serials_after);
    QFETCH(QString, quantity_after);
    // Builds a serial-tracked item whose quantity equals its number of serials; otherwise add
    // would refuse it for the count before any merge is tried.
    const auto item = [&](const QStringList &serials) {
      Json s = Json::array();
      for (const QString &x : serials) s.push_back(x.toStdString());
      Json overlay = {{"track_serial", true},
                      {"serial_numbers", s},
                      {"quantity", serials.size()},
                      {"serial_policy", policy.toStdString()}};
      return product(overlay);
    };
    std::vector<CartLine> lines;
    PosCartService::add(lines, item(held));
    // The helper gives the message of the ValidationError, or an empty text when none is thrown,
    // so one comparison covers both refused and accepted adds.
    QCOMPARE(validation_failure([&] { PosCartService::add(lines, item(added)); }), message);
    // Refused or merged, the cart holds one line: a clash must not fall back to appending a
    // second.
    QCOMPARE(lines.size(), size_t(1));
    QStringList serials;
    for (const Json &s : lines[0]["serial_numbers"]) serials << QString::fromStdString(s.get<std::string>());
    QCOMPARE(serials, serials_after);
    QCOMPARE(QString::fromStdString(lines[0]["quantity"].get<std::string>()), quantity_after);
  }

  // A line edited by the checkout (recalculated to two places) still merges with a fresh add.
  void identity_reads_edited_lines() {
    std::vector<CartLine> lines;
    PosCartService::add(lines, product({{"unit_price", "120"}, {"tax_rate", 17}}));
    // Writes straight into the line, past normalize, so the stored texts differ from those of a
    // fresh item while their values stay equal.
    lines[0]["unit_price"] = "120.00";
    lines[0]["quantity"] = "1.00";
    lines[0]["tax_rate"] = "17.00000000000000000000000000";
    // The kinds of value are swapped against the first add, price as a number and rate as text, so
    // the match can come from comparing decimal values but not from comparing texts.
    const CartAddResult r = PosCartService::add(lines, product({{"unit_price", 120}, {"tax_rate", "17"}}));
    QVERIFY(r.merged);
    // "1.00" plus 1 gives "2.00", so the two places of the edited line survive the merge.
    QCOMPARE(lines[0]["quantity"].get<std::string>(), "2.00");
  }
};

POS_TEST_GUILESS_MAIN(TestPosCartService)
}  // namespace test_pos_cart_service
#include "test_pos_cart_service.moc"
