// Dialogs keep to the screen they open on, whatever size they were built for.
#include "support/test_main.h"
#include "ui/widgets/dialog_bounds.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>

namespace test_dialog_bounds {

class TestDialogBounds : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { qApp->installEventFilter(new DialogBounds(qApp)); }

  void dialogs_open_within_the_screen_data() {
    QTest::addColumn<QSize>("built");    // what the dialog asks for, as a multiple of the screen
    QTest::addColumn<QSize>("minimum");  // its own minimum, in pixels
    QTest::addColumn<bool>("kept");      // opens at the size it was built for
    QTest::newRow("smaller than the screen") << QSize(50, 50) << QSize() << true;
    QTest::newRow("wider than the screen") << QSize(120, 50) << QSize() << false;
    QTest::newRow("taller than the screen") << QSize(50, 101) << QSize() << false;
    QTest::newRow("a minimum wider than the screen") << QSize(150, 50) << QSize(5000, 10) << false;
  }
  void dialogs_open_within_the_screen() {
    QFETCH(QSize, built);
    QFETCH(QSize, minimum);
    QFETCH(bool, kept);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    QDialog dialog;
    if (minimum.isValid()) dialog.setMinimumSize(minimum);
    const QSize asked(screen.width() * built.width() / 100, screen.height() * built.height() / 100);
    dialog.resize(asked);
    const QSize before = dialog.size();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (kept) {
      QCOMPARE(dialog.size(), before);
      return;
    }
    if (minimum.isValid()) {
      QCOMPARE(dialog.width(), minimum.width());  // never below its own minimum
      QVERIFY(dialog.height() < screen.height());
      return;
    }
    QVERIFY2(dialog.width() < screen.width() && dialog.height() < screen.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(dialog.width())
                            .arg(dialog.height())
                            .arg(screen.width())
                            .arg(screen.height())));
    QVERIFY(dialog.width() >= screen.width() - 40 || dialog.width() == before.width());
  }
};

POS_TEST_WIDGETS_MAIN(TestDialogBounds)
}  // namespace test_dialog_bounds
#include "test_dialog_bounds.moc"
