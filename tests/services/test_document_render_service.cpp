// Receipts and A4 documents are checked by reading the written PDF back with QtPdf.
#include <QImage>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "services/document_render_service.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

namespace test_document_render_service {

using namespace Qt::StringLiterals;

namespace {

// What read_pdf found in one file. The lists run parallel by page index; after a failed load pages
// is 0 and they are empty, and strays stays empty unless the caller asked for footers, so index it
// only after such a read.
struct Pdf {
  int pages = 0;
  QList<QSizeF> sizes_mm;
  QStringList texts;
  QList<int> strays;  // text boxes in the bottom margin off the footer's line, per page (when asked)
  // Pages are joined by a line break, so a text cut by a page boundary is not found whole here;
  // flat_text serves the tests that need that.
  QString all() const { return texts.join(u'\n'); }
};

// Every page's text as poppler's pdftotext reads it (QtPdf's reader drops a character now and then
// where it joins lines), blanks left out and the page furniture named in `furniture` taken away.
QString flat_text(const QString &path, const QStringList &furniture) {
  QProcess reader;
  // The "-" sends the text to standard output, and the forced UTF-8 matches the fromUtf8 below
  // whatever the machine's locale is.
  reader.start(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
  // Also false when the program could not be started. The empty result then fails the caller's
  // contains() checks instead of passing unnoticed.
  if (!reader.waitForFinished(120000)) return {};
  QString flat;
  // pdftotext closes a page with a form feed, so furniture can be removed page by page. Once the
  // pages are joined again, a word that began on one page and ended on the next is whole.
  for (QString page : QString::fromUtf8(reader.readAllStandardOutput()).split(u'\f')) {
    page.remove(QRegularExpression(u"\\s"_s));
    // The page has lost its blanks by now, so "Page 1" has to be looked for as "Page1". It is
    // removed wherever it stands on the page, which means furniture must not be part of the
    // content the caller searches for.
    for (const QString &f : furniture) page.remove(QString(f).remove(u' '));
    flat += page;
  }
  return flat;
}

// Reads page count, sizes and texts, plus the stray boxes when footers is true. A file that does
// not load gives an empty Pdf with 0 pages rather than an error.
Pdf read_pdf(const QString &path, bool footers = false) {
  QPdfDocument doc;
  Pdf pdf;
  if (doc.load(path) != QPdfDocument::Error::None) return pdf;
  pdf.pages = doc.pageCount();
  for (int i = 0; i < pdf.pages; ++i) {
    const QSizeF points = doc.pagePointSize(i);
    // A point is 1/72 inch: a width of 595 points becomes 595 * 25.4 / 72 = 209.9 mm.
    pdf.sizes_mm << points * (25.4 / 72.0);
    pdf.texts << doc.getAllText(i).text();
    if (!footers) continue;
    // Text boxes reaching into the bottom margin that do not stand on the footer's line.
    const double margin = 18 * 72 / 25.4, footer_top = points.height() - (9 * 72 / 25.4) - 9;
    int stray = 0;
    for (const QPolygonF &box : doc.getAllText(i).bounds()) {
      const QRectF r = box.boundingRect();
      // y grows downwards. On a page 842 points high the margin begins at 842 - 51 = 791 and the
      // footer's line at 842 - 25.5 - 9 = 807.5. A box from 785 to 797 counts as stray; one that
      // begins at 808 belongs to the footer and does not.
      if (r.bottom() > points.height() - margin && r.top() < footer_top) ++stray;
    }
    pdf.strays << stray;
  }
  return pdf;
}

// Each fragment must appear after the previous one.
QString missing_in_order(const QString &text, const QStringList &fragments) {
  // The search goes on behind the end of the last hit, so a fragment listed twice must occur
  // twice. The first one not found is returned for the failure message; an empty result means all
  // were found in order.
  qsizetype at = 0;
  for (const QString &f : fragments) {
    const qsizetype found = text.indexOf(f, at);
    if (found < 0) return f;
    at = found + f.size();
  }
  return {};
}

// The amounts agree with each other: 2 x 150 - 10 + 5 = 295 for the tea, 300 + 80 = 380 gross, 380
// - 10 + 5 = 375 net, and 400 paid leaves 25 change. The second line has an empty product and no
// discount or tax, which exercises the fall back to the description and the printed zeros. Tests
// change their own copy.
Json sample_sale() {
  return Json::parse(R"({
    "business_name": "Corner Store", "business_address": "12 Mall Road, Lahore",
    "business_phone": "042-111", "business_tax_number": "NTN-77",
    "invoice_no": "INV-0042", "sale_at": "2026-03-05T22:30:00",
    "cashier": "Ayesha", "terminal": "T-01", "customer": "Walk-in",
    "lines": [
      {"product": "Green Tea", "quantity": "2", "unit_price": "150.00", "discount_amount": "10.00",
       "tax_amount": "5.00", "line_total": "295.00"},
      {"product": "", "description": "Biscuits", "quantity": "1", "unit_price": "80.00", "line_total": "80.00"}
    ],
    "gross_amount": "380.00", "total_discount": "10.00", "tax_amount": "5.00", "rounding_amount": "0.00",
    "net_amount": "375.00", "paid_amount": "400.00", "credit_amount": "0.00", "change_amount": "25.00",
    "outstanding_amount": "0.00",
    "payments": [{"method": "CASH", "amount": "400.00"}],
    "footer_message": "Come again"
  })");
}

// Rows for the A4 table with keys field_0, field_1 and so on. A value carries the row number, not
// the column: with n = 220 the last row holds "v219" in each cell, so finding it proves the end of
// the table was printed. With keys = 0 the rows are empty objects.
Json many_lines(int n, int keys) {
  Json lines = Json::array();
  for (int i = 0; i < n; ++i) {
    Json line = Json::object();
    for (int k = 0; k < keys; ++k)
      line[QStringLiteral("field_%1").arg(k).toStdString()] = QStringLiteral("v%1").arg(i).toStdString();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// QtTest runs a slot once for each row that the slot of the same name with _data adds. The tests
// share only the temporary folder and the file counter, so they do not depend on their order.
class TestDocumentRenderService : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  int n_ = 0;
  // Counting up before use gives each document a name of its own, so no test reads a file left by
  // an earlier row. The check that a failed write leaves no file relies on this as well.
  QString next_path() { return dir_.filePath(u"doc-%1.pdf"_s.arg(++n_)); }
  // Writes a receipt and reads it back through the path the service returns. An empty logo path
  // means no logo.
  Pdf receipt(const Json &sale, int width = 80, const QString &logo = {}) {
    return read_pdf(DocumentRenderService::receipt(next_path(), sale, width, u"CUSTOMER COPY"_s, logo));
  }

 private slots:
  void receipt_paper_width_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("58 mm roll") << 58;
    QTest::newRow("80 mm roll") << 80;
  }
  void receipt_paper_width() {
    QFETCH(int, width);
    const Pdf pdf = receipt(sample_sale(), width);
    QCOMPARE(pdf.pages, 1);
    // PDF page boxes are whole points.
    QVERIFY(qAbs(pdf.sizes_mm[0].width() - width) < 0.36);
    // Content, 10 mm of margins and 30 mm of spare paper.
    QVERIFY(pdf.sizes_mm[0].height() > 60);
  }

  // Each addition replaces a whole top-level key of the base record, so it repeats what the base
  // already has and adds one thing: two lines become three, one payment becomes two, the order
  // number gains a table.
  void receipt_height_follows_content_data() {
    QTest::addColumn<QByteArray>("addition");
    QTest::newRow("one more line") << QByteArray(
        R"({"lines": [{"product": "A"}, {"product": "B"}, {"product": "C"}]})");
    QTest::newRow("a payment") << QByteArray(
        R"({"payments": [{"method": "CASH", "amount": "1"}, {"method": "CARD", "amount": "2"}]})");
    QTest::newRow("a restaurant field")
        << QByteArray(R"({"restaurant": {"order_number": "R-1", "table_name": "T4"}})");
  }
  void receipt_height_follows_content() {
    QFETCH(QByteArray, addition);
    // The base is cut down to two lines, one payment and a lone order number so that it differs
    // from the longer record in that one addition.
    Json base = sample_sale();
    base["payments"] = Json::array({{{"method", "CASH"}, {"amount", "1"}}});
    base["restaurant"] = {{"order_number", "R-1"}};
    base["lines"] = Json::array({{{"product", "A"}}, {{"product", "B"}}});
    Json more = base;
    // update() replaces lists and objects as a whole instead of merging them; an addition with
    // only the new line would make the receipt shorter.
    more.update(Json::parse(addition.toStdString()));
    // Rounding to whole points can shift the two heights against each other by about 0.7 mm at
    // most, so a difference above 1 mm has to come from the added content.
    QVERIFY(receipt(more).sizes_mm[0].height() > receipt(base).sizes_mm[0].height() + 1);
  }

  // Empty address and contact lines still take their place.
  void receipt_keeps_empty_heading_lines() {
    // Takes the values away in both ways a record can lack them, by a missing key and by a null.
    // The heights may differ by a rounded point, 0.35 mm, but not by a line of text.
    Json bare = sample_sale();
    bare.erase("business_phone");
    bare.erase("business_tax_number");
    bare["business_address"] = nullptr;
    QVERIFY(qAbs(receipt(bare).sizes_mm[0].height() - receipt(sample_sale()).sizes_mm[0].height()) < 0.5);
  }

  void long_receipt_stays_one_page() {
    Json sale = sample_sale();
    Json lines = Json::array();
    // 150 items are far too long for an ordinary sheet. The height above 400 mm shows that the
    // single page grew, and the last item shows that it was not cut off at the end.
    for (int i = 0; i < 150; ++i)
      lines.push_back({{"product", QStringLiteral("Item %1").arg(i).toStdString()},
                       {"quantity", "1"},
                       {"line_total", "1.00"}});
    sale["lines"] = lines;
    const Pdf pdf = receipt(sale);
    QCOMPARE(pdf.pages, 1);
    QVERIFY(pdf.sizes_mm[0].height() > 400);
    QVERIFY(pdf.all().contains(u"Item 149"_s));
  }

  // Past the tallest page PDF readers open (200 in), a receipt goes on over pages of the same roll
  // width, each opening with the item table's header; nothing is lost, whatever the shape of the text.
  void long_receipt_continues_on_roll_pages_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("name_chars");
    QTest::newRow("2,000 lines on 80 mm") << 80 << 2000 << 0;
    QTest::newRow("2,000 lines on 58 mm") << 58 << 2000 << 0;
    QTest::newRow("one unbroken name of 200,000 characters") << 80 << 1 << 200000;
  }
  // The file is read twice: with QtPdf for page sizes and the texts of single pages, and with
  // pdftotext for the proof that no character was lost between pages.
  void long_receipt_continues_on_roll_pages() {
    QFETCH(int, width);
    QFETCH(int, items);
    QFETCH(int, name_chars);
    Json sale = sample_sale();
    Json lines = Json::array();
    QString long_name;
    // The letters run from a to z over and over, so a lost or doubled piece breaks the sequence
    // unless its length is a multiple of 26, and even then the full length no longer matches.
    for (int i = 0; i < name_chars; ++i) long_name += QChar(u'a' + i % 26);
    for (int i = 0; i < items; ++i)
      lines.push_back(
          {{"product", name_chars ? long_name.toStdString() : QStringLiteral("Item %1").arg(i).toStdString()},
           {"quantity", "1"},
           {"line_total", "1.00"}});
    sale["lines"] = lines;
    const QString path = DocumentRenderService::receipt(next_path(), sale, width);
    const Pdf pdf = read_pdf(path);
    QVERIFY2(pdf.pages >= 2, qPrintable(QString::number(pdf.pages)));
    for (int i = 0; i < pdf.pages; ++i) {
      QVERIFY(qAbs(pdf.sizes_mm[i].width() - width) < 0.36);
      // 200 inches are 200 * 72 = 14400 points. The half point absorbs the conversion to
      // millimetres and back.
      QVERIFY(pdf.sizes_mm[i].height() * 72 / 25.4 <= 14400.5);
      QVERIFY2(pdf.texts[i].contains(u"Item / quantity and rate"_s), qPrintable(u"page %1"_s.arg(i + 1)));
    }
    // The table's header and the amount stand between the parts of a row on two pages.
    const QString flat = flat_text(path, {u"Item / quantity and rate"_s, u"Amount"_s, u"1.00"_s});
    // The long name is compared as one piece, which works only because flat_text took out the
    // header and amount that separate its parts at a page break.
    if (name_chars) {
      QVERIFY(flat.contains(long_name));
    } else {
      // The "Qty" behind the number ends the match: without it "Item1" would be found in "Item10"
      // and a lost row could go unnoticed.
      for (int i = 0; i < items; ++i)
        QVERIFY2(flat.contains(u"Item%1Qty1x"_s.arg(i)), qPrintable(QString::number(i)));
    }
    // The closing line belongs to the end of the receipt, not to each roll page, so it must be on
    // the last page and missing from the first.
    QVERIFY(pdf.texts.last().contains(u"Powered by Tarvello - POS"_s));
    QVERIFY(!pdf.texts.first().contains(u"Powered by Tarvello - POS"_s));
  }

