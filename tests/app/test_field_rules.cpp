// The rules of every field: the wheel changes a value field only when it has the focus (over any other
// field it scrolls the page that holds it: a settings page scrolled past "Receipt Format" keeps its
// format), and Tab leaves a multi-line field (a reason, a description) for the next field.
#include "app/application.h"
#include "support/test_main.h"
#include "ui/widgets/field_rules.h"
#include "ui/widgets/filled_button.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

namespace test_field_rules {

using namespace Qt::StringLiterals;

namespace {

// A value field of a kind, with the text that tells its value.
QWidget *make_field(const QString &kind, QWidget *parent) {
  if (kind == u"number box"_s) {
    auto *box = new QSpinBox(parent);
    box->setRange(0, 10);
    box->setValue(5);
    return box;
  }
  if (kind == u"amount"_s) {
    auto *box = new QDoubleSpinBox(parent);
    box->setValue(5);
    return box;
  }
  if (kind == u"choice"_s) {
    auto *box = new QComboBox(parent);
    box->addItems({u"58MM"_s, u"80MM"_s, u"A4"_s});
    return box;
  }
  if (kind == u"date"_s) return new QDateEdit(QDate(2026, 12, 17), parent);
  auto *slider = new QSlider(Qt::Horizontal, parent);
  slider->setValue(50);
  return slider;
}

QString value_of(QWidget *field) {
  if (auto *box = qobject_cast<QAbstractSpinBox *>(field)) return box->text();
  if (auto *box = qobject_cast<QComboBox *>(field)) return box->currentText();
  return QString::number(static_cast<QSlider *>(field)->value());
}

// One turn of the wheel away from the user (down the page) over the field; whether the field took it.
// A turn it leaves untaken goes on to what holds it (Qt passes an untaken turn from the window system
// to the parents), and the page scrolls.
bool turn_wheel_over(QWidget *field) {
  const QPointF centre = QRectF(field->rect()).center();
  QWheelEvent wheel(centre, field->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(field, &wheel);
  return wheel.isAccepted();
}

}  // namespace

class TestFieldRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void the_application_puts_the_rule_on_itself_once() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(qobject_cast<Application *>(app));
    const auto rules = [app] {
      return app->findChildren<QObject *>(u"field_rules"_s, Qt::FindDirectChildrenOnly).size();
    };
    QCOMPARE(rules(), 1);
    install_field_rules(*app);
    QCOMPARE(rules(), 1);
  }

  void tab_leaves_a_multi_line_field_data() {
    QTest::addColumn<bool>("rich");
    QTest::newRow("plain text") << false;
    QTest::newRow("rich text") << true;
  }
  void tab_leaves_a_multi_line_field() {
    QFETCH(bool, rich);
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    QWidget *notes = rich ? static_cast<QWidget *>(new QTextEdit(&form)) : new QPlainTextEdit(&form);
    auto *next = new QLineEdit(&form);
    layout->addWidget(notes);
    layout->addWidget(next);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    notes->setFocus();
    QTest::keyClicks(notes, u"Till short"_s);
    QTest::keyClick(notes, Qt::Key_Tab);
    QVERIFY(next->hasFocus());
    const QString typed = rich ? static_cast<QTextEdit *>(notes)->toPlainText()
                               : static_cast<QPlainTextEdit *>(notes)->toPlainText();
    QCOMPARE(typed, u"Till short"_s);
  }

  // Return in a one-line field presses the dialog's filled button; on a focused button, that button.
  void return_presses_the_default_or_the_focused_button() {
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *code = new QLineEdit(&dialog);
    layout->addWidget(code);
    auto *cancel = new QPushButton(u"Cancel"_s, &dialog);
    cancel->setAutoDefault(false);
    auto *save = new QPushButton(u"Save Draft"_s, &dialog);
    save->setAutoDefault(false);
    make_filled_button(save);
    layout->addWidget(cancel);
    layout->addWidget(save);
    int saves = 0, cancels = 0;
    connect(save, &QPushButton::clicked, &dialog, [&saves] { ++saves; });
    connect(cancel, &QPushButton::clicked, &dialog, [&cancels] { ++cancels; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(save->isDefault());
    code->setFocus();
    QTest::keyClick(code, Qt::Key_Return);
    QCOMPARE(saves, 1);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    QCOMPARE(cancels, 1);
    QCOMPARE(saves, 1);
  }

  void a_field_changes_with_the_wheel_only_when_focused_data() {
    QTest::addColumn<QString>("kind");
    for (const QString &kind : {u"number box"_s, u"amount"_s, u"choice"_s, u"date"_s, u"slider"_s})
      QTest::newRow(qPrintable(kind)) << kind;
  }
  void a_field_changes_with_the_wheel_only_when_focused() {
    QFETCH(QString, kind);
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    QWidget *field = make_field(kind, &form);
    auto *other = new QSpinBox(&form);
    layout->addWidget(field);
    layout->addWidget(other);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY((field->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);  // a wheel turn gives it no focus
    other->setFocus();
    QVERIFY(other->hasFocus());

    const QString before = value_of(field);
    QVERIFY(!turn_wheel_over(field));
    QCOMPARE(value_of(field), before);
    QVERIFY(!field->hasFocus());

    field->setFocus();
    QVERIFY(field->hasFocus());
    QVERIFY(turn_wheel_over(field));
    QVERIFY(value_of(field) != before);
  }
};

POS_TEST_APPLICATION_MAIN(Application, TestFieldRules)
}  // namespace test_field_rules
#include "test_field_rules.moc"
