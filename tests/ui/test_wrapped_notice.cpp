#include "support/test_main.h"
#include "ui/widgets/wrapped_notice.h"

#include <QApplication>
#include <functional>

namespace test_wrapped_notice {

using namespace Qt::StringLiterals;

namespace {
const QString kNotice = u"Cart is empty\nSearch or scan a product to begin the sale."_s;

// A plain label as the notice starts: what every answer of the notice is held to.
struct Plain : QLabel {
  Plain() : QLabel(kNotice) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
  }
};

using Change = std::function<void(QLabel &)>;
}  // namespace

class TestWrappedNotice : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void heights_match_a_plain_label_at_every_width() {
    WrappedNoticeLabel notice(kNotice);
    Plain plain;
    // Asked again and out of order: a kept height must be the one of its own width.
    for (int width : {120, 300, 120, 900, 60, 300, 61, 62, 63, 64, 120})
      QCOMPARE(notice.heightForWidth(width), plain.heightForWidth(width));
  }

  // After a change a kept height is stale: the notice answers as a plain label changed alike.
  void a_change_of_what_it_shows_gives_new_heights_data() {
    QTest::addColumn<Change>("change");
    QTest::newRow("text") << Change(
        [](QLabel &l) { l.setText(kNotice + u" Scan the next code."_s.repeated(4)); });
    QTest::newRow("font") << Change([](QLabel &l) {
      QFont f = l.font();
      f.setPixelSize(34);
      l.setFont(f);
    });
    QTest::newRow("style sheet") << Change(
        [](QLabel &l) { l.setStyleSheet(u"font-size: 30px; padding: 20px;"_s); });
    QTest::newRow("margin") << Change([](QLabel &l) { l.setMargin(25); });
    QTest::newRow("contents margins") << Change([](QLabel &l) { l.setContentsMargins(0, 30, 0, 30); });
    QTest::newRow("indent") << Change([](QLabel &l) { l.setIndent(90); });
    QTest::newRow("wrapping off") << Change([](QLabel &l) { l.setWordWrap(false); });
  }
  void a_change_of_what_it_shows_gives_new_heights() {
    QFETCH(Change, change);
    WrappedNoticeLabel notice(kNotice);
    Plain plain;
    constexpr int kWidth = 160;
    const int before = notice.heightForWidth(kWidth);
    QCOMPARE(before, plain.heightForWidth(kWidth));
    change(notice);
    change(plain);
    QCoreApplication::processEvents();
    const int after = plain.heightForWidth(kWidth);
    QVERIFY2(after != before, "the change must move the height for the case to tell anything");
    QCOMPARE(notice.heightForWidth(kWidth), after);
  }
};

POS_TEST_WIDGETS_MAIN(TestWrappedNotice)
}  // namespace test_wrapped_notice
#include "test_wrapped_notice.moc"
