// The one field model of the record forms: what a record member shown in a field reads back as, and
// which picker item a record holds for a field.
#include "support/test_main.h"
#include "ui/widgets/lov_line_edit.h"
#include "ui/widgets/record_form.h"

#include <QWidget>
#include <memory>

namespace test_record_form {

using namespace Qt::StringLiterals;
using record_form::Field;
using record_form::FieldKind;

class TestRecordForm : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void a_shown_member_reads_back_as_sent_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");     // the member, as JSON
    QTest::addColumn<QString>("expected");  // what the field then sends, as JSON
    const auto row = [](const char *name, FieldKind kind, const char *shown, const char *expected) {
      QTest::newRow(name) << static_cast<int>(kind) << QString::fromUtf8(shown)
                          << QString::fromUtf8(expected);
    };
    row("text trimmed", FieldKind::Text, R"("  Main Store ")", R"("Main Store")");
    row("multiline", FieldKind::Multiline, R"(" two\nlines ")", R"("two\nlines")");
    row("tick from text", FieldKind::Check, R"("TRUE")", "true");
    row("whole", FieldKind::Whole, "12", "12");
    row("whole out of range starts over", FieldKind::Whole, "5000", "4");
    row("decimal as plain text", FieldKind::Decimal, R"("0.000001")", R"("0.000001")");
    row("money as a number", FieldKind::Money, R"("1234.50")", "1234.5");
    row("date", FieldKind::Date, R"("2025-03-09")", R"("2025-03-09")");
    row("choice by code", FieldKind::Choice, R"("EAN8")", R"("EAN8")");
    row("choice keeps an unknown value", FieldKind::Choice, R"("ARCHIVED")", R"("ARCHIVED")");
    row("status", FieldKind::Status, R"("INACTIVE")", R"("INACTIVE")");
    row("code picker", FieldKind::Picker, R"("PKR")", R"("PKR")");
  }
  void a_shown_member_reads_back_as_sent() {
    QFETCH(int, kind);
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    Field field{.label = u"Field"_s, .kind = static_cast<FieldKind>(kind), .places = 6, .maximum = 1000};
    if (field.kind == FieldKind::Whole) field.start = 4;
    if (field.kind == FieldKind::Decimal) field.minimum = 0.000001;
    if (field.kind == FieldKind::Choice) field.choices = {{u"EAN-13"_s, u"EAN13"_s}, {u"EAN-8"_s, u"EAN8"_s}};
    if (field.kind == FieldKind::Picker) field.sends_code = true;
    QWidget parent;
    QWidget *box = record_form::make_input(field, nullptr, &parent);
    QVERIFY(box);
    record_form::show_value(field, box, Json::parse(shown.toStdString()));
    QCOMPARE(record_form::input_value(field, box), Json::parse(expected.toStdString()));
  }

  void a_tick_with_two_texts_stands_for_them() {
    Field active{.label = u"Active"_s, .kind = FieldKind::Check, .held = "status", .start = 1};
    active.choices = {{u"ACTIVE"_s}, {u"INACTIVE"_s}};
    QWidget parent;
    QWidget *box = record_form::make_input(active, nullptr, &parent);
    QCOMPARE(record_form::input_value(active, box), Json("ACTIVE"));  // a new record starts active
    record_form::show_held(active, box, Json{{"status", "INACTIVE"}});
    QCOMPARE(record_form::input_value(active, box), Json("INACTIVE"));
  }

  void a_picker_item_comes_from_the_record_shape_data() {
    QTest::addColumn<QString>("field");  // held|shown|sends_code
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("item");  // null when the record holds no key
    QTest::newRow("shown member") << u"company_reference|company_display|"_s
                                  << uR"({"company_reference":"r1","company_display":"CO-1 — Demo Co"})"_s
                                  << uR"({"key":"r1","code":"CO-1","display_value":"CO-1 — Demo Co"})"_s;
    QTest::newRow("shown member absent")
        << u"group_reference|group_display|"_s << uR"({"group_reference":"r2"})"_s
        << uR"({"key":"r2","code":"r2","display_value":"r2"})"_s;
    QTest::newRow("code and name of the stem")
        << u"company_reference||"_s
        << uR"({"company_reference":"r3","company_code":"CO-3","company_name":"Third"})"_s
        << uR"({"key":"r3","code":"CO-3","display_value":"CO-3 — Third"})"_s;
    QTest::newRow("code picker") << u"currency||code"_s << uR"({"currency":" PKR "})"_s
                                 << uR"({"key":"PKR","code":"PKR","display_value":"PKR"})"_s;
    QTest::newRow("no key") << u"company_reference||"_s << uR"({"company_code":"CO-4"})"_s << u"null"_s;
  }
  void a_picker_item_comes_from_the_record_shape() {
    QFETCH(QString, field);
    QFETCH(QString, record);
    QFETCH(QString, item);
    const QStringList parts = field.split(u'|');
    const Field picker{.label = u"Picker"_s,
                       .kind = FieldKind::Picker,
                       .held = parts[0].toStdString(),
                       .sends_code = parts[2] == u"code"_s,
                       .shown = parts[1].toStdString()};
    QCOMPARE(record_form::picker_item(picker, Json::parse(record.toStdString())),
             Json::parse(item.toStdString()));
  }
};

POS_TEST_WIDGETS_MAIN(TestRecordForm)
}  // namespace test_record_form
#include "test_record_form.moc"