  void receipt_texts_in_order() {
    // Fills the restaurant block except for the delivery address, whose empty value must drop the
    // label too. Zero amounts such as Credit and Outstanding are expected to print all the same.
    Json sale = sample_sale();
    sale["restaurant"] = {{"order_number", "R-9"}, {"order_type", "DINE_IN"},  {"table_name", "Patio 2"},
                          {"guest_count", 4},      {"customer_name", "Bilal"}, {"mobile", "0300"},
                          {"delivery_address", ""}};
    const Pdf pdf = receipt(sale);
    const QString missing = missing_in_order(pdf.all(), {u"Corner Store"_s,
                                                         u"12 Mall Road, Lahore"_s,
                                                         u"042-111 | NTN-77"_s,
                                                         u"CUSTOMER COPY"_s,
                                                         u"Invoice: INV-0042"_s,
                                                         u"Date: 05 Mar 2026, 10:30 PM"_s,
                                                         u"Cashier: Ayesha"_s,
                                                         u"Terminal: T-01"_s,
                                                         u"Customer: Walk-in"_s,
                                                         u"Restaurant Order: R-9"_s,
                                                         u"Order Type: Dine In"_s,
                                                         u"Table: Patio 2"_s,
                                                         u"Guests: 4"_s,
                                                         u"Order Customer: Bilal"_s,
                                                         u"Mobile: 0300"_s,
                                                         u"Item / quantity and rate"_s,
                                                         u"Amount"_s,
                                                         u"Green Tea"_s,
                                                         u"Qty 2 x 150.00 | Disc 10.00 | Tax 5.00"_s,
                                                         u"295.00"_s,
                                                         u"Biscuits"_s,
                                                         u"Qty 1 x 80.00 | Disc 0 | Tax 0"_s,
                                                         u"Subtotal: 380.00"_s,
                                                         u"Discount: 10.00"_s,
                                                         u"Tax: 5.00"_s,
                                                         u"Rounding: 0.00"_s,
                                                         u"Net Amount: 375.00"_s,
                                                         u"Paid: 400.00"_s,
                                                         u"Credit: 0.00"_s,
                                                         u"Change: 25.00"_s,
                                                         u"Outstanding: 0.00"_s,
                                                         u"Payments"_s,
                                                         u"CASH: 400.00"_s,
                                                         u"Come again"_s,
                                                         u"Powered by Tarvello - POS"_s});
    QVERIFY2(missing.isEmpty(), qPrintable(u"missing or out of order: "_s + missing));
    QVERIFY(!pdf.all().contains(u"Delivery Address"_s));
  }

