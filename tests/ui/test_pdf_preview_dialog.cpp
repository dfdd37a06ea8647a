// The preview dialog over real PDFs; printing goes to the cups-pdf queue "PDF" that scripts/test
// starts. Message boxes and the system print dialog are answered by a watcher as a user would.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPageLayout>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <optional>

#include "services/document_render_service.h"
#include "support/printed_pages.h"
#include "support/test_main.h"
#include "ui/dialogs/pdf_preview_dialog.h"

namespace test_pdf_preview_dialog {

using namespace Qt::StringLiterals;
using printed_pages::page_count;

namespace {

// Closes whatever modal window is up, remembering message boxes as "title|text".
class ModalWatcher : public QObject {
 public:
  // Filled by poll in the order the boxes appeared, so a test can compare the whole list at once.
  QStringList boxes;
  // Class names of the other dialogs that were closed, kept apart from boxes so that a test can
  // tell whether the print dialog was opened at all.
  QStringList dialogs;
  ModalWatcher() {
    // The code under test blocks inside a modal window's own event loop, where timers still fire.
    // That is how poll gets to run and let the blocked call return.
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
    timer_.start();
  }

 private:
  void poll() {
    // This is null when nothing modal is up; both casts then give null and the tick does nothing.
    QWidget *w = QApplication::activeModalWidget();
    // QMessageBox is itself a QDialog, so it has to be tried first; the other branch would reject
    // it and record no text.
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
      boxes << box->windowTitle() + u'|' + box->text();
      box->accept();
    } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
      dialogs << QString::fromLatin1(dialog->metaObject()->className());
      // Rejecting is the user's Cancel, so the system print dialog never starts a job here.
      dialog->reject();
    }
  }
  QTimer timer_;
};

// Runs the real print_document with its two questions answered by the test: which printers exist
// and what the user picked. to_file wins over chosen, and with neither set the real print dialog
// opens.
class Preview : public PdfPreviewDialog {
 public:
  using PdfPreviewDialog::PdfPreviewDialog;
  // One name by default, so the dialog gets past its check for printers on a machine that has
  // none.
  QStringList printers{u"PDF"_s};
  std::optional<QString> chosen;                  // no value: the real print dialog
  QString to_file;                                // a PDF file to print to instead of a printer
  std::optional<QPageLayout::Orientation> paper;  // the user's choice; no value: as offered
  int asked = 0;                                  // times the print dialog was shown

 protected:
  QStringList _printer_names() const override { return printers; }
  bool _choose_printer(QPrinter &printer) override {
    // Counted before the choice is made, so each way of answering is included.
    ++asked;
    if (!to_file.isEmpty()) {
      // With an output file name QPrinter writes a PDF itself and needs no print queue.
      printer.setOutputFileName(to_file);
      return true;
    }
    if (!chosen) return PdfPreviewDialog::_choose_printer(printer);
    // Choosing a printer in the dialog keeps the orientation it offered.
    const QPageLayout::Orientation offered = printer.pageLayout().orientation();
    // The orientation was read before this line and is set again after it, because changing the
    // printer can bring in that printer's own page settings.
    printer.setPrinterName(*chosen);
    printer.setPageOrientation(paper.value_or(offered));
    return true;
  }
};

}  // namespace

