// Receipt files and printing. Printing goes to the real cups-pdf queue "PDF" that scripts/test
// starts; its jobs come back as PDF files under the job owner's home folder. Its queue "PDF-REJECTING"
// refuses every job.
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include "platform/folders.h"
#include "platform_gui/printers.h"
#include "services/receipt_print_service.h"
#include "services/sold_line.h"
#include "support/printed_pages.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

namespace test_receipt_print_service {

using namespace Qt::StringLiterals;
using printed_pages::find_cups_output;

namespace {

// Checks how a sale becomes a receipt PDF and how that PDF reaches a printer. Small JSON sales and
// settings go through the service, and the results are judged by file name, page size, extracted
// text, position of the ink and the messages of PrintError. Tests that need a print queue skip
// when it is not installed. Each real print carries a random stem as its job name, by which its
// output is found again and told apart from that of other runs. Printing is asynchronous, so those
// tests poll for the output with a time limit.
const QString kTestPrinter = u"PDF"_s;
// The queue scripts/lib/start-printer sets to reject every job.
const QString kRejectingPrinter = u"PDF-REJECTING"_s;

// Parsing throws on malformed text, so a mistyped fixture stops its test instead of passing as an
// empty value.
Json js(const QByteArray &text) { return Json::parse(text.toStdString()); }

// Joins the text of the pages with line breaks. A file that does not load gives an empty string,
// which would satisfy a check that some text is absent, so such checks need one for present text
// beside them.
QString all_text(const QString &path) {
  QPdfDocument doc;
  if (doc.load(path) != QPdfDocument::Error::None) return {};
  QStringList pages;
  for (int i = 0; i < doc.pageCount(); ++i) pages << doc.getAllText(i).text();
  return pages.join(u'\n');
}

// A one-line sale whose figures agree: 1 x 10.00 is the net amount, paid in full with no change.
// Tests that need other lines replace them in their own copy.
Json sale() {
  return js(R"({"tenant_code": "ACME", "branch_code": "LHR-1", "invoice_no": "INV-1", "business_name": "Acme",
                "lines": [{"product": "Tea", "quantity": "1", "unit_price": "10.00", "line_total": "10.00"}],
                "net_amount": "10.00", "paid_amount": "10.00", "change_amount": "0.00"})");
}

}  // namespace

