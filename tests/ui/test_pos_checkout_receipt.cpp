// The receipt of a completed sale against the substitute server and, when the machine has it, the
// cups-pdf queue "PDF": the automatic PDF, printing, the preview, the print-failed box and reprint.
#include "config/app_settings.h"
#include "pos_checkout_support.h"
#include "services/pos_totals.h"
#include "services/receipt_print_service.h"
#include "support/test_main.h"
#include "ui/pages/page_contract.h"

#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPushButton>
#include <QRadioButton>
#include <QSizeF>
#include <QTemporaryDir>
#include <QTimer>

namespace test_pos_checkout_receipt {

using namespace Qt::StringLiterals;

namespace {

const Json kTerminal{
    {"key", "rd586122a836de73dec223eb0"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}};
const Json kSession{
    {"key", "r0d70eb94ba964b54f6102d95"}, {"code", "SES-0001"}, {"display_value", "SES-0001"}};

class ReceiptCheckout : public ScriptedCheckout {
 public:
  using ScriptedCheckout::ScriptedCheckout;
  std::deque<int> answers;                 // of the "Print failed" box
  QStringList boxes;                       // its messages
  QStringList previews;                    // paths opened in the preview
  bool real_box = false;                   // the real "Print failed" box instead of the scripted answers
  std::optional<QString> save_to;          // the answer of the "Save Receipt PDF" dialog
  QStringList suggested;                   // the names it was offered
  std::function<void()> while_previewing;  // runs inside the receipt step, as the preview opens
  std::function<void()> after_hand_off;    // runs as the completion's report ends

 protected:
  int ask_print_failed(const QString &message) override {
    boxes << message;
    if (real_box) return PosCheckout::ask_print_failed(message);
    if (answers.empty()) return PrintContinue;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<QString> ask_save_receipt(const QString &offered) override {
    suggested << offered;
    return save_to;
  }
  void _hand_off_receipt(const Json &posted_sale) override {
    PosCheckout::_hand_off_receipt(posted_sale);
    if (after_hand_off) after_hand_off();
  }
  void open_receipt_preview(const QString &path) override {
    previews << path;
    if (while_previewing) while_previewing();
    PosCheckout::open_receipt_preview(path);  // the real dialog, so an unreadable PDF fails here
  }
};

QString cups_output(const QString &stem) {
  const passwd *pw = ::getpwuid(::geteuid());
  const QDir dir(pw ? QDir(QString::fromLocal8Bit(pw->pw_dir)).filePath(u"PDF"_s) : QString());
  for (const QFileInfo &f : dir.entryInfoList({u"*.pdf"_s}, QDir::Files))
    if (f.fileName().contains(stem) && f.size() > 0) return f.filePath();
  return {};
}

QSizeF first_page(const QString &path) {
  QPdfDocument doc;
  if (doc.load(path) != QPdfDocument::Error::None || doc.pageCount() < 1) return {};
  return doc.pagePointSize(0);
}

QString first_page_text(const QString &path) {
  QPdfDocument doc;
  if (doc.load(path) != QPdfDocument::Error::None || doc.pageCount() < 1) return {};
  return doc.getAllText(0).text();
}

// With POS_SHOTS set, a picture of `w` for looking at.
void shoot(QWidget &w, const char *name) {
  const QString folder = qEnvironmentVariable("POS_SHOTS");
  if (folder.isEmpty()) return;
  QApplication::processEvents();
  w.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
}

}  // namespace

class TestPosCheckoutReceipt : public QObject {
  Q_OBJECT
  std::unique_ptr<CheckoutBench> bench_;
  std::unique_ptr<ReceiptCheckout> pos_;

  // Completes a one-line sale and waits for its receipt step; gives the invoice number.
  QString sell() {
    pos_->product_search->setText(u"8964000100011"_s);
    pos_->add_scanned_product();
    pos_->recalculate();
    pos_->tendered->setValue(
        PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string().toDouble());
    pos_->checkout();
    if (!test_support::wait_for([&] { return !pos_->_checkout_in_progress && !pos_->_receipt_in_progress; },
                                60000))
      return {};
    return pos_->_last_posted_sale ? QString::fromStdString(pos_->_last_posted_sale->value("invoice_no", ""))
                                   : QString();
  }
  bool printer_queue() { return ReceiptPrintService::printer_names().contains(u"PDF"_s); }

