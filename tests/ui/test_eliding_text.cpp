#include "support/test_main.h"
#include "ui/icons/icon_manager.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/eliding_text.h"
#include "ui/widgets/plain_tool_tips.h"

#include <QApplication>
#include <QFrame>
#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>

namespace test_eliding_text {

using namespace Qt::StringLiterals;

namespace {
const QString kLongName = u"  Business Setup / Tax Integration"_s;
}

class TestElidingText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { qApp->setStyleSheet(QString()); }

  void label_ends_in_an_ellipsis_only_when_short_of_room_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    QTest::newRow("room to spare") << 900 << false;
    QTest::newRow("short of room") << 150 << true;
  }
  void label_ends_in_an_ellipsis_only_when_short_of_room() {
    QFETCH(int, width);
    QFETCH(bool, elided);
    ElidingLabel label(u"Business Setup / Tax Integration"_s);
    label.setStyleSheet(u"font-size: 18pt; font-weight: 700;"_s);
    label.ensurePolished();
    label.resize(width, label.sizeHint().height());
    QCOMPARE(label.text(), u"Business Setup / Tax Integration"_s);
    QCOMPARE(label.shown_text().endsWith(QChar(0x2026)), elided);
    if (elided) QVERIFY(label.fontMetrics().horizontalAdvance(label.shown_text()) <= width);
    label.show();  // paints without complaint either way
    QApplication::processEvents();
  }

  // A wrapping label in a column: whole on one line with room, whole on two beside a layout that
  // gives it the height of both and no less width than the longer, and ends in "…" with its tool
  // tip only when squeezed below that.
  void wrapping_label_reads_whole_on_two_lines_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one line") << 400 << u"Payments Due This Week"_s;
    QTest::newRow("two lines") << 110 << u"Payments Due\nThis Week"_s;
    QTest::newRow("short of two lines") << 60 << QString();
  }
  void wrapping_label_reads_whole_on_two_lines() {
    QFETCH(int, width);
    QFETCH(QString, shown);
    install_plain_tool_tips(*qApp);
    QWidget panel;
    auto *column = new QVBoxLayout(&panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new ElidingLabel(u"Payments Due This Week"_s, &panel);
    label->set_wrapping(true);
    column->addWidget(label);
    column->addStretch(1);
    const QFontMetrics metrics = label->fontMetrics();
    const int longer =
        qMax(metrics.horizontalAdvance(u"Payments Due"_s), metrics.horizontalAdvance(u"This Week"_s));
    QCOMPARE(label->minimumSizeHint().width(), longer);
    // The longer of the two may be the second line.
    ElidingLabel path(u"Home / Restaurant POS"_s);
    path.set_wrapping(true);
    QCOMPARE(path.minimumSizeHint().width(), path.fontMetrics().horizontalAdvance(u"Restaurant POS"_s));
    panel.setFixedSize(width, 200);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(label->width(), width);
    if (shown.isEmpty()) {
      QVERIFY(label->elided());
      const QStringList lines = label->shown_text().split(u'\n');
      QCOMPARE(lines.size(), 2);
      QVERIFY2(lines[1].endsWith(QChar(0x2026)), qPrintable(lines[1]));
      QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(label, &tip);
      QTRY_VERIFY(QToolTip::isVisible());
      QCOMPARE(QToolTip::text(), u"Payments Due This Week"_s);
      QToolTip::hideText();
    } else {
      QVERIFY(!label->elided());
      QCOMPARE(label->shown_text(), shown);
    }
    const int lines = int(label->shown_text().count(u'\n')) + 1;
    QVERIFY(label->height() >= lines * metrics.height());
  }

  // A record text of 100 KB on a one-line label: it neither wraps nor widens its layout, ends in "…"
  // and reads whole in its tool tip; a text that fits has no tool tip of its own.
  void record_line_elides_a_huge_text() {
    install_plain_tool_tips(*qApp);
    QWidget panel;
    auto *column = new QVBoxLayout(&panel);
    const QString huge = u"Selected product: "_s + QString(100 * 1024, u'W');
    ElidingLabel *line = record_line_label(huge, &panel);
    auto *below = new QFrame(&panel);
    below->setMinimumHeight(200);
    column->addWidget(line);
    column->addWidget(below, 1);
    panel.resize(640, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(!line->wordWrap());
    QCOMPARE(panel.width(), 640);
    QVERIFY(line->height() < 2 * line->fontMetrics().height());
    QCOMPARE(line->text(), huge);
    QVERIFY(line->elided());
    QVERIFY(line->shown_text().startsWith(u"Selected product: WWW"_s));
    QVERIFY(line->shown_text().endsWith(QChar(0x2026)));
    QVERIFY(line->fontMetrics().horizontalAdvance(line->shown_text()) <= line->width());
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(line, &tip);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().startsWith(u"Selected product: WWWW"_s));
    QToolTip::hideText();
    line->setText(u"Selected product: Green Tea 250g"_s);
    QVERIFY(!line->elided());
  }

  // The sidebar's buttons are 201 px wide inside its margins: the longest menu name does not fit there.
  void sidebar_button_keeps_its_text_and_draws_it_shortened() {
    ThemeManager themes(qApp);
    themes.apply(u"LIGHT"_s, false);
    QFrame sidebar;
    sidebar.setObjectName(u"sidebar"_s);
    sidebar.setFixedWidth(225);
    auto *column = new QVBoxLayout(&sidebar);
    column->setContentsMargins(12, 12, 12, 12);
    auto *long_entry = new ElidingPushButton(IconManager::get(u"settings"_s, u"dark"_s), kLongName, &sidebar);
    auto *short_entry =
        new ElidingPushButton(IconManager::get(u"reports"_s, u"dark"_s), u"  Reports"_s, &sidebar);
    column->addWidget(long_entry);
    column->addWidget(short_entry);
    sidebar.show();
    QApplication::processEvents();
    QCOMPARE(long_entry->width(), 201);
    QCOMPARE(long_entry->text(), kLongName);
    const QString shown = long_entry->shown_text();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith(u"  Business Setup"_s));
    QCOMPARE(short_entry->shown_text(), u"  Reports"_s);
  }

  // With wrapping on, the same entry reads whole on two lines, broken where the lines come out even and
  // indented alike; the button grows to hold them and keeps its height when checked. A text that two
  // lines cannot hold ends its second line in "…".
  void wrapping_sidebar_button_reads_whole_on_two_lines() {
    ThemeManager themes(qApp);
    themes.apply(u"LIGHT"_s, false);
    QFrame sidebar;
    sidebar.setObjectName(u"sidebar"_s);
    sidebar.setFixedWidth(225);
    auto *column = new QVBoxLayout(&sidebar);
    column->setContentsMargins(12, 12, 12, 12);
    auto make = [&](const QString &text) {
      auto *b = new ElidingPushButton(IconManager::get(u"settings"_s, u"dark"_s), text, &sidebar);
      b->setCheckable(true);
      b->set_wrapping(true);
      column->addWidget(b);
      return b;
    };
    ElidingPushButton *long_entry = make(kLongName);
    ElidingPushButton *short_entry = make(u"  Reports"_s);
    ElidingPushButton *longer = make(u"  Business Setup / Tax Integration and Digital Invoicing Settings"_s);
    column->addStretch(1);
    sidebar.resize(225, 600);
    sidebar.show();
    QApplication::processEvents();
    QCOMPARE(long_entry->width(), 201);
    QCOMPARE(long_entry->text(), kLongName);
    QCOMPARE(long_entry->shown_text(), u"  Business Setup /\n  Tax Integration"_s);
    QCOMPARE(short_entry->shown_text(), u"  Reports"_s);
    const int one_line = short_entry->height();
    QVERIFY(long_entry->height() >= one_line + long_entry->fontMetrics().height() - 2);
    const int two_lines = long_entry->height();
    long_entry->setChecked(true);
    QApplication::processEvents();
    QCOMPARE(long_entry->height(), two_lines);
    QCOMPARE(long_entry->shown_text(), u"  Business Setup /\n  Tax Integration"_s);
    const QStringList lines = longer->shown_text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].endsWith(QChar(0x2026)), qPrintable(lines[1]));
    QCOMPARE(longer->height(), two_lines);
  }
};

POS_TEST_WIDGETS_MAIN(TestElidingText)
}  // namespace test_eliding_text
#include "test_eliding_text.moc"
