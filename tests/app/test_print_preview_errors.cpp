// A preview PDF that cannot be written is caught at the Print button and reported with a crash
// reference by the process-wide handler; the process and the preview go on.
#include "app/unhandled_error_handler.h"
#include "core/guarded.h"
#include "core/logging.h"
#include "support/test_main.h"
#include "ui/dialogs/purchasing_print_preview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

namespace test_print_preview_errors {

using namespace Qt::StringLiterals;

class TestPrintPreviewErrors : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void unwritable_pdf_is_reported_with_a_reference() {
    QTemporaryDir logs;
    logging::configure_files(logs.path());
    QStringList boxes;
    install_exception_handler();
    const ErrorBoxPresenter previous =
        set_error_box_presenter([&boxes](const QString &, const QString &text) { boxes << text; });

    // A folder where the file must go: the PDF cannot be written.
    const QString target = PurchasingPrintPreview::preview_pdf_path();
    QFile::remove(target);
    QVERIFY(QDir().mkpath(target));

    PurchasingPrintPreview preview(u"Goods Receipt Notes"_s, Json::parse(R"({"document_number": "GRN-1"})"));
    preview.show();
    QPushButton *print = nullptr;
    for (QPushButton *b : preview.findChildren<QPushButton *>())
      if (b->text() == u"Print"_s) print = b;
    QVERIFY(print);
    print->click();

    QDir(target).removeRecursively();
    guard::set_unhandled_error_handler({});
    set_error_box_presenter(previous);
    logging::reset();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.front().contains(u"Reference: DESK-"_s), qPrintable(boxes.front()));
    QVERIFY(preview.isVisible());
  }
};

POS_TEST_WIDGETS_MAIN(TestPrintPreviewErrors)
}  // namespace test_print_preview_errors
#include "test_print_preview_errors.moc"
