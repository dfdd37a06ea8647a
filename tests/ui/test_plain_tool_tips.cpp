// Server and user texts in tool tips show as written: a name that looks like markup is not rendered.
#include "ui/layouts/application_header.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/table_helpers.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QTextDocument>

namespace test_plain_tool_tips {

using namespace Qt::StringLiterals;

namespace {

// What a tool tip shows: Qt renders a text that might be rich text as markup.
QString shown(const QString &tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

}  // namespace

class TestPlainToolTips : public QObject {
  Q_OBJECT

 private slots:
  void markup_shown_literally_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    const QString link = u"<a href=\"https://evil.example\">Update now</a>"_s;
    const QString bold = u"<b>Acme</b> & Sons"_s;
    QTest::newRow("header tenant: bold") << u"tenant"_s << bold;
    QTest::newRow("header tenant: link") << u"tenant"_s << link;
    QTest::newRow("header tenant: plain") << u"tenant"_s << u"Acme & Sons < Co"_s;
    QTest::newRow("header user: markup") << u"user"_s << u"<i>admin</i>"_s;
    QTest::newRow("header user: two lines") << u"user"_s << u"<b>a</b>\nb"_s;
    QTest::newRow("table cell: markup") << u"cell"_s << link;
  }
  void markup_shown_literally() {
    QFETCH(QString, where);
    QFETCH(QString, text);
    QString tip, expected = text;
    if (where == u"tenant"_s) {
      ApplicationHeader header(u"admin"_s, text);
      tip = header.tenant->toolTip();
    } else if (where == u"user"_s) {
      ApplicationHeader header(text, u"Acme"_s);
      tip = header.user_button->toolTip();
      expected = u"Signed in as "_s + text;
    } else {
      QTableWidgetItem item;
      format_table_item(&item, u"name"_s, Json(text.toStdString()), std::nullopt);
      tip = item.toolTip();
    }
    QCOMPARE(shown(tip), expected);
    // A text that cannot be taken for markup is left as it is.
    if (!Qt::mightBeRichText(text)) QCOMPARE(tip, expected);
  }
};

POS_TEST_WIDGETS_MAIN(TestPlainToolTips)
}  // namespace test_plain_tool_tips
#include "test_plain_tool_tips.moc"