 private Q_SLOTS:
  void init() {
    AppSettings::merge_save(Json{{"default_receipt_printer", ""},
                                 {"print_immediately_after_checkout", true},
                                 {"auto_save_pdf_on_print_failure", true},
                                 {"show_print_preview", false},
                                 {"receipt_format", "80MM"},
                                 {"default_a4_printer", ""}});
    bench_ = std::make_unique<CheckoutBench>();
    bench_->client->set_permissions({u"POS.SELL"_s, u"SALES.REPRINT"_s});
    pos_ = std::make_unique<ReceiptCheckout>(bench_->service.get(), bench_->lov.get());
    pos_->terminal->set_selection(kTerminal);
    pos_->session->set_selection(kSession);
    pos_->show();
    QVERIFY(test_support::wait_for(
        [&] { return pos_->payment_method->count() > 1 && pos_->product_refresh->isEnabled(); }, 10000));
  }
  void cleanup() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    pos_.reset();
    bench_.reset();
  }

  // Nothing printed: the PDF stays in the automatic folder, and the status line says so without a path.
  void without_a_printer_the_pdf_stays_data() {
    QTest::addColumn<bool>("direct");
    QTest::newRow("no printer named") << true;
    QTest::newRow("printing after checkout off") << false;
  }
  void without_a_printer_the_pdf_stays() {
    QFETCH(bool, direct);
    AppSettings::merge_save(Json{{"print_immediately_after_checkout", direct}});
    const QString invoice = sell();
    QVERIFY(invoice.startsWith(u"DM-INV-"_s));
    QVERIFY(pos_->_last_receipt_path && QFileInfo(*pos_->_last_receipt_path).size() > 0);
    QVERIFY(pos_->_last_receipt_path->startsWith(
        ReceiptPrintService::output_root(AppSettings::receipt_settings())));
    QCOMPARE(pos_->product_message->text(), u"Printer unavailable. Receipt saved automatically."_s);
    QVERIFY(first_page_text(*pos_->_last_receipt_path).contains(invoice));
    QVERIFY(pos_->_cart_lines.empty());
    QVERIFY(pos_->boxes.isEmpty());
  }

  // A queue set to reject jobs (cupsreject) is no printed receipt: the PDF stays, and the status line
  // says the printer was unavailable.
  void a_queue_rejecting_jobs_is_no_printed_receipt() {
    if (!ReceiptPrintService::printer_names().contains(u"PDF-REJECTING"_s)) QSKIP("no rejecting test queue");
    AppSettings::merge_save(Json{{"default_receipt_printer", "PDF-REJECTING"}});
    const QString invoice = sell();
    QCOMPARE(pos_->product_message->text(), u"Printer unavailable. Receipt saved automatically."_s);
    QVERIFY(pos_->_last_receipt_path && first_page_text(*pos_->_last_receipt_path).contains(invoice));
    QVERIFY(pos_->_cart_lines.empty());
  }

