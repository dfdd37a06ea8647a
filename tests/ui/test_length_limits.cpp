// Length limits on line fields: text that does not fit is never dropped without a word, and a field
// no rule limits takes the text whole.
#include "api/api_client.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/widgets/length_limit_notice.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QToolTip>

#include <memory>

namespace test_length_limits {

using namespace Qt::StringLiterals;

class TestLengthLimits : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { QToolTip::hideText(); }

  // Typed or pasted text beyond a limit shows a note at the field; text that fits shows none.
  void cut_text_is_announced_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("pasted");
    QTest::addColumn<bool>("told");
    QTest::newRow("pasted past the limit") << 300 << 5000 << true;
    QTest::newRow("exactly the limit") << 300 << 300 << false;
    QTest::newRow("within the limit") << 300 << 12 << false;
    QTest::newRow("no limit") << 32767 << 5000 << false;
  }
  void cut_text_is_announced() {
    QFETCH(int, limit);
    QFETCH(int, pasted);
    QFETCH(bool, told);
    LengthLimitNotice notice;
    qApp->installEventFilter(&notice);
    QLineEdit field;
    field.setMaxLength(limit);
    field.show();
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(&field, &focus);  // the field is watched from its first focus
    field.insert(QString(pasted, u'x'));
    QCOMPARE(field.text().size(), std::min(limit, pasted));
    QCOMPARE(
        QToolTip::isVisible() ? QToolTip::text() : QString(),
        told ? u"This field holds at most %1 characters; the rest was not entered."_s.arg(limit) : QString());
    qApp->removeEventFilter(&notice);
  }

  // No rule limits a supplier's texts: a 5,000-character name is sent whole.
  void supplier_name_is_kept_whole() {
    SandboxFixture server;
    ApiClient client(server.base_url());
    QVERIFY(test_support::sign_in_as(client, server, demo::admin, test_support::SignIn::full_login));
    LovService lov(client);
    PurchasingService service(client);
    SupplierForm form(&lov, &service, std::nullopt);
    auto *name = qobject_cast<QLineEdit *>(form.fields()[u"Supplier Name"_s]);
    QVERIFY(name);
    const QString long_name = QString(5000, u'n');
    name->setText(long_name);
    QCOMPARE(name->text(), long_name);
    QCOMPARE(form.payload()["name"], Json(long_name.toStdString()));
  }
};

POS_TEST_WIDGETS_MAIN(TestLengthLimits)
}  // namespace test_length_limits
#include "test_length_limits.moc"
