// The document print preview: what the page shows of a document, and the A4 PDF its Print writes
// (read back with QtPdf) in a folder of this user alone.
#include "support/test_main.h"
#include "ui/dialogs/purchasing_print_preview.h"
#include "ui/widgets/form_fields.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace test_purchasing_print_preview {

using namespace Qt::StringLiterals;

namespace {

// Replaces the protected _print_file() hook, so print_pdf() still lays out and writes the real PDF
// and only the last step, the hand-over to a printer, is caught. The inherited constructors let a
// test build it with a title and a record, or with nothing at all.
class Preview : public PurchasingPrintPreview {
 public:
  using PurchasingPrintPreview::PurchasingPrintPreview;
  // One path is added for each hand-over, so the size counts the prints. It is empty until
  // print_pdf() has run; front() and back() may only be read after that.
  QStringList printed;  // the files handed to the printer path

 protected:
  void _print_file(const QString &path) override { printed << path; }
};

// Joins the text of every page with line breaks. A file QtPdf cannot load gives a marker instead
// of an empty string, so the failed contains() check that follows prints the marker and tells an
// unreadable file from one that merely lacks the text.
QString pdf_text(const QString &path) {
  QPdfDocument doc;
  if (doc.load(path) != QPdfDocument::Error::None) return u"<unreadable>"_s;
  QStringList pages;
  for (int i = 0; i < doc.pageCount(); ++i) pages << doc.getAllText(i).text();
  return pages.join(u'\n');
}

// Reads the column titles from left to right, so comparing the result checks order and repeats as
// well as names. Each column must have a header item, because horizontalHeaderItem() returns null
// for one that was never set. A table without columns gives an empty list.
QStringList headings(const QTableWidget *t) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
  return out;
}