  void a_named_printer_prints_the_receipt() {
    if (!printer_queue()) QSKIP("no printer queue PDF on this machine");
    AppSettings::merge_save(Json{{"default_receipt_printer", "PDF"}});
    const QString invoice = sell();
    QCOMPARE(pos_->product_message->text(), u"Receipt sent to printer"_s);
    const QString stem = QFileInfo(*pos_->_last_receipt_path).completeBaseName();
    QString printed;
    QTRY_VERIFY_WITH_TIMEOUT(!(printed = cups_output(stem)).isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(first_page(printed).isValid(), 20000);
    const QSizeF want = first_page(*pos_->_last_receipt_path), got = first_page(printed);
    QVERIFY(qAbs(want.width() - got.width()) < 2 && qAbs(want.height() - got.height()) < 2);
    // The queue prints pages as images: the job carries the invoice number in its name.
    QVERIFY2(QFileInfo(printed).fileName().startsWith(invoice + u'_'), qPrintable(printed));
    QFile::remove(printed);
  }

  // The direct road on a printer that does not exist: the box, a retry with fresh settings, then on.
  void a_failed_print_offers_retry_and_continue() {
    AppSettings::merge_save(
        Json{{"auto_save_pdf_on_print_failure", false}, {"default_receipt_printer", "No-Such-Printer-7"}});
    pos_->answers = {ReceiptCheckout::PrintRetry, ReceiptCheckout::PrintContinue};
    sell();
    QCOMPARE(pos_->boxes.size(), 2);
    QCOMPARE(pos_->boxes[0], u"The configured receipt printer is unavailable."_s);
    QCOMPARE(pos_->product_message->text(),
             u"Print failed: The configured receipt printer is unavailable."_s);
    QVERIFY(pos_->_cart_lines.empty());
    QVERIFY(QFileInfo(*pos_->_last_receipt_path).fileName().startsWith(u"receipt-DM-INV-"_s));
  }

  void view_opens_the_preview_behind_an_empty_cart() {
    pos_->receipt_view->setChecked(true);
    sell();
    QCOMPARE(pos_->previews.size(), 1);
    QVERIFY(pos_->_receipt_preview);
    QCOMPARE(pos_->_receipt_preview->windowTitle(), u"Sales Receipt"_s);
    QTest::qWait(200);  // the view draws its pages
    shoot(*pos_->_receipt_preview, "receipt-preview");
    QCOMPARE(pos_->product_message->text(), u"Receipt preview opened."_s);
    QVERIFY(pos_->_cart_lines.empty());
    pos_->_receipt_preview->close();
  }

  // Format A4 goes to the A4 printer, even with a receipt printer named, on A4 paper.
  void an_a4_receipt_prints_on_the_a4_printer() {
    if (!printer_queue()) QSKIP("no printer queue PDF on this machine");
    AppSettings::merge_save(Json{{"receipt_format", "A4"},
                                 {"default_a4_printer", "PDF"},
                                 {"default_receipt_printer", "No-Such-Printer-7"}});
    const QString invoice = sell();
    QCOMPARE(pos_->product_message->text(), u"Receipt sent to printer"_s);
    QVERIFY(QFileInfo(*pos_->_last_receipt_path).fileName().endsWith(u"_A4.pdf"_s));
    const QSizeF want = first_page(*pos_->_last_receipt_path);
    QVERIFY2(qAbs(std::min(want.width(), want.height()) - 595) < 2 &&
                 qAbs(std::max(want.width(), want.height()) - 842) < 2,
             qPrintable(u"%1 x %2"_s.arg(want.width()).arg(want.height())));
    QVERIFY(first_page_text(*pos_->_last_receipt_path).contains(u"Sales Invoice"_s));
    const QString stem = QFileInfo(*pos_->_last_receipt_path).completeBaseName();
    QString printed;
    QTRY_VERIFY_WITH_TIMEOUT(!(printed = cups_output(stem)).isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(first_page(printed).isValid(), 20000);
    const QSizeF got = first_page(printed);
    QVERIFY2(qAbs(want.width() - got.width()) < 2 && qAbs(want.height() - got.height()) < 2,
             qPrintable(u"%1 x %2"_s.arg(got.width()).arg(got.height())));
    QVERIFY2(QFileInfo(printed).fileName().startsWith(invoice + u'_'), qPrintable(printed));
    QFile::remove(printed);
  }

  // The real box: four answers in order, and closing it is "Continue".
  void the_print_failed_box_closes_as_continue() {
    AppSettings::merge_save(
        Json{{"auto_save_pdf_on_print_failure", false}, {"default_receipt_printer", "No-Such-Printer-7"}});
    pos_->real_box = true;
    QStringList buttons;
    QString title;
    QTimer::singleShot(0, pos_.get(), [&] {
      const auto answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return false;
        title = box->windowTitle();
        for (QAbstractButton *b : box->buttons()) buttons << b->text();
        shoot(*box, "receipt-print-failed");
        QTest::keyClick(box, Qt::Key_Escape);
        return true;
      };
      // The box opens once the worker reports.
      auto *poll = new QTimer(pos_.get());
      QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (answer()) poll->deleteLater();
      });
      poll->start(20);
    });
    sell();
    QCOMPARE(title, u"Print failed"_s);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{u"Continue"_s, u"Retry"_s, u"Save PDF"_s, u"Select Printer"_s}));
    QCOMPARE(pos_->boxes.size(), 1);
    QCOMPARE(pos_->product_message->text(),
             u"Print failed: The configured receipt printer is unavailable."_s);
    QVERIFY(pos_->_cart_lines.empty());
  }

  // "Select Printer" sends the user to the settings entry of the shell the counter sits in, however
  // deep; a counter outside any shell stays where it is.
  void select_printer_opens_the_shells_settings() {
    AppSettings::merge_save(
        Json{{"auto_save_pdf_on_print_failure", false}, {"default_receipt_printer", "No-Such-Printer-7"}});
    struct Opener : QWidget, NamedPageOpener {
      QStringList opened;
      void open_named_page(const QString &name) override { opened << name; }
    } shell;
    QWidget middle(&shell);
    pos_->answers = {ReceiptCheckout::PrintSelectPrinter};
    QVERIFY(!sell().isEmpty());  // outside a shell: nothing to open
    pos_->setParent(&middle);
    pos_->answers = {ReceiptCheckout::PrintSelectPrinter};
    QVERIFY(!sell().isEmpty());
    pos_->setParent(nullptr);
    QCOMPARE(shell.opened, QStringList{u"Settings"_s});
    QCOMPARE(pos_->boxes.size(), 2);
  }

  // "Save PDF" copies the receipt, dates and all; choosing the receipt itself leaves it whole.
  void save_pdf_copies_the_receipt() {
    AppSettings::merge_save(
        Json{{"auto_save_pdf_on_print_failure", false}, {"default_receipt_printer", "No-Such-Printer-7"}});
    QTemporaryDir elsewhere;
    pos_->answers = {ReceiptCheckout::PrintSavePdf};
    pos_->save_to = elsewhere.filePath(u"copy.pdf"_s);
    QVERIFY(!sell().isEmpty());
    const QString source = *pos_->_last_receipt_path;
    QCOMPARE(pos_->suggested, QStringList{QDir::home().filePath(QFileInfo(source).fileName())});
    QFile a(source), b(*pos_->save_to);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray receipt = a.readAll();
    QVERIFY(!receipt.isEmpty());
    QCOMPARE(b.readAll(), receipt);
    QCOMPARE(QFileInfo(*pos_->save_to).lastModified(), QFileInfo(source).lastModified());
    QCOMPARE(pos_->product_message->text(),
             u"Print failed: The configured receipt printer is unavailable."_s);
    QVERIFY(pos_->_cart_lines.empty());

    // F11 writes the same direct-road file again; saved onto itself, it stays whole.
    pos_->answers = {ReceiptCheckout::PrintSavePdf};
    pos_->save_to = source;
    pos_->reprint();
    QVERIFY(test_support::wait_for([&] { return !pos_->_receipt_in_progress; }, 30000));
    QCOMPARE(*pos_->_last_receipt_path, source);
    QVERIFY(QFileInfo(source).size() > 0);
    QVERIFY(first_page_text(source).contains(u"Invoice: "_s));
    QVERIFY(pos_->told.isEmpty());
  }

  // The direct road names its file safely; the receipt still carries the real number.
  void an_unsafe_invoice_number_gives_a_safe_file_name() {
    AppSettings::merge_save(
        Json{{"auto_save_pdf_on_print_failure", false}, {"default_receipt_printer", "No-Such-Printer-7"}});
    const Json sale{
        {"invoice_no", "INV/2026:07*?<1>|x"},
        {"sale_no", "S-1"},
        {"lines",
         Json::array(
             {{{"product", "Tea"}, {"quantity", "1"}, {"unit_price", "5.00"}, {"line_total", "5.00"}}})},
        {"net_amount", "5.00"}};
    pos_->_start_receipt_print(sale);
    QVERIFY(test_support::wait_for([&] { return !pos_->_receipt_in_progress; }, 30000));
    QVERIFY(pos_->_last_receipt_path);
    const QFileInfo file(*pos_->_last_receipt_path);
    QCOMPARE(file.fileName(), u"receipt-INV-2026-07-1-x.pdf"_s);
    QCOMPARE(file.absolutePath(), QFileInfo(AppSettings::settings_path()).dir().filePath(u"receipts"_s));
    QVERIFY(file.size() > 0);
    QVERIFY(first_page_text(file.filePath()).contains(u"Invoice: INV/2026:07*?<1>|x"_s));
    QCOMPARE(pos_->boxes, QStringList{u"The configured receipt printer is unavailable."_s});
  }

  void reprint_needs_the_permission_and_a_sale_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("told");
    QTest::newRow("empty list") << QStringList() << u"Reprint: Reprint permission is required."_s;
    QTest::newRow("without the code")
        << QStringList{u"POS.SELL"_s} << u"Reprint: Reprint permission is required."_s;
    QTest::newRow("nothing completed")
        << QStringList{u"SALES.REPRINT"_s}
        << u"Reprint: Select a posted invoice from Sales History before reprinting."_s;
  }
  void reprint_needs_the_permission_and_a_sale() {
    QFETCH(QStringList, codes);
    QFETCH(QString, told);
    bench_->client->set_permissions(codes);
    pos_->reprint();
    QCOMPARE(pos_->told, QStringList{told});
  }

  // While the posted sale's receipt is being made (here: its preview opening), the sale is neither
  // completed again nor changed, and F10 says why nothing happens.
  void the_receipt_step_holds_the_posted_sale() {
    pos_->receipt_view->setChecked(true);
    pos_->product_search->setText(u"8964000100011"_s);
    pos_->add_scanned_product();
    pos_->recalculate();
    pos_->tendered->setValue(
        PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string().toDouble());
    QString told;
    std::size_t lines = 0;
    pos_->while_previewing = [&] {
      QTest::keyClick(pos_.get(), Qt::Key_F10);
      told = pos_->product_message->text();
      pos_->remove_line();
      lines = pos_->_cart_lines.size();
    };
    pos_->checkout();
    QVERIFY(test_support::wait_for(
        [&] { return !pos_->_checkout_in_progress && !pos_->_receipt_in_progress; }, 30000));
    QCOMPARE(pos_->previews.size(), qsizetype(1));
    QCOMPARE(
        told,
        u"The receipt of the last sale is still being prepared. The next sale starts when it is done."_s);
    QCOMPARE(lines, size_t(1));
    QVERIFY(pos_->_cart_lines.empty());
    QCOMPARE(bench_->server->requests().matching("POST", "sales/[^/]+/checkout").size(), size_t(1));
    QVERIFY(bench_->server->requests().matching("PATCH", "sales/[^/]+").empty());
  }

  // The completion's answer reaches the screen before the receipt step reads its settings or makes its
  // file; until the step has run, the posted sale stays in the cart and takes no scan.
  void the_answer_shows_before_the_receipt_step_data() {
    QTest::addColumn<bool>("view");
    QTest::newRow("print") << false;
    QTest::newRow("view") << true;
  }
  void the_answer_shows_before_the_receipt_step() {
    QFETCH(bool, view);
    (view ? pos_->receipt_view : pos_->receipt_print)->setChecked(true);
    QString shown;
    std::optional<QString> file_then;
    std::size_t lines = 0;
    pos_->after_hand_off = [&] {
      shown = pos_->product_message->text();
      file_then = pos_->_last_receipt_path;
      pos_->product_search->setText(u"8964000100028"_s);
      pos_->add_scanned_product();
      lines = pos_->_cart_lines.size();
    };
    const QString invoice = sell();
    QVERIFY(invoice.startsWith(u"DM-INV-"_s));
    QCOMPARE(shown, u"Invoice %1 posted successfully."_s.arg(invoice));
    QVERIFY(!file_then);
    QCOMPARE(lines, size_t(1));
    QVERIFY(pos_->_last_receipt_path && QFileInfo(*pos_->_last_receipt_path).size() > 0);
    QCOMPARE(pos_->previews.size(), qsizetype(view ? 1 : 0));
    QVERIFY(pos_->_cart_lines.empty());
  }

  // F11 prints the last sale again and leaves the cart the cashier is building alone.
  void reprint_prints_the_last_sale_again() {
    sell();
    const QString first = *pos_->_last_receipt_path;
    pos_->product_search->setText(u"8964000100028"_s);
    pos_->add_scanned_product();
    pos_->reprint();
    QVERIFY(test_support::wait_for([&] { return !pos_->_receipt_in_progress; }, 30000));
    QVERIFY(*pos_->_last_receipt_path != first);
    QVERIFY(QFileInfo(*pos_->_last_receipt_path).size() > 0);
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
  }
};

POS_TEST_WIDGETS_MAIN(TestPosCheckoutReceipt)
}  // namespace test_pos_checkout_receipt
#include "test_pos_checkout_receipt.moc"