  // A row gives changes to the sample sale, texts that must appear and texts that must not. The
  // value "__drop__" stands for removing the key, because a JSON null is a value of its own and
  // several rows depend on the difference.
  void receipt_key_rules_data() {
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // The charge counts as given although it is 0, and its line then takes the place of Rounding.
    // In the next row a null counts as not given, and Rounding stays.
    QTest::newRow("delivery charge 0 replaces rounding")
        << QByteArray(R"({"delivery_charge": 0})") << QStringList{u"Delivery Charge: 0"_s}
        << QStringList{u"Rounding"_s};
    QTest::newRow("null delivery charge keeps rounding")
        << QByteArray(R"({"delivery_charge": null})") << QStringList{u"Rounding: 0.00"_s}
        << QStringList{u"Delivery"_s};
    // The key is present, so its null is used and printed as nothing; subtotal is consulted only
    // when gross_amount is missing, as the following row shows.
    QTest::newRow("null gross amount wins over subtotal")
        << QByteArray(R"({"gross_amount": null, "subtotal": "999.99"})") << QStringList{u"Subtotal:"_s}
        << QStringList{u"999.99"_s};
    QTest::newRow("subtotal when gross amount is absent")
        << QByteArray(R"({"gross_amount": "__drop__", "subtotal": "777.00"})")
        << QStringList{u"Subtotal: 777.00"_s} << QStringList{};
    QTest::newRow("balance when outstanding is absent")
        << QByteArray(R"({"outstanding_amount": "__drop__", "balance_amount": "12.50"})")
        << QStringList{u"Outstanding: 12.50"_s} << QStringList{};
    QTest::newRow("empty restaurant record prints no block")
        << QByteArray(R"({"restaurant": {}})") << QStringList{} << QStringList{u"Restaurant Order"_s};
    // Zero guests print no line, while the empty table name makes way for the table reference.
    QTest::newRow("zero guests and table reference only")
        << QByteArray(
               R"({"restaurant": {"order_number": "R1", "guest_count": 0, "table_name": "", "table_reference": "TBL-7"}})")
        << QStringList{u"Table: TBL-7"_s} << QStringList{u"Guests"_s};
    // The line is kept even with nothing to name it: an empty method and a missing amount print as
    // ": 0".
    QTest::newRow("payment without method or amount")
        << QByteArray(R"({"payments": [{"payment_method_code": "", "note": "x"}]})")
        << QStringList{u"Payments"_s, u": 0"_s} << QStringList{};
    // Empty strings are passed over like missing keys, so the code in the third field is the one
    // printed.
    QTest::newRow("payment method fallbacks")
        << QByteArray(
               R"({"payments": [{"method": "", "payment_method": "", "payment_method_code": "EASYPAISA", "amount": "5"}]})")
        << QStringList{u"EASYPAISA: 5"_s} << QStringList{};
    // A missing name and footer message get default texts, whereas missing payments leave out the
    // heading as well.
    QTest::newRow("defaults of a bare record")
        << QByteArray(
               R"({"business_name": "__drop__", "footer_message": "__drop__", "payments": "__drop__"})")
        << QStringList{u"Business"_s, u"Thank you for your business."_s} << QStringList{u"Payments"_s};
    QTest::newRow("null values print empty")
        << QByteArray(R"({"cashier": null, "invoice_no": null})") << QStringList{u"Cashier:"_s, u"Invoice:"_s}
        << QStringList{u"null"_s};
    // Values are text, not markup: the tags stay visible, and "&amp;" must come out as those five
    // characters instead of a lone ampersand.
    QTest::newRow("markup in values prints literally")
        << QByteArray(
               R"({"customer": "<b>Bold & Co</b>", "lines": [{"product": "<i>Tea</i> &amp; 'x'", "line_total": "1"}]})")
        << QStringList{u"Customer: <b>Bold & Co</b>"_s, u"<i>Tea</i> &amp; 'x'"_s} << QStringList{};
    // The doubled backslash leaves the escape for the JSON parser. A real NUL in the literal would
    // end the QByteArray at that place.
    QTest::newRow("NUL characters are removed") << QByteArray("{\"cashier\": \"Ay\\u0000esha\"}")
                                                << QStringList{u"Cashier: Ayesha"_s} << QStringList{};
  }
  void receipt_key_rules() {
    QFETCH(QByteArray, change);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    Json sale = sample_sale();
    const Json changes = Json::parse(change.toStdString());
    for (const auto &[key, value] : changes.items()) {
      // Comparing with a string is false for numbers, nulls and objects, so they take the other
      // branch and are stored as they are.
      if (value == "__drop__")
        sale.erase(key);
      else
        sale[key] = value;
    }
    const QString text = receipt(sale).all();
    for (const QString &p : present) QVERIFY2(text.contains(p), qPrintable(p));
    for (const QString &a : absent) QVERIFY2(!text.contains(a), qPrintable(a));
  }

