/*
 * Drives the serial number entry dialog through its buttons and checks the list it holds, the
 * count label, the preview and the applied signal. A small subclass replaces the file picker and
 * the warning box, so no test waits on a modal window. The generate, capture and import tests
 * start from the one serial OLD, so a refused input shows itself by leaving OLD in place beside
 * one warning. The workbook is written once, before the tests, into the temporary folder that also
 * takes the CSV files.
 */
#include "ui/dialogs/serial_entry_dialog.h"

#include "support/test_main.h"

#include <xlsxwriter.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

namespace test_serial_entry_dialog {

using namespace Qt::StringLiterals;

namespace {

// The dialog with its file choice and warning box replaced.
class Dialog : public SerialEntryDialog {
 public:
  using SerialEntryDialog::SerialEntryDialog;
  // Path handed back by the next file choice; empty stands for a cancelled choice.
  QString next_file;
  // Kept in order of appearance and compared as a whole list, so a surplus warning fails a test
  // just as a missing one does.
  QStringList warnings;  // "title: message"

 protected:
  QString choose_import_file() override { return next_file; }
  void show_warning(const QString &title, const QString &message) override {
    warnings.append(title + u": "_s + message);
  }
};

// Presses the first button whose text matches exactly, so the labels in these tests must follow
// the dialog's wording.
void click(QWidget &dialog, const QString &text) {
  for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
    if (button->text() == text) {
      button->click();
      return;
    }
  }
  // QFAIL marks the test as failed but returns from this helper only; the calling test goes on to
  // its own checks.
  QFAIL(qPrintable(u"no button "_s + text));
}

// Looks a child up by type and object name together. findChild gives null when either differs, so
// the names used here must stay in step with the dialog's.
template <typename T>
T *field(QWidget &dialog, const char *name) {
  return dialog.findChild<T *>(QString::fromLatin1(name));
}

}  // namespace

class TestSerialEntryDialog : public QObject {
  Q_OBJECT