// The document is rendered once in initTestCase and shared. Tests which print to a real queue skip
// themselves when the queue is missing.
class TestPdfPreviewDialog : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Path of the shared document; its unique base name is also how the queue's output is found
  // again.
  QString three_pages_;

 private slots:
  void initTestCase() {
    // A hundred lines are meant to run over several pages, which the check at the end of this
    // method confirms.
    Json lines = Json::array();
    for (int i = 0; i < 100; ++i) lines.push_back({{"description", "Line " + std::to_string(i)}});
    // Twelve random hex digits keep the output of an earlier run from being taken for this one's.
    const QString stem = u"preview-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    three_pages_ = DocumentRenderService::a4(dir_.filePath(stem + u".pdf"_s), u"Stock"_s, Json::object(),
                                             lines, Json::object());
    // With a single page, the page count comparisons below could not tell a full print from a
    // first page.
    QVERIFY(page_count(three_pages_) >= 3);
  }

  void unreadable_pdf_fails_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // Empty content means that no file is written at all, so the path leads nowhere.
    QTest::newRow("missing file") << QByteArray() << u"Unable to open generated PDF: FileNotFound"_s;
    QTest::newRow("not a PDF") << QByteArray("hello") << u"Unable to open generated PDF: InvalidFileFormat"_s;
  }
  void unreadable_pdf_fails() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // A new name for each row, so the missing file is really missing.
    const QString path = dir_.filePath(QUuid::createUuid().toString(QUuid::Id128) + u".pdf"_s);
    if (!content.isEmpty()) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(content);
    }
    try {
      // The constructor itself must throw. If it returns, QFAIL records the failure and leaves the
      // test.
      PdfPreviewDialog dialog(path);
      QFAIL("the dialog was built over an unreadable file");
    } catch (const DocumentError &e) {
      QCOMPARE(e.message(), message);
    }
  }

  void shows_the_document() {
    PdfPreviewDialog dialog(three_pages_, u"Receipt"_s);
    QCOMPARE(dialog.windowTitle(), u"Receipt"_s);
    QCOMPARE(dialog.document()->pageCount(), page_count(three_pages_));
    // Without a title argument the window falls back to its general one.
    QCOMPARE(PdfPreviewDialog(three_pages_).windowTitle(), u"Print Preview"_s);
  }

  void no_printer_explains_and_prints_nothing() {
    // The watcher has to exist before print_document is called, as the call does not return until
    // its message box is answered.
    ModalWatcher watcher;
    Preview dialog(three_pages_);
    dialog.printers.clear();
    QVERIFY(!dialog.print_document());
    QCOMPARE(watcher.boxes,
             QStringList{u"No printer available|Windows has no configured printer. The PDF remains "
                         u"available for saving or printing later."_s});
    // The refusal comes before the print dialog, so the user is not asked to pick from nothing.
    QVERIFY(watcher.dialogs.isEmpty());
  }

  void cancelled_print_dialog_says_nothing() {
    ModalWatcher watcher;
    Preview dialog(three_pages_);
    // chosen has no value here, so the base class opens the real dialog and the watcher cancels
    // it.
    QVERIFY(!dialog.print_document());
    QCOMPARE(watcher.dialogs.size(), 1);
    QVERIFY(watcher.boxes.isEmpty());
  }

  void prints_every_page() {
    if (!QPrinterInfo::availablePrinterNames().contains(u"PDF"_s)) QSKIP("no test printer queue");
    ModalWatcher watcher;
    Preview dialog(three_pages_);
    dialog.chosen = u"PDF"_s;
    QVERIFY(dialog.print_document());
    QCOMPARE(watcher.boxes, QStringList{u"Print complete|The document was sent to the selected printer."_s});
    const QString stem = QFileInfo(three_pages_).completeBaseName();
    // print_document returns once the job is handed over; the queue writes its file later, hence
    // the long wait.
    QTRY_VERIFY_WITH_TIMEOUT(!printed_pages::find_cups_output(stem).isEmpty(), 60000);
    // The file can be there before it is completely written, so the count is read again until it
    // matches.
    QTRY_COMPARE_WITH_TIMEOUT(page_count(printed_pages::find_cups_output(stem)), page_count(three_pages_),
                              20000);
    QFile::remove(printed_pages::find_cups_output(stem));
  }

  // A queue set to reject jobs is no "Print complete".
  void a_queue_rejecting_jobs_is_refused() {
    if (!QPrinterInfo::availablePrinterNames().contains(u"PDF-REJECTING"_s)) QSKIP("no rejecting test queue");
    ModalWatcher watcher;
    Preview dialog(three_pages_);
    dialog.printers = {u"PDF-REJECTING"_s};
    dialog.chosen = u"PDF-REJECTING"_s;
    // Handing the job over has to be seen to fail: the result is false and the only box is the
    // refusal.
    QVERIFY(!dialog.print_document());
    QCOMPARE(watcher.boxes,
             QStringList{u"Printer unavailable|The selected printer could not accept the document."_s});
  }

  // A page prints with its own proportions: a landscape page on landscape paper, each at its size.
  void printed_page_keeps_its_shape_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("portrait_paper");  // the user chose portrait paper
    // The number of columns decides which way round the document is laid out: 3 stay portrait, 8
    // make it landscape.
    QTest::newRow("portrait") << 3 << false;
    QTest::newRow("landscape") << 8 << false;
    QTest::newRow("landscape on portrait paper: fitted whole") << 8 << true;
  }
  void printed_page_keeps_its_shape() {
    QFETCH(int, columns);
    QFETCH(bool, portrait_paper);
    if (!QPrinterInfo::availablePrinterNames().contains(u"PDF"_s)) QSKIP("no test printer queue");
    Json line = Json::object();
    for (int c = 0; c < columns; ++c) line["column_" + std::to_string(c)] = "Value " + std::to_string(c);
    const QString stem = u"shape-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString source =
        DocumentRenderService::a4(dir_.filePath(stem + u".pdf"_s), u"Stock"_s, Json::object(),
                                  Json::array({line, line}), Json::object());
    ModalWatcher watcher;
    Preview dialog(source);
    dialog.chosen = u"PDF"_s;
    // Left unset, paper lets the orientation offered by the dialog stand.
    if (portrait_paper) dialog.paper = QPageLayout::Portrait;
    QVERIFY(dialog.print_document());
    QString printed;
    // The assignment sits inside the retried condition, so printed holds the path as soon as the
    // wait succeeds.
    QTRY_VERIFY_WITH_TIMEOUT(!(printed = printed_pages::find_cups_output(stem)).isEmpty(), 60000);
    // Waits until the page size can be read, since the path may appear while the file is still
    // being written.
    QTRY_VERIFY_WITH_TIMEOUT(printed_pages::page_points(printed).isValid(), 20000);
    const QSizeF want_page = printed_pages::page_points(source),
                 got_page = printed_pages::page_points(printed);
    QRectF want = printed_pages::ink_box(source), got = printed_pages::ink_box(printed);
    // Removed before the comparisons, because a failing one returns at once and would leave the
    // file behind.
    QFile::remove(printed);
    if (portrait_paper) {
      // Made smaller to fit the paper's width, never squeezed one way more than the other.
      QVERIFY(got_page.width() < got_page.height());
      // For A4, a page 842 points wide on paper 595 wide gives about 0.707, and its height of 595
      // becomes about 421.
      const double scale = got_page.width() / want_page.width();
      // Width and height are held to the same scale, which is what rules out squeezing. Only sizes
      // are compared, as the smaller page may sit anywhere on the paper.
      QVERIFY2(qAbs(got.width() - want.width() * scale) < 2 && qAbs(got.height() - want.height() * scale) < 2,
               qPrintable(u"printed ink at %1, document ink at %2, scale %3"_s
                              .arg(printed_pages::box_text(got), printed_pages::box_text(want))
                              .arg(scale)));
      return;
    }
    // The queue may turn a landscape job a quarter round onto its paper: then the sizes change places.
    const bool turned = (got_page.width() > got_page.height()) != (want_page.width() > want_page.height());
    if (turned) {
      QVERIFY(qAbs(got_page.width() - want_page.height()) < 2 &&
              qAbs(got_page.height() - want_page.width()) < 2);
      // A quarter turn also moves the ink, so both boxes are put at the origin and only their
      // sizes are compared, with the printed one turned back.
      got = QRectF(0, 0, got.height(), got.width());
      want = QRectF(0, 0, want.width(), want.height());
    }
    QVERIFY2(printed_pages::same_box(got, want),
             qPrintable(u"printed ink at %1, document ink at %2"_s.arg(printed_pages::box_text(got),
                                                                       printed_pages::box_text(want))));
  }

  // After "Print complete" the focus is where it was: Enter does not print a second copy.
  void enter_after_print_complete_does_not_print_again() {
    ModalWatcher watcher;
    Preview dialog(three_pages_);
    // Printing to a file lets this test run without a queue; the copy goes away with the temporary
    // directory.
    dialog.to_file = dir_.filePath(u"focus-copy.pdf"_s);
    dialog.show();
    // Keyboard focus is given only in an active window, so the focus checks need this first.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.view()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.view()));
    QPushButton *print = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
      if (b->text() == u"Print"_s) print = b;
    QVERIFY(print);
    // A real mouse click goes through the button, which may take the focus away from the view.
    QTest::mouseClick(print, Qt::LeftButton);
    QTRY_COMPARE(watcher.boxes,
                 QStringList{u"Print complete|The document was sent to the selected printer."_s});
    QCOMPARE(dialog.asked, 1);
    // The focus may come back a little after the box closes, so this is retried.
    QTRY_COMPARE(dialog.focusWidget(), static_cast<QWidget *>(dialog.view()));
    // Both keys are tried because a dialog treats Return and Enter alike as a press of its default
    // button.
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    QTest::keyClick(&dialog, Qt::Key_Enter);
    // Gives a print started by mistake the time to show up in asked.
    QTest::qWait(100);
    QCOMPARE(dialog.asked, 1);
  }
};

POS_TEST_WIDGETS_MAIN(TestPdfPreviewDialog)
}  // namespace test_pdf_preview_dialog
#include "test_pdf_preview_dialog.moc"