  void receipt_logo() {
    QImage logo(400, 100, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    logo.fill(Qt::darkCyan);
    const QString logo_path = dir_.filePath(u"logo.png"_s);
    QVERIFY(logo.save(logo_path));
    const double without = receipt(sample_sale()).sizes_mm[0].height();
    const double missing =
        receipt(sample_sale(), 80, dir_.filePath(u"no-such-logo.png"_s)).sizes_mm[0].height();
    const double with = receipt(sample_sale(), 80, logo_path).sizes_mm[0].height();
    // A path with no file behind it is treated as no logo: no error and no space reserved. A file
    // that exists but is no image is an error, as the next test shows.
    QVERIFY(qAbs(missing - without) < 0.01);
    // 400 x 100 fitted into 42 x 14 mm is 42 x 10.5 mm.
    QVERIFY(with - without > 10.0);
    // The receipt may grow by the logo's fitted 10.5 mm plus rounding, but not by the full 14 mm
    // of the box, which a stretched image would take.
    QVERIFY(with - without < 14.0);
  }

  void writer_errors_reach_the_caller_data() {
    QTest::addColumn<bool>("missing_folder");
    QTest::newRow("folder does not exist") << true;
    QTest::newRow("logo is not an image") << false;
  }
  // Each row breaks one thing only: the missing folder comes without a logo, and the bad logo
  // comes with a path that can be written. The error can therefore have no other cause.
  void writer_errors_reach_the_caller() {
    QFETCH(bool, missing_folder);
    const QString bogus = dir_.filePath(u"bogus.png"_s);
    QVERIFY(test_support::write_file(bogus, "not an image"));
    const QString path = missing_folder ? dir_.filePath(u"nowhere/receipt.pdf"_s) : next_path();
    QVERIFY_THROWS_EXCEPTION(DocumentError,
                             DocumentRenderService::receipt(path, sample_sale(), 80, u"COPY"_s,
                                                            missing_folder ? QString() : bogus));
    // A failed call must not leave a partly written document that could be taken for a finished
    // one.
    QVERIFY(!QFile::exists(path));
  }

  // At most 8 columns are printed, and with "auto" 7 or more turn the page to landscape. Keys
  // count from 0, so 10 keys end at "Field 7". A forced orientation decides the page alone and
  // leaves the limit of 8 in place.
  void a4_orientation_data() {
    QTest::addColumn<int>("keys");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<QSizeF>("size_mm");
    QTest::addColumn<QString>("last_column");
    QTest::newRow("10 keys keep 8, landscape") << 10 << u"auto"_s << QSizeF(297, 210) << u"Field 7"_s;
    QTest::newRow("7 keys landscape") << 7 << u"auto"_s << QSizeF(297, 210) << u"Field 6"_s;
    QTest::newRow("6 keys portrait") << 6 << u"auto"_s << QSizeF(210, 297) << u"Field 5"_s;
    QTest::newRow("no lines: one Description column")
        << 0 << u"auto"_s << QSizeF(210, 297) << u"Description"_s;
    QTest::newRow("forced landscape") << 2 << u"landscape"_s << QSizeF(297, 210) << u"Field 1"_s;
    QTest::newRow("forced portrait") << 9 << u"portrait"_s << QSizeF(210, 297) << u"Field 7"_s;
  }
  void a4_orientation() {
    QFETCH(int, keys);
    QFETCH(QString, orientation);
    QFETCH(QSizeF, size_mm);
    QFETCH(QString, last_column);
    // Without keys the list itself is empty; many_lines would give three empty rows, which is
    // another case.
    const Json lines = keys ? many_lines(3, keys) : Json::array();
    const Pdf pdf = read_pdf(DocumentRenderService::a4(next_path(), u"Stock Count"_s, Json::object(), lines,
                                                       Json::object(), u"OPERATIONAL COPY"_s, orientation));
    QCOMPARE(pdf.pages, 1);
    QVERIFY(qAbs(pdf.sizes_mm[0].width() - size_mm.width()) < 0.5);
    QVERIFY(qAbs(pdf.sizes_mm[0].height() - size_mm.height()) < 0.5);
    QVERIFY2(pdf.all().contains(last_column), qPrintable(pdf.all()));
    // "Field 8" is the ninth column, the first one beyond the limit.
    if (keys > 8) QVERIFY(!pdf.all().contains(u"Field 8"_s));
    if (!keys) QVERIFY(!pdf.all().contains(u"v0"_s));
  }

  void a4_texts_in_order() {
    // Covers what happens to header values: the logo path is not printed, markup stays literal, a
    // timestamp gets date and time, and a plain date gets no time.
    const Json header =
        Json::parse(R"({"business_name": "Corner Store", "business_logo_path": "/srv/logo.png",
      "supplier": "<b>Acme</b> & Sons", "posted_at": "2026-03-05T22:30:00", "due_date": "2026-04-01"})");
    // The first row mixes keys that must not become columns (references, version, created and
    // updated times) with three that must. The second row lacks two of those three, and its gaps
    // print as a dash, U+2014.
    const Json lines = Json::parse(R"([
      {"reference": "r1", "item_ref": "x", "product_reference": "y", "version": 3, "created_at": "a",
       "updated_at": "b", "product_name": "Tea", "received_on": "2026-03-05T10:00:00", "qty": 12.5},
      {"product_name": "Milk"}
    ])");
    const Json totals = Json::parse(R"({"net_amount": "1,250.00", "paid": 0})");
    const Pdf pdf =
        read_pdf(DocumentRenderService::a4(next_path(), u"Goods Receipt"_s, header, lines, totals));
    const QString text = pdf.all();
    // No copy label is passed, so "OPERATIONAL COPY" is the default. The closing line is listed
    // twice because it must occur twice, once after the signatures and once in the page footer.
    const QString missing = missing_in_order(text, {u"Corner Store"_s,
                                                    u"Goods Receipt"_s,
                                                    u"OPERATIONAL COPY"_s,
                                                    u"Supplier: <b>Acme</b> & Sons"_s,
                                                    u"Posted At: 05 Mar 2026, 10:30 PM"_s,
                                                    u"Due Date: 01 Apr 2026"_s,
                                                    u"Product Name"_s,
                                                    u"Received On"_s,
                                                    u"Qty"_s,
                                                    u"Tea"_s,
                                                    u"05-Mar-2026 10:00 AM"_s,
                                                    u"12.5"_s,
                                                    u"Milk"_s,
                                                    QString(QChar(0x2014)),
                                                    u"Net Amount: 1,250.00"_s,
                                                    u"Paid: 0"_s,
                                                    u"Prepared By"_s,
                                                    u"Approved By"_s,
                                                    u"Received By"_s,
                                                    u"Powered by Tarvello - POS"_s,
                                                    u"Powered by Tarvello - POS"_s,
                                                    u"Page 1"_s});
    QVERIFY2(missing.isEmpty(), qPrintable(u"missing or out of order: "_s + missing));
    for (const QString &hidden :
         {u"/srv/logo.png"_s, u"Reference"_s, u"Item Ref"_s, u"Version"_s, u"Created At"_s})
      QVERIFY2(!text.contains(hidden), qPrintable(hidden));
  }