 private:
  // Lives as long as the test object, so files stay readable through all the tests; the folder is
  // removed with it.
  QTemporaryDir dir_;
  // Returns the full path, or an empty string when the file cannot be opened.
  QString write_csv(const QString &name, const QByteArray &text) {
    QFile out(dir_.filePath(name));
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(text);
    // The path is copied out before the local QFile is destroyed; that destruction flushes and
    // closes the file, so the dialog reads complete content.
    return out.fileName();
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    lxw_workbook *book = workbook_new(QFile::encodeName(dir_.filePath(u"serials.xlsx"_s)).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
    worksheet_write_string(sheet, 0, 0, "SERIAL_NUMBER", nullptr);
    // A true number cell, not text: the import row below expects it back as "1001", with no
    // decimals.
    worksheet_write_number(sheet, 1, 0, 1001, nullptr);
    worksheet_write_string(sheet, 2, 0, " IMEI-2 ", nullptr);
    // Closing is what writes the workbook to disk and frees it; the import row needs this done
    // first.
    workbook_close(book);
  }

  void opens_on_the_existing_list() {
    Dialog dialog(3, {u"S1"_s, u"S2"_s, u"S3"_s});
    QCOMPARE(dialog.windowTitle(), u"Serial Number Entry"_s);
    QCOMPARE(field<QLabel>(dialog, "count")->text(), u"Captured 3 / 3"_s);
    QCOMPARE(field<QPlainTextEdit>(dialog, "preview")->toPlainText(), u"S1\nS2\nS3"_s);
    // A spy records only what is emitted after it is attached, so it comes before the click.
    QSignalSpy applied(&dialog, &SerialEntryDialog::applied);
    click(dialog, u"Apply"_s);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(applied.size(), 1);
    // The first front() is the first emission, the second its first argument.
    QCOMPARE(applied.front().front().toStringList(), (QStringList{u"S1"_s, u"S2"_s, u"S3"_s}));
  }

  void applies_only_the_exact_count_data() {
    QTest::addColumn<int>("required");
    QTest::addColumn<QStringList>("values");
    // Empty means that Apply is expected to succeed.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("none required, none given") << 0 << QStringList{} << QString();
    QTest::newRow("too few") << 3 << QStringList{u"A"_s, u"B"_s}
                             << u"Exactly 3 serial numbers are required; 2 supplied."_s;
    QTest::newRow("too many") << 1 << QStringList{u"A"_s, u"B"_s}
                              << u"Exactly 1 serial numbers are required; 2 supplied."_s;
  }
  void applies_only_the_exact_count() {
    QFETCH(int, required);
    QFETCH(QStringList, values);
    QFETCH(QString, refusal);
    Dialog dialog(required, values);
    // The refused rows check that the dialog stays open, and isVisible() could not be true without
    // this.
    dialog.show();
    QSignalSpy applied(&dialog, &SerialEntryDialog::applied);
    click(dialog, u"Apply"_s);
    if (refusal.isEmpty()) {
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(applied.size(), 1);
    } else {
      QVERIFY(dialog.isVisible());
      QCOMPARE(applied.size(), 0);
      // A wrong count is reported in the count label, not in a warning box.
      QCOMPARE(field<QLabel>(dialog, "count")->text(), refusal);
    }
  }

  void sources_replace_the_list_data() {
    QTest::addColumn<int>("required");
    QTest::addColumn<QString>("source");
    // The meaning depends on the source: prefix, start, padding, suffix and separator for
    // Generate; first and last serial for a range; the raw text for a capture.
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("warning");
    const QStringList before{u"OLD"_s};
    // The quantity is the required count, 3: numbers 98 to 100 padded to three digits, with "-"
    // after the prefix, and no separator before the empty suffix.
    QTest::newRow("generate") << 3 << u"Generate"_s << QStringList{u"SN"_s, u"98"_s, u"3"_s, u""_s, u"-"_s}
                              << QStringList{u"SN-098"_s, u"SN-099"_s, u"SN-100"_s} << QString();
    QTest::newRow("generate for no units")
        << 0 << u"Generate"_s << QStringList{u"SN"_s, u"1"_s, u"5"_s, u""_s, u""_s} << before
        << u"Serial generation: Quantity must be between 1 and 10,000."_s;
    // Both ends are included, so A009 to A012 gives four serials with their leading zeros kept.
    QTest::newRow("range") << 4 << u"Generate Range"_s << QStringList{u"A009"_s, u"A012"_s}
                           << QStringList{u"A009"_s, u"A010"_s, u"A011"_s, u"A012"_s} << QString();
    QTest::newRow("range backwards") << 2 << u"Generate Range"_s << QStringList{u"A12"_s, u"A10"_s} << before
                                     << u"Serial range: Serial range cannot run backwards."_s;
    // The CRLF, the blank line and the trailing comma all separate entries without producing empty
    // serials.
    QTest::newRow("capture") << 2 << u"Validate Capture"_s << QStringList{u"X1\r\n\r\nX2,"_s}
                             << QStringList{u"X1"_s, u"X2"_s} << QString();
    QTest::newRow("capture with a duplicate")
        << 2 << u"Validate Capture"_s << QStringList{u"X1\nX1"_s} << before
        << u"Serial capture: Duplicate serial numbers were entered."_s;
  }
  void sources_replace_the_list() {
    QFETCH(int, required);
    QFETCH(QString, source);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, expected);
    QFETCH(QString, warning);
    Dialog dialog(required, {u"OLD"_s});
    if (source == u"Generate") {
      field<QLineEdit>(dialog, "prefix")->setText(inputs[0]);
      field<QSpinBox>(dialog, "start")->setValue(inputs[1].toInt());
      field<QSpinBox>(dialog, "padding")->setValue(inputs[2].toInt());
      field<QLineEdit>(dialog, "suffix")->setText(inputs[3]);
      field<QLineEdit>(dialog, "separator")->setText(inputs[4]);
    } else if (source == u"Generate Range") {
      field<QLineEdit>(dialog, "first_serial")->setText(inputs[0]);
      field<QLineEdit>(dialog, "last_serial")->setText(inputs[1]);
    } else {
      field<QPlainTextEdit>(dialog, "capture")->setPlainText(inputs[0]);
    }
    click(dialog, source);
    QCOMPARE(dialog.values(), expected);
    QCOMPARE(dialog.warnings, warning.isEmpty() ? QStringList{} : QStringList{warning});
    // Follows the list actually held: the refused "no units" row still reads "Captured 1 / 0".
    QCOMPARE(field<QLabel>(dialog, "count")->text(),
             u"Captured %1 / %2"_s.arg(expected.size()).arg(required));
  }