// One temporary folder serves all the tests and is deleted with the object. File names in it must
// differ from test to test, by a fixed name or a random stem, or one receipt would overwrite
// another.
class TestReceiptPrintService : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // A fixed time makes file names predictable. Month, day, hour, minute and second show the zero
  // padding: the stamp must read 20260305_140709.
  const QDateTime now_{QDate(2026, 3, 5), QTime(14, 7, 9)};

  // Renders the sample sale with empty settings, so the receipt is an 80 mm roll, and returns the
  // path that render reports.
  QString receipt_pdf(const QString &stem) {
    return ReceiptPrintService::render(dir_.filePath(stem + u".pdf"_s), sale(), Json::object());
  }

 private slots:
  // The values are JSON text, so the inner quotes belong to the data. This lets a row pass null or
  // a number as well as a string.
  void safe_component_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slashes and colons") << QByteArray("\"INV/2026:001\"") << u"INV-2026-001"_s;
    // After C++ and JSON unescaping the value is a//\|b: four unsafe characters in a row give a
    // single hyphen.
    QTest::newRow("a run is one hyphen") << QByteArray("\"a//\\\\|b\"") << u"a-b"_s;
    QTest::newRow("control characters") << QByteArray("\"A\\u0001\\u0002\\tB\"") << u"A-B"_s;
    // The NUL is written as a JSON escape, so the byte array holds no zero byte that would end it
    // early; the character first exists after parsing.
    QTest::newRow("NUL is a control character") << QByteArray("\"A\\u0000B\"") << u"A-B"_s;
    QTest::newRow("spaces dots hyphens trimmed") << QByteArray("\"  .-name-. \"") << u"name"_s;
    QTest::newRow("inner spaces and dots kept") << QByteArray("\"Main St. 2\"") << u"Main St. 2"_s;
    QTest::newRow("parent folder becomes fallback") << QByteArray("\"..\"") << u"FALLBACK"_s;
    // The characters are all replaced and the leftover hyphens trimmed, which leaves nothing, so
    // the fallback is used.
    QTest::newRow("only unsafe characters") << QByteArray("\"<>:*?\"") << u"FALLBACK"_s;
    QTest::newRow("empty") << QByteArray("\"\"") << u"FALLBACK"_s;
    QTest::newRow("null") << QByteArray("null") << u"FALLBACK"_s;
    QTest::newRow("number") << QByteArray("42") << u"42"_s;
    QTest::newRow("cut to 80") << QByteArray("\"" + QByteArray(85, 'x') + "\"") << QString(80, u'x');
    // Trimming has to follow the cut as well: of the 83 characters the first 80 are 79 x and a
    // dot, and the dot must go, leaving 79. A name ending in a dot or space is not kept by
    // Windows.
    QTest::newRow("dot after the cut trimmed")
        << QByteArray("\"" + QByteArray(79, 'x') + ".pdf\"") << QString(79, u'x');
    QTest::newRow("space after the cut trimmed")
        << QByteArray("\"" + QByteArray(79, 'x') + " y\"") << QString(79, u'x');
    // Windows reserves these device names in any letter case and also with an extension, so a file
    // cannot be given such a name. An underscore in front makes it an ordinary one and keeps the
    // rest as typed.
    QTest::newRow("device name CON") << QByteArray("\"CON\"") << u"_CON"_s;
    QTest::newRow("device name any case") << QByteArray("\"nul\"") << u"_nul"_s;
    QTest::newRow("device name with extension") << QByteArray("\"aux.txt\"") << u"_aux.txt"_s;
    QTest::newRow("serial port") << QByteArray("\"COM1\"") << u"_COM1"_s;
    QTest::newRow("printer port") << QByteArray("\"LPT9\"") << u"_LPT9"_s;
    QTest::newRow("longer name is no device") << QByteArray("\"CONSOLE\"") << u"CONSOLE"_s;
    // Only a single digit after COM or LPT makes a device name, so the match must cover the whole
    // name before the extension, not just its beginning.
    QTest::newRow("COM10 is no device") << QByteArray("\"COM10\"") << u"COM10"_s;
    QTest::newRow("console input") << QByteArray("\"CONIN$\"") << u"_CONIN$"_s;
    QTest::newRow("console output with extension") << QByteArray("\"conout$.pdf\"") << u"_conout$.pdf"_s;
    // Windows counts the superscript digits one, two and three as port numbers too, so a test for
    // ASCII digits alone would let these through.
    QTest::newRow("serial port with superscript one") << QByteArray("\"COM\u00b9\"") << u"_COM\u00b9"_s;
    QTest::newRow("printer port with superscript three")
        << QByteArray("\"lpt\u00b3.pdf\"") << u"_lpt\u00b3.pdf"_s;
    QTest::newRow("superscript two") << QByteArray("\"LPT\u00b2\"") << u"_LPT\u00b2"_s;
    QTest::newRow("CONIN without the dollar is no device") << QByteArray("\"CONIN\"") << u"CONIN"_s;
  }
  void safe_component() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QCOMPARE(ReceiptPrintService::safe_component(js(value), u"FALLBACK"_s), expected);
  }

  // Expected paths are relative to the home folder. The columns are the sale, the settings,
  // whether it is a test print, and the path.
  void automatic_pdf_path_data() {
    QTest::addColumn<QByteArray>("sale");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("test");
    QTest::addColumn<QString>("expected");
    const QByteArray acme = R"({"tenant_code": "ACME", "branch_code": "LHR-1", "invoice_no": "INV/1"})";
    QTest::newRow("default folder")
        << acme << QByteArray("{}") << false
        << u"Documents/Tarvello POS/Receipts/ACME/LHR-1/2026/03/INV-1_20260305_140709_80mm.pdf"_s;
    QTest::newRow("fallback names")
        << QByteArray("{}") << QByteArray("{}") << false
        << u"Documents/Tarvello POS/Receipts/BUSINESS/BRANCH/2026/03/RECEIPT_20260305_140709_80mm.pdf"_s;
    // An empty string counts as missing: the tenant code gives way to business_code, branch_code
    // to branch, and invoice_no to sale_no.
    QTest::newRow("second keys when the first are empty")
        << QByteArray(
               R"({"tenant_code": "", "business_code": "B2", "branch": "Main", "invoice_no": "", "sale_no": "S-9"})")
        << QByteArray(R"({"receipt_format": "58MM"})") << false
        << u"Documents/Tarvello POS/Receipts/B2/Main/2026/03/S-9_20260305_140709_58mm.pdf"_s;
    // The setting is trimmed before the leading ~ is replaced by the home folder. The configured
    // folder takes the place of the whole default one, while the business, branch, year and month
    // folders still follow.
    QTest::newRow("output folder with home prefix")
        << acme << QByteArray(R"({"receipt_output_folder": "  ~/Slips  "})") << false
        << u"Slips/ACME/LHR-1/2026/03/INV-1_20260305_140709_80mm.pdf"_s;
    // Test prints share one flat folder without business, branch or date folders. The format
    // setting still counts and ends the name with A4.
    QTest::newRow("test print ignores the output folder")
        << acme << QByteArray(R"({"receipt_output_folder": "~/Slips", "receipt_format": "A4"})") << true
        << u"Documents/Tarvello POS/Test Prints/INV-1_20260305_140709_A4.pdf"_s;
    // The file name takes the format in any letter case. The page itself does not: render_formats
    // expects an 80 mm roll for the same value.
    QTest::newRow("lower-case format names the file")
        << acme << QByteArray(R"({"receipt_format": "a4"})") << false
        << u"Documents/Tarvello POS/Receipts/ACME/LHR-1/2026/03/INV-1_20260305_140709_A4.pdf"_s;
  }
  void automatic_pdf_path() {
    QFETCH(QByteArray, sale);
    QFETCH(QByteArray, settings);
    QFETCH(bool, test);
    QFETCH(QString, expected);
    const QString path = ReceiptPrintService::automatic_pdf_path(js(sale), js(settings), test, now_);
    QCOMPARE(QDir(platform::home_dir()).relativeFilePath(path), expected);
    // The path comes back with a file already there, which reserves the name.
    QVERIFY(QFileInfo(path).isFile());
    // The reserved file is removed because, left in place, it would push a later run in the same
    // home folder to a name ending in _2.
    QVERIFY(QFile::remove(path));
  }

  // The three calls have equal arguments and nothing is deleted between them, so each must see the
  // files reserved before it. The first name carries no number and counting starts at 2;
  // chopped(4) takes off ".pdf" to build the expected names.
  void receipts_of_one_second_never_share_a_name() {
    const Json s = js(R"({"invoice_no": "INV-77"})");
    const QString first = ReceiptPrintService::automatic_pdf_path(s, Json::object(), false, now_);
    const QString second = ReceiptPrintService::automatic_pdf_path(s, Json::object(), false, now_);
    const QString third = ReceiptPrintService::automatic_pdf_path(s, Json::object(), false, now_);
    QVERIFY(first.endsWith(u"/INV-77_20260305_140709_80mm.pdf"_s));
    QCOMPARE(second, first.chopped(4) + u"_2.pdf"_s);
    QCOMPARE(third, first.chopped(4) + u"_3.pdf"_s);
    // Rendering into a reserved name replaces the placeholder.
    ReceiptPrintService::render(second, s, Json::object());
    // A page width above zero shows that a readable PDF now stands under the reserved name.
    QVERIFY(printed_pages::page_points(second).width() > 0);
  }

  // Each row gives the settings, the page width in millimetres and the end of the file name.
  // Without a format the receipt is an 80 mm roll.
  void render_formats_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<double>("width_mm");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("58 mm") << QByteArray(R"({"receipt_format": "58MM"})") << 58.0 << u"_58mm.pdf"_s;
    QTest::newRow("80 mm") << QByteArray(R"({"receipt_format": "80MM"})") << 80.0 << u"_80mm.pdf"_s;
    QTest::newRow("no format") << QByteArray("{}") << 80.0 << u"_80mm.pdf"_s;
    QTest::newRow("A4 invoice") << QByteArray(R"({"receipt_format": "A4"})") << 210.0 << u"_A4.pdf"_s;
    QTest::newRow("lower-case a4 is a roll")
        << QByteArray(R"({"receipt_format": "a4"})") << 80.0 << u"_A4.pdf"_s;
  }
  void render_formats() {
    QFETCH(QByteArray, settings);
    QFETCH(double, width_mm);
    QFETCH(QString, suffix);
    const QString path = ReceiptPrintService::render_automatic_pdf(sale(), js(settings));
    // Rows run within one second, so a later row may carry "_2".
    QVERIFY2(QRegularExpression(QRegularExpression::escape(suffix.chopped(4)) + u"(_\\d+)?\\.pdf$"_s)
                 .match(path)
                 .hasMatch(),
             qPrintable(path));
    // Page sizes are in points, 72 to the inch of 25.4 mm. The half millimetre of tolerance allows
    // for rounding to whole points: 227 points are 80.08 mm.
    QVERIFY(qAbs(printed_pages::page_points(path).width() * 25.4 / 72 - width_mm) < 0.5);
    // Only the A4 row is 210 mm wide. Its text is checked as well, because that layout is an
    // invoice with its own headings and totals.
    if (width_mm == 210.0) {
      const QString text = all_text(path);
      QVERIFY(text.contains(u"Sales Invoice"_s));
      QVERIFY(text.contains(u"Net Amount: 10.00"_s));
      QVERIFY(text.contains(u"Change: 0.00"_s));
    }
  }

  // The customer's A4 invoice: no internal key, no raw JSON; lines and payments in tables of their
  // own, each line with its total; one item on one page.
  void a4_invoice_reads_as_an_invoice() {
    // Internal references carry values found nowhere else in the sale, so finding one in the text
    // proves a leak. The figures agree: 2 x 450.00 is 900.00, plus 72.00 tax is 972.00, and
    // 1000.00 paid leaves 28.00 change.
    const Json posted = js(R"({
      "reference": "sale-7f3c2a9e", "tenant_code": "ACME", "branch_code": "LHR-1", "branch_ref": "br-91a0",
      "session_ref": "ses-55d1", "terminal_ref": "term-0b7e", "customer_ref": "cus-1c2d", "version": 3,
      "idempotency_key": "idem-4b1f9d0c8e", "idempotency_fingerprint": "fp-2c77e0",
      "invoice_no": "INV-2026-000123", "sale_no": "S-000123", "sale_at": "2026-03-05T14:07:09+05:00",
      "cashier": "Ayesha Khan", "terminal": "Counter 1", "customer": "Bilal Traders", "status": "POSTED",
      "business_name": "Acme Stores", "footer_message": "Thank you for shopping at Acme.",
      "lines": [{"reference": "ln-9a8b", "product_reference": "prd-77aa", "unit_reference": "u-1",
                 "variant_reference": null, "location_reference": "loc-3", "product": "Green Tea 250 g",
                 "barcode": "8964000123456", "unit": "PCS", "quantity": "2", "unit_price": "450.00",
                 "discount_amount": "0.00", "tax_amount": "72.00", "line_total": "972.00",
                 "track_stock": true, "serial_numbers": []}],
      "payments": [{"payment_method_code": "CASH", "amount": "1000.00", "reference": "pay-01"}],
      "restaurant": {"order_number": "R-17", "table_name": "T4"},
      "gross_amount": "900.00", "tax_amount": "72.00", "net_amount": "972.00", "paid_amount": "1000.00",
      "change_amount": "28.00", "created_at": "2026-03-05T09:07:09Z", "updated_at": "2026-03-05T09:07:09Z"})");
    const QString path = ReceiptPrintService::render(dir_.filePath(u"invoice.pdf"_s), posted,
                                                     js(R"({"receipt_format": "A4"})"));
    // With POS_SHOTS naming a folder, a copy is kept there for viewing; otherwise nothing is
    // copied. The outcome of the copy does not affect the test.
    if (const QString shots = qEnvironmentVariable("POS_SHOTS"); !shots.isEmpty())
      QFile::copy(path, QDir(shots).filePath(u"a4-sales-invoice.pdf"_s));
    QCOMPARE(printed_pages::page_count(path), 1);
    const QString text = all_text(path);
    // The two brackets stand for raw JSON: the restaurant object or the serial number array
    // printed as it is would show one. The sale number can be searched for safely, since
    // INV-2026-000123 does not contain S-000123.
    for (const QString &hidden :
         {u"sale-7f3c2a9e"_s, u"idem-4b1f9d0c8e"_s, u"fp-2c77e0"_s, u"br-91a0"_s, u"ses-55d1"_s,
          u"cus-1c2d"_s, u"prd-77aa"_s, u"ln-9a8b"_s, u"pay-01"_s, u"Idempotency"_s, u"{"_s, u"["_s,
          // the header is the invoice's, not every plain field of the sale
          u"Tenant Code"_s, u"Branch Code"_s, u"S-000123"_s, u"Status"_s, u"Footer Message"_s})
      QVERIFY2(!text.contains(hidden), qPrintable(u"the invoice shows \""_s + hidden + u"\""_s));
    // These checks also prove that text was extracted at all, without which the ones above would
    // pass on an empty string.
    for (const QString &shown :
         {u"INV-2026-000123"_s, u"Bilal Traders"_s, u"Green Tea 250 g"_s, u"Line Total"_s, u"972.00"_s,
          u"Payments"_s, u"CASH"_s, u"1000.00"_s, u"Net Amount: 972.00"_s, u"Subtotal: 900.00"_s,
          u"Tax: 72.00"_s, u"Change: 28.00"_s, u"R-17"_s, u"Invoice Date:"_s, u"Mar 2026"_s,
          u"Thank you for shopping at Acme."_s})
      QVERIFY2(text.contains(shown), qPrintable(u"the invoice lacks \""_s + shown + u"\""_s));
    // Each figure once.
    QCOMPARE(text.count(u"Net Amount"_s), 1);
    QCOMPARE(text.count(u"Subtotal"_s), 1);
  }

  // What a sold line is, wherever it is printed: the variant after the product, the batch and the
  // serial numbers under it.
  void sold_lines_name_variant_batch_and_serials_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain") << QByteArray(R"({"product": "PRD-TEA — Green Tea"})") << u"PRD-TEA — Green Tea"_s;
    QTest::newRow("variant")
        << QByteArray(R"({"product": "PRD-SHIRT — Cotton Shirt", "variant": "SHIRT-M — Medium"})")
        << u"PRD-SHIRT — Cotton Shirt / SHIRT-M — Medium"_s;
    // The product text already ends with the variant, so it must not be added a second time.
    QTest::newRow("variant already in the name")
        << QByteArray(R"({"product": "Cotton Shirt / SHIRT-M — Medium", "variant": "SHIRT-M — Medium"})")
        << u"Cotton Shirt / SHIRT-M — Medium"_s;
    QTest::newRow("batch") << QByteArray(
                                  R"({"product": "FRS-002 — Low Fat Milk 1L", "batch_number": "MLK-2412"})")
                           << u"FRS-002 — Low Fat Milk 1L · Batch MLK-2412"_s;
    QTest::newRow("serials") << QByteArray(
                                    R"({"product": "PHN-01 — Phone", "serial_numbers": ["SN-1", "SN-2"]})")
                             << u"PHN-01 — Phone · S/N SN-1, SN-2"_s;
    // Without a product the description names the line. A null batch and an empty serial list add
    // neither a label nor a separator.
    QTest::newRow("description only, empty serials")
        << QByteArray(R"({"description": "Delivery", "batch_number": null, "serial_numbers": []})")
        << u"Delivery"_s;
  }
  void sold_lines_name_variant_batch_and_serials() {
    QFETCH(QByteArray, line);
    QFETCH(QString, caption);
    QCOMPARE(sold_line::caption(js(line)), caption);
  }

  // The receipt prints what each line is: its variant, its batch and its serial numbers.
  void the_receipt_prints_variant_batch_and_serials() {
    Json posted = sale();
    // Each of the three lines carries a different detail, so a missing one points to its own part
    // of the caption.
    posted["lines"] =
        js(R"([{"product": "PRD-SHIRT — Cotton Shirt", "variant": "SHIRT-M — Medium", "quantity": "1",
                               "unit_price": "2499.00", "line_total": "2499.00"},
                              {"product": "PHN-01 — Phone", "serial_numbers": ["IMEI-3561"], "quantity": "1",
                               "unit_price": "50000.00", "line_total": "50000.00"},
                              {"product": "FRS-002 — Milk", "batch_number": "MLK-2412", "quantity": "2",
                               "unit_price": "250.00", "line_total": "500.00"}])");
    const QString text =
        all_text(ReceiptPrintService::render(dir_.filePath(u"lines.pdf"_s), posted, Json::object()));
    // Short pieces are searched for, because a long caption may be broken over several lines on
    // the narrow roll and then not be found whole.
    for (const QString &shown : {u"/ SHIRT-M"_s, u"S/N IMEI-3561"_s, u"Batch MLK-2412"_s})
      QVERIFY2(text.contains(shown), qPrintable(u"the receipt lacks \""_s + shown + u"\": "_s + text));
  }

  void unknown_printer_is_unavailable() {
    const QString pdf = receipt_pdf(u"unknown-printer"_s);
    try {
      // The receipt is rendered first, so the only thing wrong here is the printer name. Reaching
      // the next line means that no exception came.
      ReceiptPrintService::print_pdf(pdf, u"No Such Printer 9f3"_s);
      QFAIL("printing on a printer that is not installed succeeded");
    } catch (const PrintError &e) {
      QCOMPARE(e.message(), u"The configured receipt printer is unavailable."_s);
    }
    // A failed print must leave the saved receipt in place.
    QVERIFY(QFileInfo(pdf).size() > 0);
  }

  // A queue set to reject jobs (cupsreject) lists as installed and takes the painting: the print is
  // told refused, and nothing comes out of it.
  void a_queue_rejecting_jobs_refuses_the_print() {
    if (!ReceiptPrintService::printer_names().contains(kRejectingPrinter)) QSKIP("no rejecting test queue");
    const QString stem = u"refused-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const Json settings = {{"receipt_format", "80MM"},
                           {"default_receipt_printer", kRejectingPrinter.toStdString()}};
    try {
      ReceiptPrintService::render_and_print(dir_.filePath(stem + u".pdf"_s), sale(), settings);
      QFAIL("a print on a queue that rejects jobs was told done");
    } catch (const PrintError &e) {
      QCOMPARE(e.message(), u"The configured receipt printer did not accept the print job."_s);
    }
    QVERIFY(QFileInfo(dir_.filePath(stem + u".pdf"_s)).size() > 0);  // the receipt itself stays
    // The direct question to the platform must agree with the refusal that the service reported.
    QVERIFY(!platform::printer_accepts_jobs(kRejectingPrinter));
  }

  // The scheduler's own answer to a job painted on a printer, for a job that slips past the first
  // question (the queue stops taking jobs in between).
  void the_scheduler_answer_to_a_painted_job_data() {
    QTest::addColumn<QString>("queue");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepting queue") << kTestPrinter << true;
    QTest::newRow("rejecting queue") << kRejectingPrinter << false;
  }
  // Paints straight on a QPrinter without the service, whose own check would stop the job before
  // it reached the rejecting queue.
  void the_scheduler_answer_to_a_painted_job() {
    QFETCH(QString, queue);
    QFETCH(bool, accepted);
    if (!ReceiptPrintService::printer_names().contains(queue)) QSKIP("no such test queue");
    const QString stem = u"painted-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    // The document name becomes the job name, and find_cups_output looks for the output by it.
    printer.setDocName(stem);
    QPainter painter;
    QVERIFY(painter.begin(&printer));
    painter.drawText(100, 100, u"Tarvello"_s);
    // Ending the painter succeeds on both queues, so its result cannot tell a refused job from an
    // accepted one.
    QVERIFY(painter.end());
    // The answer is about the latest job, so it has to be read before anything else is printed.
    QCOMPARE(platform::last_job_accepted(), accepted);
    if (accepted) {
      QString printed;
      // The assignment sits inside the condition so that every retry searches again and the path
      // is at hand once it is found, within 60 seconds.
      QTRY_VERIFY_WITH_TIMEOUT(!(printed = find_cups_output(stem)).isEmpty(), 60000);
      QFile::remove(printed);
    }
  }

  void unreadable_pdf_is_reported_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a PDF") << QByteArray("plain text");
    QTest::newRow("missing file") << QByteArray();
  }
  void unreadable_pdf_is_reported() {
    QFETCH(QByteArray, content);
    // The printer has to exist, or the error could be about the printer instead of the file.
    if (!ReceiptPrintService::printer_names().contains(kTestPrinter)) QSKIP("no test printer queue");
    const QString path = dir_.filePath(QUuid::createUuid().toString(QUuid::Id128) + u".pdf"_s);
    // Empty content stands for the missing file: nothing is written and the path leads nowhere.
    if (!content.isEmpty()) QVERIFY(test_support::write_file(path, content));
    try {
      ReceiptPrintService::print_pdf(path, kTestPrinter);
      QFAIL("an unreadable PDF was printed");
    } catch (const PrintError &e) {
      QCOMPARE(e.message(), u"The generated receipt could not be opened for printing."_s);
    }
  }

  void prints_on_the_real_queue_with_the_receipt_size() {
    if (!ReceiptPrintService::printer_names().contains(kTestPrinter)) QSKIP("no test printer queue");
    const QString stem = u"receipt-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // Even with the number of copies set to 0, a printed page is expected.
    Json settings = {{"receipt_format", "80MM"}, {"default_receipt_printer", "PDF"}, {"receipt_copies", 0}};
    const auto [path, printer] =
        ReceiptPrintService::render_and_print(dir_.filePath(stem + u".pdf"_s), sale(), settings);
    QCOMPARE(printer, kTestPrinter);
    QString printed;
    QTRY_VERIFY_WITH_TIMEOUT(!(printed = find_cups_output(stem)).isEmpty(), 60000);
    const QSizeF expected = printed_pages::page_points(path);
    // The output file can show up before it is completely written, so the test waits until its
    // page size can be read.
    QTRY_VERIFY_WITH_TIMEOUT(printed_pages::page_points(printed).isValid(), 20000);
    const QSizeF got = printed_pages::page_points(printed);
    // Two points, about 0.7 mm, are allowed for rounding in each direction. A queue that put the
    // receipt on its default paper would be far outside this.
    QVERIFY2(qAbs(got.width() - expected.width()) < 2 && qAbs(got.height() - expected.height()) < 2,
             qPrintable(u"printed %1 x %2 pt, receipt %3 x %4 pt"_s.arg(got.width())
                            .arg(got.height())
                            .arg(expected.width())
                            .arg(expected.height())));
    QFile::remove(printed);
  }

  // The printed page is the receipt itself: its own paper, full size, nothing moved or squeezed.
  void printed_receipt_matches_the_saved_pdf_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("80 mm") << u"80MM"_s;
    QTest::newRow("58 mm") << u"58MM"_s;
  }
  void printed_receipt_matches_the_saved_pdf() {
    QFETCH(QString, format);
    if (!ReceiptPrintService::printer_names().contains(kTestPrinter)) QSKIP("no test printer queue");
    const QString stem = u"shape-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const Json settings = {{"receipt_format", format.toStdString()}, {"default_receipt_printer", "PDF"}};
    const auto [path, printer] =
        ReceiptPrintService::render_and_print(dir_.filePath(stem + u".pdf"_s), sale(), settings);
    QString printed;
    QTRY_VERIFY_WITH_TIMEOUT(!(printed = find_cups_output(stem)).isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(printed_pages::page_points(printed).isValid(), 20000);
    // Both boxes are measured before the printed file is removed, which happens ahead of the
    // checks so that a failing check does not leave it behind.
    const QRectF want = printed_pages::ink_box(path), got = printed_pages::ink_box(printed);
    if (const QString shots = qEnvironmentVariable("POS_SHOTS"); !shots.isEmpty()) {
      QFile::copy(path, QDir(shots).filePath(u"receipt-%1-saved.pdf"_s.arg(format)));
      QFile::copy(printed, QDir(shots).filePath(u"receipt-%1-printed.pdf"_s.arg(format)));
    }
    QFile::remove(printed);
    // Without this, a blank receipt and a blank print could pass for a match.
    QVERIFY(!want.isEmpty());
    QVERIFY2(printed_pages::same_box(got, want),
             qPrintable(u"printed ink at %1, receipt ink at %2"_s.arg(printed_pages::box_text(got),
                                                                      printed_pages::box_text(want))));
  }

  // The first column goes into LPDEST, the variable by which CUPS lets a user choose the default
  // printer. An empty result means that the print must fail.
  void empty_name_uses_the_default_printer_data() {
    QTest::addColumn<QByteArray>("lpdest");
    QTest::addColumn<QString>("result");
    QTest::newRow("default set") << QByteArray("PDF") << u"PDF"_s;
    QTest::newRow("no default") << QByteArray("No-Such-Default-9f3") << QString();
  }
  void empty_name_uses_the_default_printer() {
    QFETCH(QByteArray, lpdest);
    QFETCH(QString, result);
    if (!ReceiptPrintService::printer_names().contains(kTestPrinter)) QSKIP("no test printer queue");
    qputenv("LPDEST", lpdest);
    // CUPS also reads PRINTER, so it is cleared to leave LPDEST as the only variable that names a
    // default.
    qunsetenv("PRINTER");
    const QString stem = u"default-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString pdf = receipt_pdf(stem);
    QString used, error;
    try {
      used = ReceiptPrintService::print_pdf(pdf, QString());
    } catch (const PrintError &e) {
      error = e.message();
    }
    // The variable is cleared before the checks, because a failing one returns at once and would
    // leave it set for later rows and tests.
    qunsetenv("LPDEST");
    if (result.isEmpty()) {
      // A default that is not installed gives the same message as a configured printer that is
      // missing.
      QCOMPARE(error, u"The configured receipt printer is unavailable."_s);
    } else {
      // The service returns the name of the printer it really used, not the empty name it was
      // given.
      QCOMPARE(used, result);
      QTRY_VERIFY_WITH_TIMEOUT(!find_cups_output(stem).isEmpty(), 60000);
      QFile::remove(find_cups_output(stem));
    }
  }
};

// Drawing text and using QPrinter need a GUI application object, so this test has a different main
// from tests without a GUI.
POS_TEST_GUI_MAIN(TestReceiptPrintService)
}  // namespace test_receipt_print_service
#include "test_receipt_print_service.moc"
