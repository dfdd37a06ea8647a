// The preview dialog over real PDFs; printing goes to the cups-pdf queue "PDF" that scripts/test
// starts. Message boxes and the system print dialog are answered by a watcher as a user would.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <optional>
#include <pwd.h>
#include <unistd.h>

#include "services/document_render_service.h"
#include "support/test_main.h"
#include "ui/dialogs/pdf_preview_dialog.h"

namespace test_pdf_preview_dialog {

using namespace Qt::StringLiterals;

namespace {

// Closes whatever modal window is up, remembering message boxes as "title|text".
class ModalWatcher : public QObject {
 public:
  QStringList boxes;
  QStringList dialogs;
  ModalWatcher() {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
    timer_.start();
  }

 private:
  void poll() {
    QWidget *w = QApplication::activeModalWidget();
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
      boxes << box->windowTitle() + u'|' + box->text();
      box->accept();
    } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
      dialogs << QString::fromLatin1(dialog->metaObject()->className());
      dialog->reject();
    }
  }
  QTimer timer_;
};

class Preview : public PdfPreviewDialog {
 public:
  using PdfPreviewDialog::PdfPreviewDialog;
  QStringList printers{u"PDF"_s};
  std::optional<QString> chosen;  // no value: the real print dialog

 protected:
  QStringList _printer_names() const override { return printers; }
  bool _choose_printer(QPrinter &printer) override {
    if (!chosen) return PdfPreviewDialog::_choose_printer(printer);
    printer.setPrinterName(*chosen);
    return true;
  }
};

QString cups_output(const QString &stem) {
  const passwd *pw = ::getpwuid(::geteuid());
  const QDir dir(QDir(QString::fromLocal8Bit(pw ? pw->pw_dir : "")).filePath(u"PDF"_s));
  for (const QFileInfo &f : dir.entryInfoList({u"*.pdf"_s}, QDir::Files))
    if (f.fileName().contains(stem) && f.size() > 0) return f.filePath();
  return {};
}

int page_count(const QString &path) {
  QPdfDocument doc;
  return doc.load(path) == QPdfDocument::Error::None ? doc.pageCount() : -1;
}

}  // namespace

class TestPdfPreviewDialog : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString three_pages_;

 private slots:
  void initTestCase() {
    Json lines = Json::array();
    for (int i = 0; i < 100; ++i) lines.push_back({{"description", "Line " + std::to_string(i)}});
    const QString stem = u"preview-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    three_pages_ = DocumentRenderService::a4(dir_.filePath(stem + u".pdf"_s), u"Stock"_s, Json::object(), lines,
                                             Json::object());
    QVERIFY(page_count(three_pages_) >= 3);
  }

  void unreadable_pdf_fails_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QByteArray() << u"Unable to open generated PDF: FileNotFound"_s;
    QTest::newRow("not a PDF") << QByteArray("hello") << u"Unable to open generated PDF: InvalidFileFormat"_s;
  }
  void unreadable_pdf_fails() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = dir_.filePath(QUuid::createUuid().toString(QUuid::Id128) + u".pdf"_s);
    if (!content.isEmpty()) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(content);
    }
    try {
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
    QCOMPARE(PdfPreviewDialog(three_pages_).windowTitle(), u"Print Preview"_s);
  }

  void no_printer_explains_and_prints_nothing() {
    ModalWatcher watcher;
    Preview dialog(three_pages_);
    dialog.printers.clear();
    QVERIFY(!dialog.print_document());
    QCOMPARE(watcher.boxes, QStringList{u"No printer available|Windows has no configured printer. The PDF remains "
                                        u"available for saving or printing later."_s});
    QVERIFY(watcher.dialogs.isEmpty());
  }

  void cancelled_print_dialog_says_nothing() {
    ModalWatcher watcher;
    Preview dialog(three_pages_);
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
    QTRY_VERIFY_WITH_TIMEOUT(!cups_output(stem).isEmpty(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(page_count(cups_output(stem)), page_count(three_pages_), 20000);
    QFile::remove(cups_output(stem));
  }
};

POS_TEST_WIDGETS_MAIN(TestPdfPreviewDialog)
}  // namespace test_pdf_preview_dialog
#include "test_pdf_preview_dialog.moc"