  void long_a4_repeats_header_and_footer() {
    // 220 rows need at least three pages, so there is a middle page besides the first and the
    // last.
    const Json lines = many_lines(220, 3);
    const Pdf pdf = read_pdf(DocumentRenderService::a4(next_path(), u"Stock"_s, Json::object(), lines,
                                                       Json::object({{"total", "220"}})));
    QVERIFY(pdf.pages >= 3);
    for (int i = 0; i < pdf.pages; ++i) {
      const QString page = pdf.texts[i];
      QVERIFY2(page.contains(u"Field 0"_s), qPrintable(u"header row missing on page %1"_s.arg(i + 1)));
      QVERIFY(page.contains(u"Page %1"_s.arg(i + 1)));
      QVERIFY(page.contains(u"Powered by Tarvello - POS"_s));
    }
    // The last row and the signatures stand on the final page, and the signatures must not repeat
    // like the header row and footer do.
    QVERIFY(pdf.texts.last().contains(u"v219"_s));
    QVERIFY(pdf.texts.last().contains(u"Received By"_s));
    QVERIFY(!pdf.texts.first().contains(u"Received By"_s));
  }

  // A row taller than the page body goes on over the next pages under the repeated header: every
  // character of every cell reaches the PDF and nothing stands in the footer's band.
  void tall_a4_row_continues_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("words");
    QTest::addColumn<bool>("line_breaks");
    QTest::addColumn<int>("unbroken");
    QTest::newRow("300 lines in one description") << 3 << 300 << true << 0;
    QTest::newRow("800 characters in each of 8 columns") << 8 << 120 << false << 0;
    QTest::newRow("one word of 30,000 characters") << 1 << 0 << false << 30000;
  }
  // Puts a row too tall for one page between two short ones. The short rows show that the table
  // goes on properly after it, and the numbered words or the long word show that nothing inside it
  // was lost.
  void tall_a4_row_continues() {
    QFETCH(int, columns);
    QFETCH(int, words);
    QFETCH(bool, line_breaks);
    QFETCH(int, unbroken);
    Json line = Json::object(), before = Json::object(), after = Json::object();
    QStringList tokens;
    QString word;
    for (int i = 0; i < unbroken; ++i) word += QChar(u'a' + i % 26);
    for (int c = 0; c < columns; ++c) {
      QStringList cell;
      // Each word names its column and its place, such as "c2w17", so a failure message tells
      // which piece is missing.
      for (int w = 0; w < words; ++w) cell << u"c%1w%2"_s.arg(c).arg(w);
      tokens << cell;
      const std::string key = u"field_%1"_s.arg(c).toStdString();
      // In the unbroken case words is 0 and cell stays empty, so the long word is used instead and
      // tokens has nothing to check.
      line[key] = (unbroken ? word : cell.join(line_breaks ? u"\n"_s : u" "_s)).toStdString();
      before[key] = "before";
      after[key] = "after";
    }
    const Json lines = Json::array({before, line, after});
    const QString path =
        DocumentRenderService::a4(next_path(), u"Stock"_s, Json::object(), lines, Json::object());
    // Footers are asked for here because the loop below reads strays for each page.
    const Pdf pdf = read_pdf(path, true);
    QVERIFY2(pdf.pages >= 2, qPrintable(QString::number(pdf.pages)));
    for (int i = 0; i < pdf.pages; ++i) {
      QVERIFY2(pdf.texts[i].contains(u"Field 0"_s), qPrintable(u"header missing on page %1"_s.arg(i + 1)));
      QCOMPARE(pdf.strays[i], 0);
      QVERIFY(pdf.texts[i].contains(u"Page %1"_s.arg(i + 1)));
    }
    QStringList furniture{u"Field 0"_s, u"Powered by Tarvello - POS"_s};
    for (int i = 0; i < pdf.pages; ++i) furniture << u"Page %1"_s.arg(i + 1);
    const QString flat = flat_text(path, furniture);
    const QString all = pdf.all();
    // Uses the text with its blanks, since the word boundaries are needed: they keep "c0w1" from
    // being found in "c0w10". flat has no blanks left and serves only the unbroken word, which the
    // page breaks would otherwise interrupt.
    for (const QString &t : tokens)
      QVERIFY2(all.contains(QRegularExpression(u"\\b"_s + t + u"\\b"_s)), qPrintable(t));
    if (unbroken) QVERIFY(flat.contains(word));
    QVERIFY(pdf.texts.last().contains(u"after"_s));
  }

  // Underscores become blanks, and each word gets a capital followed by small letters whatever its
  // case was: "dine_IN" gives "Dine In". An empty key gives an empty title.
  void key_title_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::newRow("snake case") << u"net_amount"_s << u"Net Amount"_s;
    QTest::newRow("upper case words") << u"ORDER_TYPE"_s << u"Order Type"_s;
    QTest::newRow("mixed") << u"dine_IN"_s << u"Dine In"_s;
    QTest::newRow("empty") << QString() << QString();
  }
  void key_title() {
    QFETCH(QString, key);
    QFETCH(QString, title);
    QCOMPARE(DocumentRenderService::key_title(key), title);
  }
};

POS_TEST_GUI_MAIN(TestDocumentRenderService)
}  // namespace test_document_render_service
#include "test_document_render_service.moc"
