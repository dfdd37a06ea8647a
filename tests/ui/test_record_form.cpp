// The one field model of the record forms: what a record member shown in a field reads back as, and
// which picker item a record holds for a field.
#include "support/test_main.h"
#include "ui/widgets/lov_line_edit.h"
#include "ui/widgets/record_form.h"

#include <QComboBox>
#include <QWidget>
#include <memory>

namespace test_record_form {

using namespace Qt::StringLiterals;
using record_form::Field;
using record_form::FieldKind;

// Round trips through the form inputs: JSON goes into a box built by make_input, by show_value or
// show_held, and input_value must give back the JSON the form would send. Qt Test runs each slot
// ending in _data first, and its rows feed the slot of the same name without that ending through
// QFETCH. Picker items are checked apart, straight from a record and with no widget. The tests
// share no state, since each builds its own field and parent widget.
class TestRecordForm : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void a_shown_member_reads_back_as_sent_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("flag");      // "number", "blank null", "capped", "key" (a picker sending keys)
    QTest::addColumn<QString>("shown");     // the member, as JSON
    QTest::addColumn<QString>("expected");  // what the field then sends, as JSON
    // The kind travels as an int and is cast back in the test. An empty flag leaves the field with
    // the usual settings of its kind.
    const auto row = [](const char *name, FieldKind kind, const char *shown, const char *expected,
                        const char *flag = "") {
      QTest::newRow(name) << static_cast<int>(kind) << QString::fromUtf8(flag) << QString::fromUtf8(shown)
                          << QString::fromUtf8(expected);
    };
    row("text trimmed", FieldKind::Text, R"("  Main Store ")", R"("Main Store")");
    row("multiline", FieldKind::Multiline, R"(" two\nlines ")", R"("two\nlines")");
    // The text "TRUE" comes back as the JSON boolean true, not as text, because this tick has no
    // choices to stand for.
    row("tick from text", FieldKind::Check, R"("TRUE")", "true");
    row("tick from a number", FieldKind::Check, "1", "true");
    row("whole", FieldKind::Whole, "12", "12");
    // The test sets start 4 and maximum 1000. 5000 is above the maximum, and the box goes back to
    // 4 rather than stopping at 1000, unlike the capped money row below.
    row("whole out of range starts over", FieldKind::Whole, "5000", "4");
    // The smallest step at six places must come back as plain digits, not in exponent form such as
    // 1e-06.
    row("decimal as plain text", FieldKind::Decimal, R"("0.000001")", R"("0.000001")");
    row("decimal as the number shown", FieldKind::Decimal, R"("120.5")", "120.5", "number");
    // This row leaves the minimum unset, so the box can stand at 0, which is then sent as null.
    row("decimal at 0 as null", FieldKind::Decimal, "0", "null", "blank null");
    row("money as a number", FieldKind::Money, R"("1234.50")", "1234.5");
    row("money held at its maximum", FieldKind::Money, R"("1234.50")", "1000", "capped");
    row("date", FieldKind::Date, R"("2025-03-09")", R"("2025-03-09")");
    row("choice by code", FieldKind::Choice, R"("EAN8")", R"("EAN8")");
    // ARCHIVED is not among the two choices the test gives, yet it must come back unchanged, so
    // that saving a record does not replace a value the form does not know.
    row("choice keeps an unknown value", FieldKind::Choice, R"("ARCHIVED")", R"("ARCHIVED")");
    row("status", FieldKind::Status, R"("INACTIVE")", R"("INACTIVE")");
    row("code picker", FieldKind::Picker, R"("PKR")", R"("PKR")");
    row("picker item without a key", FieldKind::Picker, R"({"key":"","code":"","display_value":""})", "null",
        "key");
  }
  void a_shown_member_reads_back_as_sent() {
    QFETCH(int, kind);
    QFETCH(QString, flag);
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    // One set of settings serves every row, and the lines after it adjust them by kind. The
    // maximum of 1000 is what the whole number and capped money rows run into.
    Field field{.label = u"Field"_s,
                .kind = static_cast<FieldKind>(kind),
                .blank_is_null = flag == u"blank null"_s,
                .places = 6,
                .maximum = 1000,
                .sends_number = flag == u"number"_s};
    if (field.kind == FieldKind::Whole) field.start = 4;
    if (field.kind == FieldKind::Decimal && !field.blank_is_null) field.minimum = 0.000001;
    // Without this, the plain money row would also be held at 1000 and could not read back as
    // 1234.5.
    if (field.kind == FieldKind::Money && flag != u"capped"_s) field.maximum = 0;  // the largest amount
    if (field.kind == FieldKind::Choice) field.choices = {{u"EAN-13"_s, u"EAN13"_s}, {u"EAN-8"_s, u"EAN8"_s}};
    if (field.kind == FieldKind::Picker) field.sends_code = flag != u"key"_s;
    QWidget parent;
    QWidget *box = record_form::make_input(field, nullptr, &parent);
    QVERIFY(box);
    record_form::show_value(field, box, Json::parse(shown.toStdString()));
    // Comparing parsed JSON keeps the types apart: the text "120.5" and the number 120.5 are
    // different results.
    QCOMPARE(record_form::input_value(field, box), Json::parse(expected.toStdString()));
  }

  void a_tick_with_two_texts_stands_for_them() {
    // Start 1 means ticked. The first choice is the text sent when ticked, the second when not.
    Field active{.label = u"Active"_s, .kind = FieldKind::Check, .held = "status", .start = 1};
    active.choices = {{u"ACTIVE"_s}, {u"INACTIVE"_s}};
    QWidget parent;
    QWidget *box = record_form::make_input(active, nullptr, &parent);
    QCOMPARE(record_form::input_value(active, box), Json("ACTIVE"));  // a new record starts active
    // show_held is given the whole record and takes the member named by held, here "status", where
    // show_value takes the value itself.
    record_form::show_held(active, box, Json{{"status", "INACTIVE"}});
    QCOMPARE(record_form::input_value(active, box), Json("INACTIVE"));
  }

  // A box that also takes a typed name: what it shows is sent, its "none" entry as null, and a held
  // name it does not list is shown as it is rather than added.
  void an_editable_choice_sends_what_it_shows_data() {
    QTest::addColumn<QString>("held");   // the member, as JSON
    QTest::addColumn<QString>("typed");  // null: nothing typed
    QTest::addColumn<QString>("expected");
    QTest::newRow("the none entry") << u"null"_s << QString() << u"null"_s;
    QTest::newRow("a listed name") << uR"("EPSON-K1")"_s << QString() << uR"("EPSON-K1")"_s;
    QTest::newRow("a held name not listed") << uR"("GRILL-TM")"_s << QString() << uR"("GRILL-TM")"_s;
    QTest::newRow("typed, trimmed") << u"null"_s << u"  Upstairs "_s << uR"("Upstairs")"_s;
    QTest::newRow("typed blank") << uR"("EPSON-K1")"_s << u"  "_s << u"null"_s;
    // Typing the words of the none entry counts as choosing it, so "No printer" is not sent as a
    // printer name.
    QTest::newRow("the none entry typed") << u"null"_s << u"No printer"_s << u"null"_s;
  }
  void an_editable_choice_sends_what_it_shows() {
    QFETCH(QString, held);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    Field printer{.label = u"Printer"_s, .kind = FieldKind::Choice, .blank_is_null = true, .editable = true};
    // The none entry has an empty value. EPSON-K1 gives no value of its own, so its text is what
    // is sent.
    printer.choices = {{u"No printer"_s, {}, true}, {u"EPSON-K1"_s}};
    QWidget parent;
    auto *box = qobject_cast<QComboBox *>(record_form::make_input(printer, nullptr, &parent));
    QVERIFY(box && box->isEditable());
    record_form::show_value(printer, box, Json::parse(held.toStdString()));
    // Still the two choices given, so showing GRILL-TM did not add an entry.
    QCOMPARE(box->count(), 2);
    // QString() is null and leaves the box alone, while the blank text of "typed blank" is not
    // null and does replace what is shown.
    if (!typed.isNull()) box->setEditText(typed);
    QCOMPARE(record_form::input_value(printer, box), Json::parse(expected.toStdString()));
  }

  void a_picker_item_comes_from_the_record_shape_data() {
    QTest::addColumn<QString>("field");  // held|shown|sends_code
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("item");  // null when the record holds no key
    // The code is the part of the shown text before the dash: "CO-1 — Demo Co" gives CO-1.
    QTest::newRow("shown member") << u"company_reference|company_display|"_s
                                  << uR"({"company_reference":"r1","company_display":"CO-1 — Demo Co"})"_s
                                  << uR"({"key":"r1","code":"CO-1","display_value":"CO-1 — Demo Co"})"_s;
    // With no shown text to draw on, the key stands in for the code and the display value too.
    QTest::newRow("shown member absent")
        << u"group_reference|group_display|"_s << uR"({"group_reference":"r2"})"_s
        << uR"({"key":"r2","code":"r2","display_value":"r2"})"_s;
    // The stem is the held name without "_reference", so company_reference leads to company_code
    // and company_name.
    QTest::newRow("code and name of the stem")
        << u"company_reference||"_s
        << uR"({"company_reference":"r3","company_code":"CO-3","company_name":"Third"})"_s
        << uR"({"key":"r3","code":"CO-3","display_value":"CO-3 — Third"})"_s;
    QTest::newRow("code picker") << u"currency||code"_s << uR"({"currency":" PKR "})"_s
                                 << uR"({"key":"PKR","code":"PKR","display_value":"PKR"})"_s;
    // A code alone makes no item: without company_reference the result is null.
    QTest::newRow("no key") << u"company_reference||"_s << uR"({"company_code":"CO-4"})"_s << u"null"_s;
  }
  void a_picker_item_comes_from_the_record_shape() {
    QFETCH(QString, field);
    QFETCH(QString, record);
    QFETCH(QString, item);
    // split keeps empty parts, so "company_reference||" still gives three and the indexes 0 to 2
    // below are valid.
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
