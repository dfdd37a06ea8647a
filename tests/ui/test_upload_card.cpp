/*
 * Drives an UploadCard through its accessors and checks that its name, MIME type, bytes, preview,
 * file label and changed signal agree after loading, refusing and removing a file. Test files are
 * written to a temporary directory and handed to load_file, whose result says whether the card
 * took them. Where a refusal box is expected, ModalAnswers gets its answer before the load, and
 * its seen list is compared afterwards.
 */
#include "modal_answers.h"
#include "support/test_main.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/upload_card.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace test_upload_card {

namespace {

const QString kEmptyPreview =
    QStringLiteral("Drop an image here or browse\nPNG, JPG, JPEG, WEBP \u2022 maximum 2 MB");

// Returns an empty path when the file cannot be opened. The QFile closes on return, so the bytes
// are on disk before the caller loads them; the path is good only while `dir` lives, since
// QTemporaryDir deletes its contents.
QString write_file(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(bytes);
  return path;
}

// Encodes a real PNG in memory, for tests that need a decodable picture. The fill matters because
// a new QImage has uninitialised pixels.
QByteArray png_bytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

class TestUploadCard : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void starts_empty() {
    UploadCard card(QStringLiteral("Company Logo"));
    QCOMPARE(card.objectName(), QStringLiteral("card"));
    QCOMPARE(card.findChild<QLabel *>()->text(), QStringLiteral("Company Logo"));
    QCOMPARE(card.preview()->text(), kEmptyPreview);
    QVERIFY(card.preview()->minimumHeight() >= 110);
    QCOMPARE(card.file_label()->text(), QStringLiteral("No file selected"));
    QVERIFY(!card.filename() && !card.mime_type() && !card.content());
  }

  // The application style sheet sets one font size for every widget: the title must still stand out.
  void title_keeps_its_size_under_the_application_style() {
    ThemeManager themes(qApp);
    themes.apply(QStringLiteral("LIGHT"), false);
    UploadCard card(QStringLiteral("Company Logo"));
    QLabel *title = card.findChild<QLabel *>();
    // A style sheet font reaches a widget when it is polished, normally on first show; this card
    // is never shown, so polishing is forced before the font is read.
    title->ensurePolished();
    // Copied so the application style can be reset before the comparisons: a failing QCOMPARE
    // returns at once and would leave the theme on for later tests.
    const QFont font = title->font();
    qApp->setStyleSheet(QString());
    QCOMPARE(font.pointSizeF(), 12.0);
    QCOMPARE(font.weight(), QFont::DemiBold);
  }

  void files_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("mime");  // empty: refused
    QTest::addColumn<QString>("box");
    QTest::newRow("capital suffix") << "LOGO.PNG" << qint64(10) << "image/png" << QString();
    QTest::newRow("jpg") << "a.jpg" << qint64(10) << "image/jpeg" << QString();
    QTest::newRow("jpeg") << "a.Jpeg" << qint64(10) << "image/jpeg" << QString();
    QTest::newRow("webp") << "a.webp" << qint64(10) << "image/webp" << QString();
    // The limit is inclusive: 2 * 1024 * 1024 = 2097152 bytes is taken, 2097153 is refused.
    QTest::newRow("exactly 2 MiB") << "big.png" << qint64(2097152) << "image/png" << QString();
    QTest::newRow("one byte more") << "big.png" << qint64(2097153) << QString()
                                   << "Image too large: The maximum image size is 2 MB.";
    QTest::newRow("gif") << "anim.gif" << qint64(10) << QString()
                         << "Unsupported image: Choose PNG, JPG, JPEG or WEBP.";
    // The whole name is "png" with no dot, so it has no suffix and must not pass as one.
    QTest::newRow("no suffix") << "png" << qint64(10) << QString()
                               << "Unsupported image: Choose PNG, JPG, JPEG or WEBP.";
  }
  void files() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, mime);
    QFETCH(QString, box);
    QTemporaryDir dir;
    UploadCard card;
    const QByteArray earlier = png_bytes(4, 4);
    // A file is loaded first so that a refusal can be shown to leave the earlier one in place.
    QVERIFY(card.load_file(write_file(dir, QStringLiteral("earlier.png"), earlier)));
    // Created after the first load, so the count covers only the load under test.
    QSignalSpy changed(&card, &UploadCard::changed);

    // These bytes are no image, yet the accepting rows expect them taken: the type follows the
    // suffix, not the content.
    const QByteArray bytes(size, 'x');
    const QString path = write_file(dir, name, bytes);
    ModalAnswers answers;
    if (!box.isEmpty()) answers.then_accept_box();
    const bool taken = card.load_file(path);
    QCOMPARE(taken, !mime.isEmpty());
    QCOMPARE(answers.seen, box.isEmpty() ? QStringList{} : QStringList{box});
    QCOMPARE(changed.count(), taken ? 1 : 0);
    if (taken) {
      QCOMPARE(*card.filename(), name);
      QCOMPARE(*card.mime_type(), mime);
      QCOMPARE(*card.content(), bytes);
      QCOMPARE(card.file_label()->text(), name);
    } else {
      QCOMPARE(*card.filename(), QStringLiteral("earlier.png"));
      QCOMPARE(*card.content(), earlier);
      QCOMPARE(card.file_label()->text(), QStringLiteral("earlier.png"));
    }
  }

  void preview_is_squeezed() {
    QTemporaryDir dir;
    UploadCard card;
    QVERIFY(card.load_file(write_file(dir, QStringLiteral("wide.png"), png_bytes(400, 100))));
    // The proportions are not kept: 400x100 becomes 180x100, where a scaled fit would give 180x45.
    QCOMPARE(card.preview()->pixmap().size(), QSize(180, 100));
  }

  void remove_forgets_and_signals() {
    QTemporaryDir dir;
    UploadCard card;
    QSignalSpy changed(&card, &UploadCard::changed);
    card.remove_button()->click();  // already empty: still signals
    QCOMPARE(changed.count(), 1);
    QVERIFY(card.load_file(write_file(dir, QStringLiteral("a.png"), png_bytes(4, 4))));
    card.remove_button()->click();
    // One signal from the click on the empty card, one from the load and one from the second
    // click.
    QCOMPARE(changed.count(), 3);
    QVERIFY(!card.filename() && !card.mime_type() && !card.content());
    QCOMPARE(card.preview()->text(), kEmptyPreview);
    QVERIFY(card.preview()->pixmap().isNull());
    QCOMPARE(card.file_label()->text(), QStringLiteral("No file selected"));
  }
};

POS_TEST_WIDGETS_MAIN(TestUploadCard)
}  // namespace test_upload_card
#include "test_upload_card.moc"
