// The update offer: what it shows for a manifest, its progress text and its download state.
#include "ui/dialogs/update_dialog.h"

#include "support/test_main.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

namespace test_update_dialog {

using namespace Qt::StringLiterals;

namespace {

// The text of the field in the form row labelled `label`.
QString field(const UpdateDialog &dialog, const QString &label) {
  // Walks the rows of the dialog's form layout and returns the text of the first one whose label
  // matches exactly. It reads the widgets the user sees, so the tests need no accessor for each
  // value.
  const auto *form = dialog.findChild<QFormLayout *>();
  for (int row = 0; form && row < form->rowCount(); ++row) {
    auto *name = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
    if (!name || name->text() != label) continue;
    QWidget *value = form->itemAt(row, QFormLayout::FieldRole)->widget();
    if (auto *l = qobject_cast<QLabel *>(value)) return l->text();
    // The value may sit in a label or in a plain text edit. A row whose value is any other widget
    // falls through, and the search goes on.
    if (auto *e = qobject_cast<QPlainTextEdit *>(value)) return e->toPlainText();
  }
  // A value no test expects, so a renamed or missing row fails the comparison with a readable
  // message.
  return u"<no row>"_s;
}

// The baseline offer that the data rows vary. 5452595 bytes / 1048576 is just under 5.2, hence the
// "5.2 MB" expected below.
Json manifest() {
  return Json{{"latest_version", "1.0.8"},
              {"file_size", 5452595},
              {"mandatory", false},
              {"release_notes", "Faster product search."}};
}

}  // namespace

// Qt Test runs a slot named with the suffix _data first, then calls the matching slot once for
// each row it added. The column names and types there must agree with the QFETCH lines.
class TestUpdateDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void shows_the_manifest_data() {
    QTest::addColumn<Json>("manifest");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("closing");
    QTest::newRow("optional") << manifest() << u"5.2 MB"_s << u"Optional"_s << u"Faster product search."_s
                              << u"Later"_s;
    Json m = manifest();
    m["mandatory"] = true;
    QTest::newRow("mandatory") << m << u"5.2 MB"_s << u"Mandatory"_s << u"Faster product search."_s
                               << u"Exit Application"_s;
    // Starting again from manifest() keeps the changes of one row out of the next.
    m = manifest();
    m.erase("file_size");
    m.erase("release_notes");
    m.erase("mandatory");
    QTest::newRow("size, notes and status absent")
        << m << u"0.0 MB"_s << u"Optional"_s << u"No release notes."_s << u"Later"_s;
    m = manifest();
    // Here the keys exist but hold unusable values. The string "yes" must not count as mandatory,
    // so the closing button still reads "Later".
    m["file_size"] = nullptr;
    m["release_notes"] = "";
    m["mandatory"] = "yes";
    QTest::newRow("null size, empty notes, status not a boolean")
        << m << u"0.0 MB"_s << u"Optional"_s << u"No release notes."_s << u"Later"_s;
    m = manifest();
    m["release_notes"] = "<b>bold</b> & more";
    QTest::newRow("notes stay plain text")
        << m << u"5.2 MB"_s << u"Optional"_s << u"<b>bold</b> & more"_s << u"Later"_s;
  }
  void shows_the_manifest() {
    QFETCH(Json, manifest);
    QFETCH(QString, size);
    QFETCH(QString, status);
    QFETCH(QString, notes);
    QFETCH(QString, closing);
    UpdateDialog dialog(manifest);
    QCOMPARE(dialog.windowTitle(), u"Tarvello - POS Update Available"_s);
    QVERIFY(!dialog.isModal());
    QCOMPARE(field(dialog, u"Current Version"_s), u"1.0.7.13"_s);
    QCOMPARE(field(dialog, u"Available Version"_s), u"1.0.8"_s);
    QCOMPARE(field(dialog, u"Download Size"_s), size);
    QCOMPARE(field(dialog, u"Status"_s), status);
    QCOMPARE(field(dialog, u"Release Notes"_s), notes);
    QCOMPARE(dialog.close_button->text(), closing);
    QCOMPARE(dialog.update->text(), u"Update Now"_s);
    QCOMPARE(dialog.cancel->text(), u"Cancel Download"_s);
  }