// A record that holds the awkward cases together: markup characters in the company, an empty date
// before a filled one, empty remarks beside a purpose, a second line without the current quantity,
// a numeric zero discount and a null tax. The figures agree: 4 x 300.00 is 1200.00, and with
// 750.00 that makes 1950.00.
Json goods_receipt() {
  return Json::parse(R"({
    "document_number": "GRN-0007", "company": "Demo Retail <Pvt> Ltd", "branch": "DEMO-MAIN", "supplier": "Hamza Traders",
    "status": "POSTED", "requisition_date": "", "receipt_date": "2026-12-14", "remarks": "", "purpose": "Weekly restock",
    "lines": [
      {"line_number": 1, "product": "PRD-TEA — Green Tea 250g", "received_quantity": "10", "current_received_quantity": "4",
       "unit_rate": "300.00", "net_amount": "1200.00", "batch_ref": "rb1"},
      {"line_number": 2, "product": "PRD-SUGAR — White Sugar 1kg", "received_quantity": "5", "unit_rate": "150.00",
       "net_amount": "750.00"}
    ],
    "gross_amount": "1950.00", "discount_amount": 0, "tax_amount": null, "net_amount": "1950.00"
  })");
}

}  // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot named before that suffix. Q_OBJECT inside a .cpp file needs the .moc include after the
// class, or the meta-object code is missing at link time.
class TestPurchasingPrintPreview : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void page_shows_the_document() {
    Preview p(u"Goods Receipt Notes"_s, goods_receipt());
    QCOMPARE(p.windowTitle(), u"Goods Receipt Notes — Print Preview"_s);
    // As tall as the document wants, within the screen it opens on.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // boundedTo() takes the smaller width and the smaller height separately. On a 1920 x 1080 area
    // the height limit is about 994, so 900 x 920 stands; on 800 x 600 the result is 736 x 552.
    QCOMPARE(p.size(), QSize(900, 920).boundedTo(room * 0.92));
    QVERIFY(p.height() <= room.height());
    // Two present keys with one heading make two columns; keys outside the list make none.
    QCOMPARE(headings(p.table()),
             QStringList({u"Line"_s, u"Product"_s, u"Received"_s, u"Received"_s, u"Rate"_s, u"Amount"_s}));
    QCOMPARE(p.table()->rowCount(), 2);
    // The second line has no current_received_quantity. Its cell must still exist with empty text,
    // since item() returns null for a cell that was never filled and this check reads it directly.
    QCOMPARE(p.table()->item(1, 3)->text(), QString());
    // The requisition date is present but empty, so it has to be passed over in favour of the
    // receipt date, 2026-12-14, which is then written as day, short month and year.
    QCOMPARE(p._document_date(), u"14 Dec 2026"_s);
    const QString details = p.details_label()->text();
    // The label holds rich text, so the company name must be escaped. Left as it is, <Pvt> would
    // be taken for a tag and vanish from the page.
    QVERIFY2(details.contains(u"<b>Company:</b> Demo Retail &lt;Pvt&gt; Ltd"_s), qPrintable(details));
    QVERIFY(details.contains(u"<b>Document date:</b> 14 Dec 2026"_s));
    QVERIFY(details.contains(u"<b>Remarks:</b> Weekly restock"_s));  // purpose when remarks is empty
    // A zero total is listed, a null one is not.
    const Json totals{{"gross_amount", "1950.00"}, {"discount_amount", 0}, {"net_amount", "1950.00"}};
    // Comparing the dumps also checks the JSON types and the order: the text "1950.00" must stay
    // text, the discount must stay the number 0, and the members must come as gross, discount,
    // net.
    QCOMPARE(p._totals().dump(), totals.dump());
    QVERIFY(p.totals_label()->text().contains(u"<b>Discount Amount:</b> 0"_s));
    QVERIFY(p.header_label()->text().contains(u"GRN-0007"_s));
    // With POS_SHOTS naming an existing folder, the test also leaves a picture and a PDF there to
    // look at. QFile::copy() does not replace an existing target, so a PDF from an earlier run
    // stays until it is deleted.
    if (const QString shots = qEnvironmentVariable("POS_SHOTS"); !shots.isEmpty()) {
      p.show();
      QApplication::processEvents();
      p.grab().save(QDir(shots).filePath(u"print-preview.png"_s));
      p.print_pdf();
      QFile::copy(p.printed.back(), QDir(shots).filePath(u"print-preview.pdf"_s));
    }
  }

  // A reprinted sale adds up: its delivery charge between the tax and the net amount, each line with
  // its price and amount, and a copy of the same figures on paper.
  void a_reprinted_sale_adds_up() {
    // The figures add up: 250.00 for the goods plus 150.50 for delivery is 400.50, which is paid
    // in full with no change. The record carries both total_discount and discount_amount, yet the
    // totals below may list only one Discount.
    const Json sale = Json::parse(R"({
      "sale_no": "SAL-0031", "invoice_no": "DM-INV-000031", "status": "POSTED", "customer": "Walk-in Customer",
      "sale_date": "2026-11-29T18:27:00+05:00",
      "lines": [{"product": "RST-LASSI — Sweet Lassi", "quantity": "1", "unit_price": "250.00",
                 "discount_amount": "0.00", "tax_amount": "0.00", "line_total": "250.00"}],
      "gross_amount": "250.00", "total_discount": "0.00", "discount_amount": "0.00", "tax_amount": "0.00",
      "delivery_charge": "150.50", "rounding_amount": "0.00", "net_amount": "400.50", "paid_amount": "400.50",
      "change_amount": "0.00"})");
    Preview p(u"Reprint History"_s, sale);
    QCOMPARE(headings(p.table()),
             QStringList({u"Product"_s, u"Quantity"_s, u"Price"_s, u"Discount"_s, u"Tax"_s, u"Amount"_s}));
    QCOMPARE(p.table()->item(0, 2)->text(), u"250.00"_s);
    QCOMPARE(p.table()->item(0, 5)->text(), u"250.00"_s);
    QStringList keys;
    // For a sale the totals are keyed by their printed labels, while the goods receipt above kept
    // the record's own member names. The keys are collected in iteration order, so a delivery
    // charge listed after the net amount would fail.
    const Json totals = p._totals();
    for (const auto &[key, value] : totals.items()) keys << QString::fromStdString(key);
    QCOMPARE(keys, QStringList({u"Subtotal"_s, u"Discount"_s, u"Tax"_s, u"Delivery Charge"_s, u"Rounding"_s,
                                u"Net Amount"_s, u"Paid"_s, u"Change"_s}));
    QVERIFY(p.totals_label()->text().contains(u"<b>Delivery Charge:</b> 150.50"_s));
    // Whom it was sold to, and when.
    QVERIFY2(p.details_label()->text().contains(u"<b>Customer:</b> Walk-in Customer"_s),
             qPrintable(p.details_label()->text()));
    // sale_date is a timestamp with a UTC offset, and only its day is shown, without the time.
    QVERIFY(p.details_label()->text().contains(u"<b>Document date:</b> 29 Nov 2026"_s));
    p.print_pdf();
    const QString text = pdf_text(p.printed.back());
    // On paper a label and its value are looked for as one run of text, so a figure printed beside
    // the wrong label does not pass. The same pairs carry bold tags on the page.
    for (const QString &part : {u"Delivery Charge: 150.50"_s, u"Subtotal: 250.00"_s, u"Net Amount: 400.50"_s,
                                u"Customer: Walk-in Customer"_s})
      QVERIFY2(text.contains(part), qPrintable(part + u" missing in:\n"_s + text));
  }

  // A line's product reads whole in the window the screen leaves, beside its figures: a long name
  // wraps and its row grows; the lines' own numbers stand in for the row numbers.
  void a_line_reads_whole() {
    const Json sale = Json::parse(R"({
      "invoice_no": "INV-1022", "status": "POSTED",
      "lines": [{"line_number": 1, "product": "PRD-0002 — Mineral Water 1.5 L, carton of twelve bottles",
                 "quantity": "2", "unit_price": "120.00", "discount_amount": "50.00", "tax_amount": "0.00",
                 "line_total": "190.00"}],
      "gross_amount": "240.00", "discount_amount": "50.00", "tax_amount": "0.00", "net_amount": "190.00"})");
    Preview p(u"Reprint History"_s, sale);
    // Column widths and row heights settle only once the window is laid out, so it is shown and
    // exposed before anything is measured. The checks that depend on layout retry while events are
    // handled.
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QTableWidget *table = p.table();
    QVERIFY(!table->verticalHeader()->isVisible());
    const QString name = QString::fromStdString(sale["lines"][0]["product"].get<std::string>());
    const int product = 1;
    QCOMPARE(table->horizontalHeaderItem(product)->text(), u"Product"_s);
    QTRY_VERIFY(table->columnWidth(product) > 0);
    // What the name needs at its column's width (less the style's text margins) fits the row.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    // A function rather than a value, because the column may still change width between retries.
    // The rectangle is 10000 pixels high so that only the width limits the text, and the result is
    // the height of the whole wrapped name.
    const auto needed = [&] {
      return table->fontMetrics()
          .boundingRect(QRect(0, 0, table->columnWidth(product) - margins, 10000), Qt::TextWordWrap, name)
          .height();
    };
    // Keeps the next check meaningful: if the name fitted one line, an ordinary row would be high
    // enough and nothing would be proved about wrapping.
    QVERIFY(needed() > table->fontMetrics().height());  // the name does not fit one line here
    QTRY_VERIFY2(table->rowHeight(0) >= needed(),
                 qPrintable(u"%1 px high for %2 px"_s.arg(table->rowHeight(0)).arg(needed())));
    QVERIFY(table->columnWidth(product) > table->columnWidth(0));  // the name before the line's number
    // Every figure keeps its width.
    for (int c = 2; c < table->columnCount(); ++c)
      QVERIFY2(table->columnWidth(c) >= table->fontMetrics().horizontalAdvance(table->item(0, c)->text()),
               qPrintable(table->horizontalHeaderItem(c)->text()));
  }

  // With an empty lines array the allocations fill the table instead. A record without any date
  // gives an empty document date, and then the details leave the whole entry out rather than show
  // a bare label.
  void allocations_and_missing_dates() {
    Preview p(u"Supplier Payments"_s, Json::parse(R"({"document_number": "PAY-1", "lines": [],
      "allocations": [{"description": "INV-9", "allocated_amount": "500.00"}], "total_payment_amount": "500.00"})"));
    QCOMPARE(headings(p.table()), QStringList({u"Description"_s, u"Allocated"_s}));
    QCOMPARE(p._document_date(), QString());
    QVERIFY(!p.details_label()->text().contains(u"Document date"_s));

    // Built with neither title nor record, the dialog falls back to a general title and an empty
    // table; it must not fail on the members it cannot find.
    Preview empty;
    QCOMPARE(empty.windowTitle(), u"Purchasing Document — Print Preview"_s);
    QCOMPARE(empty.table()->rowCount(), 0);
    QCOMPARE(empty.table()->columnCount(), 0);
  }

  // Cash documents name their number, date, account and amount their own way; page and PDF show them.
  void cash_documents_print_their_own_members_data() {
    QTest::addColumn<QString>("title");
    // The record travels as JSON text and is parsed in the test, since a test data column needs a
    // type that Qt's meta-type system knows.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("cash in")
        << u"Cash In"_s
        << uR"({"transaction_number": "DM-CM-00004", "transaction_at": "2026-12-08T09:15:00+05:00",
        "direction": "IN", "branch": "DEMO-MAIN", "payment_account": "CASH-MAIN — Main store cash drawer",
        "movement_type": "FLOAT — Opening float", "amount": "1500.00", "description": "Float top-up", "status": "DRAFT"})"_s
        << QStringList{u"DM-CM-00004"_s,           u"08 Dec 2026"_s, u"CASH-MAIN — Main store cash drawer"_s,
                       u"FLOAT — Opening float"_s, u"1500.00"_s,     u"Float top-up"_s};
    QTest::newRow("expense")
        << u"Expense Payment"_s
        << uR"({"expense_number": "DM-EXP-00001", "expense_date": "2026-12-05", "payee_name": "K-Electric",
        "payment_account": "HBL-CUR", "category": "UTIL — Utilities", "gross_amount": "6500.00", "status": "APPROVED"})"_s
        << QStringList{u"DM-EXP-00001"_s, u"05 Dec 2026"_s, u"HBL-CUR"_s, u"K-Electric"_s, u"6500.00"_s};
    // The shortage follows from the balances: 7650.50 expected less 7600.00 counted is 50.50. All
    // three must be shown, so the reader can check the difference on paper.
    QTest::newRow("reconciliation")
        << u"Petty Cash Reconciliation"_s
        << uR"({"reconciliation_number": "PCR-0101", "account": "PETTY-MAIN", "reconciliation_date": "2026-12-09",
        "expected_balance": "7650.50", "counted_balance": "7600.00", "short_amount": "50.50", "status": "SUBMITTED"})"_s
        << QStringList{u"PCR-0101"_s, u"09 Dec 2026"_s, u"PETTY-MAIN"_s,
                       u"7650.50"_s,  u"7600.00"_s,     u"50.50"_s};
    // The variance is negative, 15200.00 less 15250.00, and its minus sign must survive on both
    // page and PDF. The document date comes from closed_at.
    QTest::newRow("session") << u"Cashier Session Closing"_s
                             << uR"({"session_no": "SES-R001", "terminal": "T-R1", "cashier": "Ayesha Malik",
        "closed_at": "2026-12-10T21:05:00+05:00", "expected_cash": "15250.00", "actual_cash": "15200.00", "variance": "-50.00"})"_s
                             << QStringList{u"SES-R001"_s,     u"10 Dec 2026"_s, u"T-R1"_s,
                                            u"Ayesha Malik"_s, u"15250.00"_s,    u"-50.00"_s};
  }
  void cash_documents_print_their_own_members() {
    QFETCH(QString, title);
    QFETCH(QString, record);
    QFETCH(QStringList, shown);
    Preview p(title, Json::parse(record.toStdString()));
    // These records have no lines, so everything to be shown must be in one of the three labels;
    // the table is not searched.
    const QString page = p.header_label()->text() + p.details_label()->text() + p.totals_label()->text();
    p.print_pdf();
    const QString printed = pdf_text(p.printed.front());
    for (const QString &part : shown) {
      // The page is searched for the escaped form because its labels hold markup, and the PDF for
      // the plain form because QtPdf returns the text as read.
      QVERIFY2(page.contains(part.toHtmlEscaped()), qPrintable(part + u" missing on the page:\n"_s + page));
      QVERIFY2(printed.contains(part), qPrintable(part + u" missing in the PDF:\n"_s + printed));
    }
    if (const QString shots = qEnvironmentVariable("POS_SHOTS"); !shots.isEmpty() && title == u"Cash In"_s)
      QFile::copy(p.printed.front(), QDir(shots).filePath(u"cash-in-print.pdf"_s));
  }

  // The PDF carries the header, the lines and the totals; every print overwrites the one file in a
  // folder only this user may enter.
  void print_writes_the_pdf() {
    Preview p(u"Goods Receipt Notes"_s, goods_receipt());
    p.print_pdf();
    QCOMPARE(p.printed.size(), 1);
    const QString path = p.printed.front();
    QCOMPARE(QFileInfo(path).fileName(), u"purchasing-preview.pdf"_s);
    QVERIFY(path.startsWith(QDir::tempPath()));
    // lstat() does not follow a symbolic link, so a link in place of the folder fails the
    // directory check even when it leads to a proper one. Mode 0700 leaves group and others no
    // access, and the owner must be the user running the test.
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 0777, 0700u);
    QCOMPARE(info.st_uid, ::getuid());

    // The text is read before the second print below, which writes to the same path and replaces
    // this content.
    const QString text = pdf_text(path);
    for (const QString &part : {u"Demo Retail <Pvt> Ltd"_s, u"Goods Receipt Notes"_s, u"GRN-0007"_s,
                                u"Hamza Traders"_s, u"14 Dec 2026"_s, u"PRD-TEA"_s, u"PRD-SUGAR"_s,
                                u"1200.00"_s, u"Gross Amount:"_s, u"1950.00"_s, u"Page 1"_s})
      QVERIFY2(text.contains(part), qPrintable(part + u" missing in:\n"_s + text));

    // This record has no company and no date, so its PDF must fall back to the word Business and
    // to a dash for the date. The missing GRN number shows that the file was replaced and not
    // added to.
    Preview other(u"Supplier Payments"_s,
                  Json::parse(R"({"document_number": "PAY-2", "lines": [{"description": "x"}]})"));
    other.print_pdf();
    QCOMPARE(other.printed.front(), path);
    const QString second = pdf_text(path);
    QVERIFY(second.contains(u"PAY-2"_s));
    QVERIFY(!second.contains(u"GRN-0007"_s));
    QVERIFY2(second.contains(u"Business"_s), qPrintable(second));  // no company
    QVERIFY(second.contains(u"Document Date: —"_s));
  }

  void action_button() {
    int runs = 0;
    // The leading :: is needed because this slot has the same name and would hide the free
    // function. The button gets no parent here, so the unique_ptr owns and deletes it.
    std::unique_ptr<QPushButton> b(::action_button(
        u"Print"_s, u"print"_s, [&runs] { ++runs; }, true));
    QCOMPARE(b->text(), u"Print"_s);
    QCOMPARE(b->toolTip(), u"Print"_s);
    // The last argument makes the button primary, which shows only in its object name. The plain
    // button below leaves that argument out and has an empty name.
    QCOMPARE(b->objectName(), u"primary"_s);
    QVERIFY(!b->icon().isNull());
    b->click();
    QCOMPARE(runs, 1);
    // A null handler is allowed: clicking such a button must pass quietly, without calling an
    // empty function.
    std::unique_ptr<QPushButton> plain(::action_button(u"Close"_s, u"clear"_s, nullptr));
    QCOMPARE(plain->objectName(), QString());
    plain->click();
  }
};

POS_TEST_WIDGETS_MAIN(TestPurchasingPrintPreview)
}  // namespace test_purchasing_print_preview
#include "test_purchasing_print_preview.moc"