  void imports_files_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("warning");
    // The row ",S-9" yields nothing: its first serial column is present but empty, and the second
    // is not used as a fallback. The blanks around S-2 are trimmed.
    QTest::newRow("first serial column a row has; empty values skipped")
        << u"a.csv"_s << QByteArray("Serial Number,serial_number\nS-1,x\n,S-9\n  S-2 ,\n")
        << QStringList{u"S-1"_s, u"S-2"_s} << QString();
    // Empty CSV bytes select the workbook already written by initTestCase.
    QTest::newRow("numbers and trimmed text from a workbook")
        << u"serials.xlsx"_s << QByteArray() << QStringList{u"1001"_s, u"IMEI-2"_s} << QString();
    // One forbidden heading refuses the whole file, including the good serial S-1.
    QTest::newRow("an id column") << u"b.csv"_s << QByteArray("serial_number,Product_ID\nS-1,4\n")
                                  << QStringList{u"OLD"_s}
                                  << u"Serial import: Numeric ID column is forbidden: Product_ID"_s;
    QTest::newRow("duplicates") << u"c.csv"_s << QByteArray("serial_number\nS-1\nS-1\n")
                                << QStringList{u"OLD"_s}
                                << u"Serial import: Duplicate serial numbers were entered."_s;
    // The position counts from 0: the heading takes 13 bytes and its line break one, so the bad
    // byte is at 14.
    QTest::newRow("not UTF-8")
        << u"d.csv"_s << QByteArray("serial_number\n\xFF\n") << QStringList{u"OLD"_s}
        << u"Serial import: The file d.csv is not UTF-8 text (invalid byte at position 14)."_s;
  }
  void imports_files() {
    QFETCH(QString, file);
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, expected);
    QFETCH(QString, warning);
    Dialog dialog(2, {u"OLD"_s});
    dialog.next_file = csv.isEmpty() ? dir_.filePath(file) : write_csv(file, csv);
    click(dialog, u"Import XLSX / CSV"_s);
    QCOMPARE(dialog.values(), expected);
    QCOMPARE(dialog.warnings, warning.isEmpty() ? QStringList{} : QStringList{warning});
  }

  void cancelled_file_choice_changes_nothing() {
    Dialog dialog(1, {u"OLD"_s});
    dialog.next_file.clear();
    click(dialog, u"Import XLSX / CSV"_s);
    QCOMPARE(dialog.values(), QStringList{u"OLD"_s});
    QVERIFY(dialog.warnings.isEmpty());
  }

  // With 25 serials the preview holds S1 to S10, an ellipsis and S16 to S25, while the count still
  // says 25. Twenty is the longest list checked here that appears in full.
  void long_lists_show_both_ends() {
    QStringList serials;
    for (int i = 1; i <= 25; ++i) serials.append(u"S%1"_s.arg(i));
    Dialog dialog(30);
    dialog._show(serials);
    QCOMPARE(field<QLabel>(dialog, "count")->text(), u"Captured 25 / 30"_s);
    QStringList shown = serials.mid(0, 10);
    shown << u"…"_s << serials.mid(15);
    QCOMPARE(field<QPlainTextEdit>(dialog, "preview")->toPlainText(), shown.join(u'\n'));
    dialog._show(serials.mid(0, 20));
    QCOMPARE(field<QPlainTextEdit>(dialog, "preview")->toPlainText(), serials.mid(0, 20).join(u'\n'));
  }
};

POS_TEST_WIDGETS_MAIN(TestSerialEntryDialog)
}  // namespace test_serial_entry_dialog
#include "test_serial_entry_dialog.moc"