  void progress_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("busy");
    QTest::newRow("start") << qint64(0) << qint64(10485760) << u"0% \u2014 0.0 MB / 10.0 MB"_s << false;
    // 1048575 of 1048576 bytes is 99.9999 percent: the percentage is cut to 99, while the
    // megabytes round up to 1.0.
    QTest::newRow("percent is the whole part")
        << qint64(1048575) << qint64(1048576) << u"99% \u2014 1.0 MB / 1.0 MB"_s << false;
    QTest::newRow("done") << qint64(3145728) << qint64(3145728) << u"100% \u2014 3.0 MB / 3.0 MB"_s << false;
    QTest::newRow("no total: busy bar") << qint64(1572864) << qint64(0) << u"1.5 MB downloaded"_s << true;
    // 3221225472 exceeds the largest 32-bit int, 2147483647, and QProgressBar takes int values, so
    // raw byte counts cannot go to the bar unscaled.
    QTest::newRow("beyond the range of int")
        << qint64(3221225472) << qint64(6442450944) << u"50% \u2014 3072.0 MB / 6144.0 MB"_s << false;
  }
  void progress() {
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QFETCH(bool, busy);
    UpdateDialog dialog(manifest());
    // A child widget reports itself visible only while its window is shown. Without this call the
    // two checks below would pass whatever the dialog did.
    dialog.show();
    QVERIFY(!dialog.progress_bar->isVisible());
    QVERIFY(!dialog.progress_label->isVisible());
    dialog.set_progress(received, total);
    QVERIFY(dialog.progress_bar->isVisible());
    QCOMPARE(dialog.progress_label->text(), text);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // share.
    QCOMPARE(dialog.progress_bar->maximum() == 0, busy);
    if (!busy) {
      // Compares the filled share, so the bar may use any scale. Whole percent steps would be too
      // coarse: the 1048575 row would give 0.99 instead of 0.999999. Busy rows are left out
      // because both divisors are 0.
      const double shown = double(dialog.progress_bar->value()) / dialog.progress_bar->maximum();
      QCOMPARE(shown, double(received) / double(total));
    }
  }

  void download_state() {
    UpdateDialog dialog(manifest());
    dialog.show();
    QSignalSpy requested(&dialog, &UpdateDialog::update_requested);
    QVERIFY(!dialog.cancel->isVisible());
    QTest::mouseClick(dialog.update, Qt::LeftButton);
    QCOMPARE(requested.count(), 1);

    dialog.set_state(u"Downloading update\u2026"_s, true);
    QCOMPARE(dialog.progress_label->text(), u"Downloading update\u2026"_s);
    QVERIFY(dialog.cancel->isVisible());
    QVERIFY(!dialog.update->isEnabled());
    // The button is disabled during the download, so a second click must not emit another request
    // and the count stays at 1.
    QTest::mouseClick(dialog.update, Qt::LeftButton);
    QCOMPARE(requested.count(), 1);

    // With the second argument left out, the dialog leaves the download state: Cancel disappears
    // and the update can be requested again.
    dialog.set_state(u"Cancelled"_s);
    QVERIFY(!dialog.cancel->isVisible());
    QVERIFY(dialog.update->isEnabled());

    // "Later" hides the dialog; it is not destroyed, so a running download can still report to it.
    QTest::mouseClick(dialog.close_button, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  // Pictures for a person to look at: POS_GRAB_DIR names the folder.
  void grab() {
    const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
    // QSKIP leaves the function here, so ordinary runs write no pictures.
    if (dir.isEmpty()) QSKIP("POS_GRAB_DIR is not set");
    UpdateDialog dialog(manifest());
    dialog.show();
    // save() returns false when the file cannot be written, so a folder that does not exist fails
    // the test.
    QVERIFY(dialog.grab().save(QDir(dir).filePath(u"update-dialog-offered.png"_s)));
    dialog.set_state(u"Downloading update\u2026"_s, true);
    // About 40 percent, 2.1 MB of the 5.2 MB in the manifest, so the picture shows a partly filled
    // bar.
    dialog.set_progress(2202009, 5452595);
    QVERIFY(dialog.grab().save(QDir(dir).filePath(u"update-dialog-downloading.png"_s)));
  }
};

POS_TEST_WIDGETS_MAIN(TestUpdateDialog)
}  // namespace test_update_dialog
#include "test_update_dialog.moc"
