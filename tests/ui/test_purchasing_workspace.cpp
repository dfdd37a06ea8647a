// The purchasing workspace against the substitute server: the document form's bodies and its
// submit after the save, the supplier form's body, checks and versions, the related-record panels,
// the list screen's toolbar, selection after sorting, status changes and workflow reasons, and the
// workspace's screens by permission with the dashboard tiles.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/pages/purchasing/purchasing_document_form.h"
#include "ui/pages/purchasing/purchasing_entity_page.h"
#include "ui/pages/purchasing/purchasing_page.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace test_purchasing_workspace {

using namespace Qt::StringLiterals;

namespace {

constexpr const char *kKarachiFoods = "r7a6fd4ba9ceeaa5ab7955fb9";  // SUP-0001, version 7, 25 contacts
constexpr const char *kIndus = "r969d0127b1855affc6be53ae";         // SUP-0002, an INACTIVE address

// Builds a picker entry in the shape set_selection() is given here: the key that ends up in the
// body, the code, and the text to display.
Json item(const char *key, const char *code) {
  return Json{{"key", key}, {"code", code}, {"display_value", std::string(code) + " — name"}};
}

// Returns a reference into the SCREEN_SPECS table, which lasts as long as the program, so callers
// may keep it. An unknown title stops the whole run through qFatal(), which does not return; hence
// no value follows it.
const purchasing::ScreenSpec &spec_of(const QString &title) {
  for (const auto &spec : purchasing::SCREEN_SPECS)
    if (spec.title == title) return spec;
  qFatal("no screen");
}

// Does nothing unless POS_GRAB_DIR is set. When it is, the widget is resized and left showing, so
// call it where later checks do not depend on size or visibility. Several rounds of events let
// nested layouts settle before the picture is taken.
void grab(QWidget &w, const char *name, QSize size = QSize(1280, 800)) {
  const QString folder = qEnvironmentVariable("POS_GRAB_DIR");
  if (folder.isEmpty()) return;
  w.resize(size);
  w.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  w.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
}

// The reason goes in before OK is pressed, since the dialog reads it at that moment. An empty
// reason is a case of its own: the workflow test uses it both where it is accepted and where it is
// refused.
void type_reason_and_ok(QWidget *dialog, const QString &reason) {
  if (auto *edit = dialog->findChild<QPlainTextEdit *>()) edit->setPlainText(reason);
  if (auto *box = dialog->findChild<QDialogButtonBox *>()) box->button(QDialogButtonBox::Ok)->click();
}

// A widget that is not a message box is left alone. A box must contain the given button, because
// button() returns null for one it does not have.
void press(QWidget *box, QMessageBox::StandardButton which) {
  if (auto *m = qobject_cast<QMessageBox *>(box)) m->button(which)->click();
}

// Finds the first row whose cell text matches exactly, or -1. The number holds for the present
// order only: look the row up again after a sort or a reload. Cells that were never filled are
// skipped.
int row_of(const QTableWidget *table, int column, const QString &text) {
  for (int row = 0; row < table->rowCount(); ++row)
    if (table->item(row, column) && table->item(row, column)->text() == text) return row;
  return -1;
}

// Quantity and rate come as text so that they reach Decimal exactly; 0.10 never passes through a
// binary fraction. The variant flag adds the one optional reference, so the same product can be
// sent with and without it.
DocumentLine tea_line(const char *quantity, const char *rate, bool variant = false) {
  DocumentLine line;
  line.source_ref = u"r3f7571d7f56345c06f74125c"_s;
  line.source_display = u"PRD-TEA — Green Tea 250g"_s;
  if (variant) {
    line.variant_ref = u"rvar"_s;
    line.variant_display = u"Large"_s;
  }
  line.unit_ref = u"r161e4d3085d9a7775f782b0a"_s;
  line.unit_display = u"PCS"_s;
  line.quantity = Decimal::parse(std::string_view(quantity));
  line.rate = Decimal::parse(std::string_view(rate));
  return line;
}

// Inked pixels of a button's glyph, and how many of them are dark.
std::pair<int, int> glyph_ink(const QPushButton *button) {
  const QImage glyph = button->icon().pixmap(QSize(32, 32)).toImage();
  int inked = 0, dark = 0;
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x) {
      const QColor c = glyph.pixelColor(x, y);
      // Half-transparent pixels at the glyph's edges blend with the background and would blur the
      // count, so only those with an alpha of 200 or more are looked at.
      if (c.alpha() < 200) continue;
      ++inked;
      // Adds one for a pixel with lightness below 200 on a scale to 255. White ink at 255 is not
      // counted, black at 0 is.
      dark += c.lightness() < 200;
    }
  return {inked, dark};
}

}  // namespace

// init() and cleanup() run around every test function and around each of its data rows, so each
// one begins with its own session and services. The fixture base brings the server, the client and
// the log of requests used throughout.
class TestPurchasingWorkspace : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<LovService> lov_;
  // Pages and forms receive plain pointers to this and to lov_, so both must outlive every widget
  // a test builds.
  std::unique_ptr<PurchasingService> service_;
  // The session's token, for requests a test sends to the server by itself, past the services, to
  // act as somebody else's change.
  QString token_;

  // Builds the list screen from its spec and loads it before returning. Callers read the table
  // straight away, so load() must have its rows in place when it comes back.
  std::unique_ptr<PurchasingEntityPage> screen(const QString &title) {
    const auto &spec = spec_of(title);
    auto page = std::make_unique<PurchasingEntityPage>(spec.title, spec.path, spec.icon, spec.columns,
                                                       service_.get(), lov_.get());
    page->load();
    return page;
  }
  // Counts the stored records of the DEMO tenant alone, read from the server's store and not
  // through its pages, so page size and filters play no part. Each comparison adds 0 or 1, and a
  // collection that does not exist counts as 0.
  long long count(const std::string &key) {
    return server_->store().read([&](const Json &doc) {
      long long n = 0;
      for (const Json &r : doc.value(key, Json::array())) n += r.value("tenant_code", "") == "DEMO";
      return n;
    });
  }

 private Q_SLOTS:
  // The order matters: start() comes first because the services and the token both depend on the
  // signed-in client. The token is dereferenced unchecked, so signing in must have succeeded.
  void init() {
    start();
    make_services(lov_, service_);
    token_ = *client_->access_token();
  }
  void cleanup() { stop(); }

  // ---- document form ----

  void document_bodies_data() {
    // The quoted letter D in an expected body marks a date; the test puts today's date there. The
    // adjacent raw strings join into one JSON text.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("requisition: texts, empty segments null, no supplier or currency")
        << u"Purchase Requisitions"_s
        << uR"({"company_ref":"r64c5d69e034d2c3315aad32b","branch_ref":null,"requisition_date":"D","required_by_date":"D",)"
           uR"("priority":"NORMAL","purpose":"Operational replenishment","lines":[{"product_ref":"r3f7571d7f56345c06f74125c",)"
           uR"("variant_ref":null,"unit_ref":"r161e4d3085d9a7775f782b0a","requested_quantity":"1.0","estimated_rate":"2.5",)"
           uR"("required_location_ref":null},{"product_ref":"r3f7571d7f56345c06f74125c","variant_ref":"rvar",)"
           uR"("unit_ref":"r161e4d3085d9a7775f782b0a","requested_quantity":"3.0","estimated_rate":"0.1",)"
           uR"("required_location_ref":null}]})"_s;
    // An order names its line members differently from a requisition: ordered_quantity, unit_rate
    // and location_ref instead of requested_quantity, estimated_rate and required_location_ref.
    // The same two lines are entered for both, so this row checks the mapping by title.
    QTest::newRow("order: PKR without a currency, exchange rate text 1")
        << u"Purchase Orders"_s
        << uR"({"company_ref":"r64c5d69e034d2c3315aad32b","branch_ref":null,"supplier_ref":"r969d0127b1855affc6be53ae",)"
           uR"("order_date":"D","expected_delivery_date":"D","currency_code":"PKR","exchange_rate":"1","lines":[)"
           uR"({"product_ref":"r3f7571d7f56345c06f74125c","variant_ref":null,"unit_ref":"r161e4d3085d9a7775f782b0a",)"
           uR"("ordered_quantity":"1.0","unit_rate":"2.5","location_ref":null},{"product_ref":"r3f7571d7f56345c06f74125c",)"
           uR"("variant_ref":"rvar","unit_ref":"r161e4d3085d9a7775f782b0a","ordered_quantity":"3.0","unit_rate":"0.1",)"
           uR"("location_ref":null}]})"_s;
  }
  void document_bodies() {
    QFETCH(QString, title);
    QFETCH(QString, expected);
    PurchasingDocumentForm form(title, lov_.get(), service_.get(), spec_of(title).path);
    qobject_cast<PopupLov *>(form.header_fields()[u"company"_s])
        ->set_selection(item("r64c5d69e034d2c3315aad32b", "DEMO-CO"));
    // A requisition has no supplier field. value() then gives null, the cast keeps it null and the
    // step is skipped, so one test body serves both kinds.
    if (auto *supplier = qobject_cast<PopupLov *>(form.header_fields().value(u"supplier"_s)))
      supplier->set_selection(item(kIndus, "SUP-0002"));
    QVERIFY(form.append_line(tea_line("1.0000", "2.5000")));
    QVERIFY(form.append_line(tea_line("3", "0.10", true)));
    // The grid shows what is sent: 1.0, 2.5 and their exact product; the last two references are empty.
    QCOMPARE(form.lines()->item(0, 0)->text(), u"r3f7571d7f56345c06f74125c||r161e4d3085d9a7775f782b0a|"_s);
    // The entered text is normalised: 1.0000 becomes 1.0 and 2.5000 becomes 2.5. Trailing zeros
    // go, but one decimal place always remains here, so a whole 3 is sent as 3.0.
    QCOMPARE(form.lines()->item(0, 4)->text(), u"1.0"_s);
    QCOMPARE(form.lines()->item(0, 9)->text(), u"2.5"_s);
    // The exact product of 3 and 0.10. In binary floating point it would come out as
    // 0.30000000000000004, so this cell shows that the amount is worked out in decimals.
    QCOMPARE(form.lines()->item(1, 9)->text(), u"0.3"_s);
    QVERIFY(!(form.lines()->item(0, 4)->flags() & Qt::ItemIsEditable));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Only a D in quotes is replaced, so the letter inside other texts is untouched. Parsing and
    // dumping the expected text again removes differences of spacing before the bodies are
    // compared.
    const Json want = Json::parse(expected.replace(u"\"D\""_s, u"\""_s + today + u"\""_s).toStdString());
    QCOMPARE(QString::fromStdString(form.payload().dump()), QString::fromStdString(want.dump()));

    ModalAnswers answers;
    QVERIFY(form.save());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // Reads the record from the server's store by the reference the form kept after saving, so the
    // checks below cover what was stored and not merely what was sent.
    const Json stored =
        server_->store()
            .find(spec_of(title).path.toStdString(), "reference", form.created_reference().toStdString())
            .value_or(Json());
    QCOMPARE(stored.value("status", ""), std::string("DRAFT"));
    // Its lines name their product and unit as the seeded ones do, which a goods receipt reads.
    const Json &first = stored["lines"][0];
    QCOMPARE(first.value("product", ""), std::string("PRD-TEA \u2014 Green Tea 250g"));
    QCOMPARE(first.value("product_reference", ""), std::string("r3f7571d7f56345c06f74125c"));
    QCOMPARE(first.value("unit_reference", ""), std::string("r161e4d3085d9a7775f782b0a"));
    // The fallback is true, so a line that lacks the member fails here instead of passing for
    // false.
    QCOMPARE(first.value("track_batch", true), false);
    // A new order is offered under its own number where an order is picked (the goods receipt).
    if (title == u"Purchase Orders"_s) {
      // Once approved: the picker offers only orders that can be received.
      server_->store().update(spec_of(title).path.toStdString(), "reference",
                              form.created_reference().toStdString(),
                              [](Json &order) { order["status"] = "APPROVED"; });
      const std::string number = stored.value("document_number", "");
      // The picker is asked for the new order by its document number. The list is checked for
      // emptiness first, because its first entry is read right after.
      const Json picked = lov_->search(u"purchase_orders"_s, QString::fromStdString(number));
      QVERIFY(!picked.value("items", Json::array()).empty());
      QCOMPARE(picked["items"][0].value("code", ""), number);
    }
  }

  void document_form_refusals() {
    {
      PurchasingDocumentForm form(u"Purchase Orders"_s, lov_.get(), service_.get(),
                                  u"purchasing/purchase-orders"_s);
      ModalAnswers answers;
      // One answer for each of the three boxes expected: saving without lines, adding a line
      // without a unit, and previewing before a save. After the first two, exactly one must still
      // be waiting.
      answers.then_accept_box().then_accept_box().then_accept_box();
      form.save_button()->click();
      DocumentLine no_unit = tea_line("1", "1");
      no_unit.unit_ref.clear();
      // append_line() reports the refusal by returning false as well as by its box, and the line
      // is not added.
      QVERIFY(!form.append_line(no_unit));
      QTRY_COMPARE(answers.pending(), 1);
      form.findChild<QPushButton *>(u"Print Preview"_s);
      for (QPushButton *b : form.findChildren<QPushButton *>())
        if (b->text() == u"Print Preview"_s) b->click();
      QCOMPARE(
          answers.seen,
          QStringList({u"Validation: Add at least one line."_s, u"Validation: Select a unit."_s,
                       u"Print Preview: Save the document before printing its server-validated data."_s}));
    }
    // Other kinds have their own dialogs; the form sends nothing for them.
    PurchasingDocumentForm form(u"Supplier Credit / Debit Notes"_s, lov_.get(), service_.get(),
                                u"payables/notes"_s);
    QCOMPARE(form.windowTitle(), u"Supplier Credit / Debit Note"_s);
    // The line is accepted for this kind too, so the refusal below comes from saving and not from
    // an empty grid.
    QVERIFY(form.append_line(tea_line("1", "1")));
    ModalAnswers answers;
    answers.then_accept_box();
    form.save_button()->click();
    QCOMPARE(
        answers.seen,
        QStringList({u"Save failed: Use the dedicated server-backed workflow for this document type."_s}));
    // The refusal must happen in the form itself: no request for this route may have reached the
    // server.
    QVERIFY(requests("POST", "payables/notes").empty());
  }

  void submit_after_save() {
    auto page = screen(u"Purchase Orders"_s);
    const long long before = count("purchasing/purchase-orders");
    // The pattern covers only the submit route below a reference, so the create before it still
    // succeeds. That splits one press of Submit into a stored draft and a failed second step.
    server_->faults().fail("POST", "purchasing/purchase-orders/[^/]+/submit", 500,
                           Json{{"detail", "Approval rules are being updated."}});
    PurchasingDocumentForm form(u"Purchase Orders"_s, lov_.get(), service_.get(),
                                u"purchasing/purchase-orders"_s);
    QVERIFY(form.append_line(tea_line("2", "300")));
    ModalAnswers answers;
    answers.then_accept_box();
    form.submit_button()->click();
    // The dialog closes as accepted although the submit failed, because the draft exists. Keeping
    // it open would invite another save and a second order.
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen[0].startsWith(u"Submit failed: The draft was saved, but submission failed.\n\n"_s));
    QCOMPARE(count("purchasing/purchase-orders"), before + 1);
    const Json draft =
        server_->store()
            .find("purchasing/purchase-orders", "reference", form.created_reference().toStdString())
            .value_or(Json());
    QCOMPARE(draft.value("status", ""), std::string("DRAFT"));
    // The server's own total for the line, 2 x 300 = 600.00, kept as text with two decimals.
    QCOMPARE(draft.value("net_amount", ""), std::string("600.00"));

    // Without the fault the submit moves the draft on.
    PurchasingDocumentForm second(u"Purchase Orders"_s, lov_.get(), service_.get(),
                                  u"purchasing/purchase-orders"_s);
    QVERIFY(second.append_line(tea_line("1", "1")));
    second.submit_button()->click();
    // The same press now runs both steps, and it is the stored status that shows the second one
    // arrived.
    QCOMPARE(server_->store()
                 .find("purchasing/purchase-orders", "reference", second.created_reference().toStdString())
                 ->value("status", ""),
             std::string("SUBMITTED"));
    grab(second, "purchase_order_form");
  }

  // A create answered 2xx with a body that is not the draft says nothing of what was stored: the form
  // stays open, the outcome is not confirmed and nothing is submitted. Submit again finds the draft the
  // first press stored, or sends it once more when nothing was stored; either way one requisition,
  // submitted.
  void a_create_answered_without_its_record_is_not_confirmed_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("the server stored it") << true;
    QTest::newRow("nothing reached the server") << false;
  }
  void a_create_answered_without_its_record_is_not_confirmed() {
    QFETCH(bool, stored);
    const std::string path = "purchasing/purchase-requisitions";
    const long long before = count(path);
    // The form sees the same thing in both cases, status 201 with an empty object.
    // replace_answer() lets the create go through and changes only its answer; fail() answers in
    // its place, so nothing is stored.
    const int fault = stored ? server_->faults().replace_answer("POST", path, 201, "{}")
                             : server_->faults().fail("POST", path, 201, Json::object());
    PurchasingDocumentForm form(u"Purchase Requisitions"_s, lov_.get(), service_.get(),
                                QString::fromStdString(path));
    QVERIFY(form.append_line(tea_line("1", "1")));
    {
      ModalAnswers answers;
      answers.then_accept_box();
      form.submit_button()->click();
      QCOMPARE(
          answers.seen,
          QStringList{
              u"Not confirmed: The server may have saved this record. Check the list before saving again."_s});
    }
    // Rejected is 0, also the result of a dialog that has not been closed. Together with the empty
    // reference below it shows that the form did not take the create for a success.
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(form.created_reference().isEmpty());
    // The pattern needs something after the collection's path, so it matches a submit but not the
    // create itself. Without a known reference there is nothing that could be submitted.
    QVERIFY(requests("POST", path + "/.*").empty());
    // The fault has to go before the second press, or the repeated create would get the same empty
    // answer again.
    server_->faults().remove(fault);

    ModalAnswers answers;
    answers.then_accept_box();
    form.submit_button()->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(count(path), before + 1);
    // Counted over both presses. If the first was stored, the second finds that draft and sends no
    // new create, so there is one; otherwise the unanswered one and the real one make two. The
    // store gains exactly one record either way.
    QCOMPARE(requests("POST", path).size(), std::size_t(stored ? 1 : 2));
    const Json draft =
        server_->store().find(path, "reference", form.created_reference().toStdString()).value_or(Json());
    QCOMPARE(draft.value("status", ""), std::string("SUBMITTED"));
    // The answer queued above is used only when the draft was found, as the box then names it. In
    // the other case it stays unused.
    QCOMPARE(answers.seen.size(), stored ? 1 : 0);  // the found draft is named
  }

  // ---- supplier form ----

  void supplier_body_and_checks() {
    // No reference means a new supplier: nothing is fetched, and the body starts from the form's
    // defaults with version 1.
    SupplierForm form(lov_.get(), service_.get(), std::nullopt);
    auto *name = qobject_cast<QLineEdit *>(form.fields()[u"Supplier Name"_s]);
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    // The length is taken after trimming: this name comes down to one character and is refused.
    // The next, trimmed to two, just passes and so lets the check of the block reason be reached.
    name->setText(u"  A "_s);
    QVERIFY(!form.save());
    name->setText(u" Ab "_s);
    qobject_cast<QCheckBox *>(form.fields()[u"Blocked"_s])->setChecked(true);
    QVERIFY(!form.save());
    QCOMPARE(answers.seen, QStringList({u"Validation: Supplier Name must contain at least 2 characters."_s,
                                        u"Validation: A reason is required for a blocked supplier."_s}));
    QVERIFY(requests("POST", "suppliers").empty());
    qobject_cast<QPlainTextEdit *>(form.fields()[u"Block Reason"_s])->setPlainText(u"Quality hold"_s);
    const Json body = form.payload();
    QCOMPARE(body["name"], Json("Ab"));
    // Optional members left blank are sent as null and not as empty text, whether they come from a
    // text field or a picker.
    QCOMPARE(body["short_name"], Json());
    QCOMPARE(body["currency_code"], Json("PKR"));
    QCOMPARE(body["payment_terms_code"], Json("NET_30"));
    QCOMPARE(body["group_ref"], Json());
    QCOMPARE(body["default_purchase_tax_code"], Json());
    QCOMPARE(body["status"], Json("ACTIVE"));
    QCOMPARE(body["blocked"], Json(true));
    QCOMPARE(body["block_reason"], Json("Quality hold"));
    QCOMPARE(body["version"], Json(1));
    // The credit limit goes out as a JSON number, unlike the quantities and rates of a document,
    // which are sent as text.
    QVERIFY(body["credit_limit"].is_number());
    QVERIFY(form.save());
    QCOMPARE(requests("POST", "suppliers").size(), size_t(1));
  }

  void supplier_edit_sends_its_version() {
    SupplierForm form(lov_.get(), service_.get(), QString::fromLatin1(kKarachiFoods));
    QVERIFY(form.loaded());
    QCOMPARE(form.record_version(), 7);
    QCOMPARE(form.windowTitle(), u"Edit Supplier"_s);
    // An existing supplier has no Save and New, so the accessor returns null here; other code must
    // check before using it.
    QVERIFY(!form.save_new_button());
    const Json body = form.payload();
    QCOMPARE(body["version"], Json(7));
    QCOMPARE(body["default_purchase_tax_code"], Json("GST17"));
    QCOMPARE(body["supplier_type"], Json("DISTRIBUTOR"));
    grab(form, "supplier_form", QSize(900, 720));
    // Someone else saves first: this form's version is stale and the server says so.
    QCOMPARE(server_
                 ->send("PATCH", std::string("suppliers/") + kKarachiFoods,
                        Json{{"name", "Karachi Foods"}, {"version", 7}}, token_)
                 .status,
             200);
    // The change above went through with version 7 and moved the record on to 8. This form still
    // holds 7, so its save must be refused and not overwrite the other person's work.
    ModalAnswers answers;
    answers.then_accept_box();
    QVERIFY(!form.save());
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen[0].startsWith(u"Save failed: "_s) &&
                 answers.seen[0].contains(u"changed by someone else"_s),
             qPrintable(answers.seen[0]));
    QCOMPARE(form.result(), int(QDialog::Rejected));
    // Opening the supplier afresh picks up version 8, and with that the same save is accepted.
    // Reloading is the way out of the conflict; the stale form cannot save.
    SupplierForm again(lov_.get(), service_.get(), QString::fromLatin1(kKarachiFoods));
    QCOMPARE(again.record_version(), 8);
    QVERIFY(again.save());
  }

  void supplier_kept_type_and_failed_fetch() {
    // Puts a type on the stored record that the form did not choose. It must come back unchanged
    // in the body, so that merely opening and saving a supplier does not alter its type.
    server_->store().write([](Json &doc) {
      for (Json &s : doc["suppliers"])
        if (s["reference"] == kIndus) s["supplier_type"] = "IMPORTER";
    });
    SupplierForm form(lov_.get(), service_.get(), QString::fromLatin1(kIndus));
    QCOMPARE(form.payload()["supplier_type"], Json("IMPORTER"));
    ModalAnswers answers;
    // Queued before the form is built, because the constructor itself fetches the supplier and
    // shows the failure box. The object still exists afterwards, and loaded() is what tells the
    // caller not to open it.
    answers.then_accept_box();
    SupplierForm missing(lov_.get(), service_.get(), u"r-none"_s);
    QVERIFY(!missing.loaded());
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen[0].startsWith(u"Unable to edit supplier: "_s));
  }

  // Every field set here differs from its starting value, so whatever survives the reset after the
  // first save shows up. The same form then makes a second supplier, which must carry nothing over
  // from the first.
  void save_and_new_makes_two() {
    const long long before = count("suppliers");
    SupplierForm form(lov_.get(), service_.get(), std::nullopt);
    auto *name = qobject_cast<QLineEdit *>(form.fields()[u"Supplier Name"_s]);
    name->setText(u"Gulf Spices"_s);
    qobject_cast<QComboBox *>(form.fields()[u"Supplier Type"_s])->setCurrentText(u"TRANSPORTER"_s);
    qobject_cast<PopupLov *>(form.fields()[u"Currency"_s])->set_selection(item("rusd", "USD"));
    qobject_cast<QCheckBox *>(form.fields()[u"Preferred Supplier"_s])->setChecked(true);
    qobject_cast<QPlainTextEdit *>(form.fields()[u"Remarks"_s])->setPlainText(u"Weekly"_s);
    qobject_cast<QDoubleSpinBox *>(form.fields()[u"Credit Limit"_s])->setValue(5000);
    qobject_cast<QSpinBox *>(form.fields()[u"Credit Days"_s])->setValue(30);
    ModalAnswers answers;
    answers.then_accept_box();
    form.save_new_button()->click();
    QCOMPARE(answers.seen, QStringList({u"Supplier saved: The supplier was created successfully."_s}));
    // The result is still 0 because the form stays open for the next supplier; only the ordinary
    // Save below closes it as accepted.
    QCOMPARE(form.result(), 0);
    QCOMPARE(name->text(), QString());
    QVERIFY(qobject_cast<QCheckBox *>(form.fields()[u"Active"_s])->isChecked());
    QCOMPARE(qobject_cast<QComboBox *>(form.fields()[u"Supplier Type"_s])->currentText(), u"LOCAL"_s);
    QCOMPARE(qobject_cast<QComboBox *>(form.fields()[u"Opening Balance Type"_s])->currentText(), u"ZERO"_s);
    // The picked currency is cleared and not replaced by PKR. The default is applied only when the
    // body is built, as the second request shows.
    QVERIFY(!qobject_cast<PopupLov *>(form.fields()[u"Currency"_s])->selected_key());
    // Every other field starts empty again: no tick, no text, zero amounts and days.
    QVERIFY(!qobject_cast<QCheckBox *>(form.fields()[u"Preferred Supplier"_s])->isChecked());
    QCOMPARE(qobject_cast<QPlainTextEdit *>(form.fields()[u"Remarks"_s])->toPlainText(), QString());
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(form.fields()[u"Credit Limit"_s])->value(), 0.0);
    QCOMPARE(qobject_cast<QSpinBox *>(form.fields()[u"Credit Days"_s])->value(), 0);
    // Contacts belong to a saved supplier. After the reset the form describes a new one without a
    // reference, so the related tabs must be closed again, even though a supplier was stored a
    // moment ago.
    QVERIFY(!form.nested_tabs()[u"contacts"_s]->isEnabled());
    QCOMPARE(form.nested_tabs()[u"contacts"_s]->notice()->text(),
             u"Save the supplier before adding related records."_s);
    name->setText(u"Gulf Spices Two"_s);
    form.save_button()->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(count("suppliers"), before + 2);
    const auto posts = requests("POST", "suppliers");
    QCOMPARE(posts.size(), size_t(2));
    // USD in the first body and PKR in the second show that the choice was sent once and then
    // forgotten. Version 1 in the second shows that it is a new record and not an edit of the
    // first.
    QCOMPARE(posts[0].json()["currency_code"], Json("USD"));
    QCOMPARE(posts[1].json()["currency_code"], Json("PKR"));
    QCOMPARE(posts[1].json()["version"], Json(1));
  }

  // ---- related records ----

  void panel_shows_first_twenty_and_toggles_status() {
    SupplierNestedPanel contacts(u"Contacts"_s, u"contacts"_s, QString::fromLatin1(kKarachiFoods),
                                 service_.get());
    // The supplier has 25 contacts, and the panel shows the first page of 20. Just one list
    // request may be sent for that, narrowed to this supplier by supplier_ref.
    QTRY_COMPARE(contacts.table()->rowCount(), 20);
    const auto listed = requests("GET", "suppliers/contacts/list");
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(listed[0].params.find("supplier_ref")->second, std::string(kKarachiFoods));

    SupplierNestedPanel addresses(u"Addresses"_s, u"addresses"_s, QString::fromLatin1(kIndus),
                                  service_.get());
    QTRY_COMPARE(addresses.table()->rowCount(), 2);
    const int inactive = row_of(addresses.table(), 3, u"INACTIVE"_s);
    QVERIFY(inactive >= 0);
    addresses.table()->selectRow(inactive);
    // The one button serves both directions, and its text follows the status of the selected row.
    // A row must be selected before the text is read.
    QCOMPARE(addresses.status_button()->text(), u"Activate"_s);
    ModalAnswers answers;
    answers.then([](QWidget *w) { press(w, QMessageBox::Yes); });
    addresses.status_button()->click();
    QCOMPARE(answers.seen, QStringList({u"Activate: Activate this record?"_s}));
    const auto actions = requests("POST", "suppliers/addresses/[^/]+/activate");
    QCOMPARE(actions.size(), size_t(1));
    // The status action carries an empty JSON object as its body; the record and the action are
    // both named by the route.
    QCOMPARE(actions[0].body, std::string("{}"));
    // No inactive row is left, so the panel brought its table up to date by itself after the
    // action.
    QCOMPARE(row_of(addresses.table(), 3, u"INACTIVE"_s), -1);
    // Every row is active by now, so whichever one comes first must turn the button back to
    // Deactivate.
    addresses.table()->selectRow(0);
    QCOMPARE(addresses.status_button()->text(), u"Deactivate"_s);
  }

  void nested_form_keeps_loaded_status() {
    // Takes an inactive contact from the store as a copy, so it remains usable after the read
    // ends. The supplier it belongs to comes from the same record, which keeps the pair
    // consistent.
    const Json contact = server_->store().read([](const Json &doc) {
      for (const Json &c : doc["suppliers/contacts"])
        if (c["status"] == "INACTIVE") return c;
      return Json();
    });
    const QString supplier = QString::fromStdString(contact["supplier_reference"].get<std::string>());
    SupplierNestedForm form(u"contacts"_s, supplier, service_.get(),
                            QString::fromStdString(contact["reference"]));
    QVERIFY(form.loaded());
    QCOMPARE(form.windowTitle(), u"Edit Supplier Contact"_s);
    // A new record starts as ACTIVE, so a form that ignored the loaded status would quietly
    // reactivate this contact on its next save.
    QCOMPARE(form.payload()["status"], Json("INACTIVE"));
    // An empty phone is sent as empty text here, whereas the supplier form sends its blank texts
    // as null.
    QCOMPARE(form.payload()["phone"], Json(""));
    QVERIFY(form.save());
    const Json bank = server_->store().read([](const Json &doc) { return doc["suppliers/banks"][0]; });
    SupplierNestedForm banks(u"banks"_s, QString::fromStdString(bank["supplier_reference"]), service_.get(),
                             QString::fromStdString(bank["reference"]));
    QCOMPARE(banks.payload()["verification_status"], Json("UNVERIFIED"));
    // Without a reference the form is for a new address: it takes its defaults, and the supplier
    // given to the constructor goes into the body as its owner.
    SupplierNestedForm fresh(u"addresses"_s, supplier, service_.get(), std::nullopt);
    QCOMPARE(fresh.payload()["status"], Json("ACTIVE"));
    QCOMPARE(fresh.payload()["address_type"], Json("REGISTERED"));
    QCOMPARE(fresh.payload()["supplier_ref"], Json(supplier.toStdString()));

    ModalAnswers answers;
    answers.then_accept_box();
    SupplierNestedForm missing(u"contacts"_s, supplier, service_.get(), u"r-none"_s);
    QVERIFY(!missing.loaded());
    QCOMPARE(answers.seen.size(), 1);
  }

  // ---- list screen ----

  void toolbar_by_title_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    const QStringList supplier = {u"Filters"_s, u"Refresh"_s, u"Add / New"_s,
                                  u"Edit"_s,    u"View"_s,    u"Deactivate"_s,
                                  u"Export"_s,  u"Import"_s,  u"Sample Template"_s};
    QStringList nested = supplier;
    // Position 5 is where Deactivate stands, so Activate goes in just before it. The nested lists
    // name both buttons, while the Suppliers list names only Deactivate.
    nested.insert(5, u"Activate"_s);
    QTest::newRow("suppliers") << u"Suppliers"_s << supplier;
    QTest::newRow("nested") << u"Supplier Bank Accounts"_s << nested;
    QTest::newRow("order") << u"Purchase Orders"_s
                           << QStringList{u"Filters"_s, u"Refresh"_s, u"Add / New"_s, u"View"_s,  u"Submit"_s,
                                          u"Approve"_s, u"Cancel"_s,  u"Print"_s,     u"Export"_s};
    // Receipts have two steps that orders lack: Inspect comes before Approve, and Post after it.
    // Neither list offers Edit or Import.
    QTest::newRow("receipt") << u"Goods Receipt Notes"_s
                             << QStringList{u"Filters"_s, u"Refresh"_s, u"Add / New"_s, u"View"_s,
                                            u"Submit"_s,  u"Inspect"_s, u"Approve"_s,   u"Post"_s,
                                            u"Cancel"_s,  u"Print"_s,   u"Export"_s};
    QTest::newRow("notes: no Add") << u"Supplier Credit / Debit Notes"_s
                                   << QStringList{u"Filters"_s, u"Refresh"_s, u"View"_s,  u"Submit"_s,
                                                  u"Approve"_s, u"Cancel"_s,  u"Print"_s, u"Export"_s};
    QTest::newRow("inquiry") << u"Supplier Ageing"_s
                             << QStringList{u"Filters"_s, u"Refresh"_s, u"View"_s, u"Export"_s};
  }
  void toolbar_by_title() {
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    // A static function, so the rules can be checked for any title without a page or a server. The
    // order of the buttons counts as well.
    QCOMPARE(PurchasingEntityPage::toolbar_for(title), buttons);
  }

  // The search field keeps its own row, and the dark primary button a light glyph (a dark one vanished).
  void toolbar_rows_and_glyphs() {
    auto page = screen(u"Goods Receipt Notes"_s);
    // A fixed width makes the next check mean something: with this many buttons in the same row,
    // the search field could not keep more than 400 pixels.
    page->resize(1055, 700);
    page->show();
    QApplication::processEvents();
    QVERIFY(page->search()->width() > 400);
    const auto [inked, dark] = glyph_ink(page->toolbar_buttons()[ListActionId::Add]);
    // Guards the next check, since an icon that drew nothing at all would also have no dark
    // pixels.
    QVERIFY(inked > 0);
    QCOMPARE(dark, 0);
    // The counterpart on an ordinary button: its glyph must have dark pixels, which also shows
    // that the count can find them.
    QVERIFY(glyph_ink(page->toolbar_buttons()[ListActionId::View]).second > 0);
  }

  void screens_show_data_and_badges() {
    for (const auto &spec : purchasing::SCREEN_SPECS) {
      // The dashboard has tiles and no table, so it is not built as a list screen; its own test is
      // at the end.
      if (spec.title == purchasing::DASHBOARD_TITLE) continue;
      auto page = screen(spec.title);
      QVERIFY2(page->table()->rowCount() > 0, qPrintable(spec.title + u": "_s + page->message()->text()));
    }
    auto orders = screen(u"Purchase Orders"_s);
    // Status is the last column of this screen, so its index comes from the number of columns and
    // follows if one is added before it.
    const int status = static_cast<int>(spec_of(u"Purchase Orders"_s).columns.size()) - 1;
    const int draft = row_of(orders->table(), status, u"DRAFT"_s);
    QVERIFY(draft >= 0);
    // A draft keeps its plain text and has no brush of its own, so the table's usual colour
    // applies. Only a status with a badge, such as the cancelled one below, gets a dot, a changed
    // spelling and a colour.
    QCOMPARE(orders->table()->item(draft, status)->foreground().style(), Qt::NoBrush);
    const int cancelled = row_of(orders->table(), status, u"● Cancelled"_s);
    QVERIFY(cancelled >= 0);
    QCOMPARE(orders->table()->item(cancelled, status)->foreground().color(), QColor(u"#718392"_s));
    QCOMPARE(orders->page_label()->text(), u"Page 1 of 1"_s);
    grab(*orders, "purchase_orders");
  }

  void selection_follows_sorting() {
    auto suppliers = screen(u"Suppliers"_s);
    grab(*suppliers, "suppliers");
    // With nothing selected there is no status to act on, so Deactivate is hidden.
    QVERIFY(suppliers->toolbar_buttons()[ListActionId::Deactivate]->isHidden());
    // After the sort the row numbers no longer match the order in which the records arrived.
    // Picking a record by row number from the loaded list would take the wrong supplier, which the
    // code checked below would reveal.
    suppliers->table()->sortItems(1, Qt::DescendingOrder);
    const int lahore = row_of(suppliers->table(), 1, u"Lahore Textile Mills"_s);
    suppliers->table()->selectRow(lahore);
    QCOMPARE(suppliers->selected_item()->value("code", ""), std::string("SUP-0003"));
    QVERIFY(!suppliers->toolbar_buttons()[ListActionId::Activate]->isHidden());
    QVERIFY(suppliers->toolbar_buttons()[ListActionId::Deactivate]->isHidden());
    ModalAnswers answers;
    // Two boxes follow one press: the question, answered with Yes, and then the message that
    // reports the result.
    answers.then([](QWidget *w) { press(w, QMessageBox::Yes); }).then_accept_box();
    suppliers->toolbar_buttons()[ListActionId::Activate]->click();
    QCOMPARE(answers.seen, QStringList({u"Activate: Activate the selected record?"_s,
                                        u"Status updated: The record was activated successfully."_s}));
    const auto actions = requests("POST", "suppliers/rc2c0388bae1e8757f2e5dbf5/activate");
    QCOMPARE(actions.size(), size_t(1));
    QCOMPARE(actions[0].body, std::string("{}"));

    // A nested record is addressed without "/list", and Edit opens the row shown after the sort.
    auto contacts = screen(u"Supplier Contacts"_s);
    contacts->table()->sortItems(0, Qt::DescendingOrder);
    contacts->table()->selectRow(0);
    // Kept as a copy from before the press, to compare with the record that Edit really asks for.
    const Json chosen = *contacts->selected_item();
    QCOMPARE(contacts->record_path(), u"suppliers/contacts"_s);
    server_->clear_requests();
    ModalAnswers edit;
    edit.then([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    contacts->toolbar_buttons()[ListActionId::Edit]->click();
    // The lookahead leaves out the list route, so only the fetch of a single record is counted.
    // Closing the dialog unsaved keeps the test to that one read.
    const auto fetched = requests("GET", "suppliers/contacts/(?!list).*");
    QCOMPARE(fetched.size(), size_t(1));
    QCOMPARE(fetched[0].route, "suppliers/contacts/" + chosen["reference"].get<std::string>());
  }

  void workflow_reasons() {
    auto orders = screen(u"Purchase Orders"_s);
    const int status = static_cast<int>(spec_of(u"Purchase Orders"_s).columns.size()) - 1;
    orders->table()->selectRow(row_of(orders->table(), status, u"DRAFT"_s));
    // Read before the press, because the list may be loaded again after the action and the
    // selection may then be gone or point elsewhere.
    const std::string reference = orders->selected_reference()->toStdString();
    ModalAnswers answers;
    answers.then([](QWidget *w) { type_reason_and_ok(w, QString()); }).then_accept_box();
    orders->toolbar_buttons()[ListActionId::Submit]->click();
    auto posts = requests("POST", "purchasing/purchase-orders/" + reference + "/submit");
    QCOMPARE(posts.size(), size_t(1));
    // Submit accepts an empty reason and sends it as null, not as empty text. Cancel below is the
    // step that insists on one.
    QCOMPARE(posts[0].json(), Json({{"reason", nullptr}}));

    // Cancel does not go without a reason.
    orders->table()->selectRow(row_of(orders->table(), 1, orders->table()->item(0, 1)->text()));
    const std::string second = orders->selected_reference()->toStdString();
    ModalAnswers cancel;
    // The handler presses OK twice in the same dialog. The first press raises the reason box while
    // the handler is still running, so the next queued answer closes that box before the handler
    // goes on; the last answer is for the message after the cancel.
    cancel
        .then([](QWidget *w) {
          type_reason_and_ok(w, QString());
          // Refused: the dialog stays; a reason lets it go.
          if (w->isVisible()) type_reason_and_ok(w, u"Supplier closed"_s);
        })
        .then_accept_box()
        .then_accept_box();
    orders->toolbar_buttons()[ListActionId::Cancel]->click();
    QCOMPARE(cancel.seen.first(), u"Reason required: Enter a reason to continue."_s);
    posts = requests("POST", "purchasing/purchase-orders/" + second + "/cancel");
    // One request in all: the refused first press sent nothing, and the reason arrives exactly as
    // typed.
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(posts[0].json(), Json({{"reason", "Supplier closed"}}));
  }

  void view_print_export() {
    QTemporaryDir dir;
    auto notes = screen(u"Supplier Credit / Debit Notes"_s);
    QString proposed;
    // Takes the place of the file dialog, so the export runs unattended. It notes the proposed
    // name and returns a path in the temporary folder, which is removed at the end of the test.
    notes->choose_save_path = [&](QWidget *, const QString &, const QString &name, const QString &) {
      proposed = name;
      return dir.filePath(name);
    };
    notes->export_rows();
    // The title is put in lower case and each character that does not suit a file name becomes an
    // underscore. The blank, the slash and the blank in "Credit / Debit" therefore give three in a
    // row.
    QCOMPARE(proposed, u"supplier_credit___debit_notes.csv"_s);
    QVERIFY(notes->message()->text().startsWith(u"Exported all 6 matching record(s) to "_s));
    QCOMPARE(PurchasingEntityPage::export_file_name(u"Purchase Orders"_s), u"purchase_orders.csv"_s);

    notes->search()->setText(u"no such note"_s);
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    // The screen has not been loaded again since the search text changed, so the export must take
    // the text from the field itself and not rely on the rows in the table.
    notes->export_rows();
    // Takes the current cell away, so that View has no record to open and must say so instead of
    // using an earlier choice.
    notes->table()->setCurrentCell(-1, -1);
    notes->view_selected();
    QCOMPARE(answers.seen,
             QStringList({u"Nothing to export: No records match the current search and filters."_s,
                          u"View: Select a record first."_s}));

    // View falls back to the list record when the detail cannot be read.
    notes->search()->clear();
    notes->load();
    notes->table()->selectRow(0);
    // The pattern matches the route of a single note only; the list has already been loaded and is
    // not affected.
    server_->faults().fail("GET", "payables/notes/[^/]+", 500);
    ModalAnswers view;
    view.then_accept_box();
    notes->view_selected();
    QCOMPARE(view.seen.size(), 1);
    // The text is built from the row's own record, under readable labels. The internal reference
    // is left out of it.
    QVERIFY(view.seen[0].contains(u"Note Type: "_s));
    QVERIFY(!view.seen[0].contains(u"Supplier Reference"_s));
  }

  // The save dialog opens once the first page is in, before the second is asked for; each page's rows
  // land in the file. A cancelled dialog reads no further; a page that fails mid-way leaves no file.
  void export_writes_page_by_page() {
    QTemporaryDir dir;
    auto notes = screen(u"Supplier Credit / Debit Notes"_s);
    auto note = [](const char *number) {
      return Json{{"document_number", number},
                  {"supplier", "Harbor Foods"},
                  {"note_type", "CREDIT"},
                  {"amount", 12.5},
                  {"status", "POSTED"}};
    };
    // Builds one page of an answer with a single row and two pages in total. The totals, not the
    // number of rows, are what make the export ask for page 2.
    auto page = [&](int n, const char *number) {
      return Json{{"items", Json::array({note(number)})},
                  {"page", n},
                  {"page_size", 100},
                  {"total_pages", 2},
                  {"total_records", 2}};
    };
    // Lists the page numbers requested so far, in order. Calling it at different moments shows how
    // far the reading had come.
    auto pages_asked = [this] {
      QStringList asked;
      for (const auto &r : requests("GET", "payables/notes"))
        asked << QString::fromStdString(r.params.find("page")->second);
      return asked;
    };
    const QString path = dir.filePath(u"notes.csv"_s);

    server_->clear_requests();
    // The last argument limits this answer to one request. The answer for page 2 is set up only
    // inside the dialog's callback, so each request meets the page meant for it.
    server_->faults().fail("GET", "payables/notes", 200, page(1, "SCN-PAGE-ONE"), 1);
    QStringList asked_at_dialog;
    notes->choose_save_path = [&](QWidget *, const QString &, const QString &, const QString &) {
      // Runs while the dialog would be open, so it records what had been asked by then. It must be
      // just page 1: enough to know there is something to export, and no more.
      asked_at_dialog = pages_asked();
      server_->faults().fail("GET", "payables/notes", 200, page(2, "SCN-PAGE-TWO"), 1);
      return path;
    };
    notes->export_rows();
    QCOMPARE(asked_at_dialog, QStringList({u"1"_s}));
    QCOMPARE(pages_asked(), QStringList({u"1"_s, u"2"_s}));
    QCOMPARE(notes->message()->text(), u"Exported all 2 matching record(s) to "_s + path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    // A heading and one row from each page. The lines end in CR LF, and the empty part after the
    // last one is skipped.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[1].startsWith(u"SCN-PAGE-ONE,"_s));
    QVERIFY(lines[2].startsWith(u"SCN-PAGE-TWO,"_s));
    // Closed and deleted so that the later checks for a missing file cannot be misled by this one.
    file.close();
    QVERIFY(QFile::remove(path));

    // Cancelled: nothing beyond the first page is read and nothing is written.
    server_->clear_requests();
    server_->faults().fail("GET", "payables/notes", 200, page(1, "SCN-PAGE-ONE"), 1);
    // An empty path is how the dialog reports that it was cancelled.
    notes->choose_save_path = [](QWidget *, const QString &, const QString &, const QString &) {
      return QString();
    };
    // Cleared first, because the text of the earlier export would still be there and the check for
    // no message could not pass.
    notes->message()->clear();
    notes->export_rows();
    QCOMPARE(pages_asked(), QStringList({u"1"_s}));
    QVERIFY(notes->message()->text().isEmpty());
    QVERIFY(!QFile::exists(path));

    // The second page fails after the first was written: a warning, and no half file.
    server_->faults().fail("GET", "payables/notes", 200, page(1, "SCN-PAGE-ONE"), 1);
    // The fault is set only after page 1 has been delivered, so the failure comes when rows have
    // already been handled. That is the case in which half a file could be left behind.
    notes->choose_save_path = [&](QWidget *, const QString &, const QString &, const QString &) {
      server_->faults().fail("GET", "payables/notes", 503, Json{{"detail", "Ledger offline"}}, 1);
      return path;
    };
    ModalAnswers failed;
    failed.then_accept_box();
    notes->export_rows();
    QCOMPARE(failed.seen.size(), 1);
    QVERIFY(failed.seen[0].startsWith(u"Export failed: Unable to retrieve all matching records."_s));
    QVERIFY(!QFile::exists(path));
    // Hidden files are listed too, so a temporary file left under another name would also be
    // noticed.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }

  void load_failures_keep_the_page() {
    auto orders = screen(u"Purchase Orders"_s);
    const int rows = orders->table()->rowCount();
    // A well-formed answer with status 200, but an array where an object is expected. It must be
    // treated as a failed load, and the rows already shown stay in place.
    server_->faults().fail_raw("GET", "purchasing/purchase-orders", 200, "[1, 2]", "application/json");
    orders->load();
    QVERIFY(orders->message()->text().startsWith(u"Unable to load records: "_s));
    QCOMPARE(orders->table()->rowCount(), rows);
    orders->toolbar_buttons()[ListActionId::Filters]->click();
    QCOMPARE(orders->message()->text(),
             u"Status, company, branch, supplier and date filters are processed server-side."_s);
    // Paging: Previous stays on 1; a search on page 3 asks for page 3.
    orders->previous_page();
    // There is no page 0: on the first page Previous changes nothing.
    QCOMPARE(orders->page(), 1);
    server_->faults().fail("GET", "purchasing/purchase-orders", 200,
                           Json{{"items", Json::array()}, {"page", 1}, {"total_pages", 3}},
                           2);  // the load and the first Next
    orders->load();
    orders->next_page();
    // The load reports page 1 of 3, the first Next goes to 2 and this one to 3. The made-up
    // answers are used up by then, so this request and the search below get the server's own.
    orders->next_page();
    server_->clear_requests();
    orders->search()->setText(u"tea"_s);
    QTest::keyClick(orders->search(), Qt::Key_Return);
    const auto listed = requests("GET", "purchasing/purchase-orders");
    // A new search keeps the current page and does not go back to 1. The few matching orders do
    // not reach a third page, which explains the message that follows.
    QCOMPARE(listed.back().params.find("page")->second, std::string("3"));
    QCOMPARE(orders->message()->text(), u"No matching records."_s);
  }

  // ---- workspace ----

  void screens_by_permission_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("first");
    QTest::newRow("no codes: every screen, dashboard first")
        << QStringList() << 17 << u"Purchasing Dashboard"_s;
    // A code that belongs to another part of the program adds no screen and does no harm beside
    // one that does.
    QTest::newRow("only orders") << QStringList{u"PO.VIEW"_s, u"SALES.VIEW"_s} << 1 << u"Purchase Orders"_s;
    QTest::newRow("none of the codes") << QStringList{u"SALES.VIEW"_s} << 0 << QString();
  }
  void screens_by_permission() {
    QFETCH(QStringList, codes);
    QFETCH(int, buttons);
    QFETCH(QString, first);
    // Set before the page is built, since the constructor decides from the permissions which
    // buttons and screens exist.
    client_->set_permissions(codes);
    PurchasingPage page(client_.get());
    QCOMPARE(page.strip_buttons().size(), buttons);
    QCOMPARE(page.stack()->count(), buttons);
    // With no screen allowed the stack is empty and has no current widget, so the checks below
    // would have nothing to read.
    if (first.isEmpty()) return;
    QCOMPARE(page.stack()->currentWidget(), page.pages().value(first));
    // Screens start as placeholders whose names begin with lazy_. The first one must already have
    // been replaced by the real screen without a click.
    QVERIFY(!page.stack()->currentWidget()->objectName().startsWith(u"lazy_"_s));
    if (first == u"Purchase Orders"_s) {
      auto *orders = qobject_cast<PurchasingEntityPage *>(page.stack()->currentWidget());
      QVERIFY(orders);
      QTRY_VERIFY(orders->table()->rowCount() > 0);
    }
  }

  void screen_built_once_and_ledgers_share_a_request() {
    PurchasingPage page(client_.get());
    // Until it is opened, the screen is only a placeholder in the map; open_title() puts the real
    // one in its place and returns it.
    QVERIFY(page.pages()[u"Suppliers"_s]->objectName().startsWith(u"lazy_purchasing_"_s));
    QWidget *suppliers = page.open_title(u"Suppliers"_s);
    // Lets any loading that was put off until the event loop run take place now, so that its
    // request falls before the log is cleared and is not blamed on the second opening.
    QCoreApplication::processEvents();
    server_->clear_requests();
    // The second opening must return the same widget and, as checked below, send no request. A
    // rebuilt screen would lose its search and selection.
    QCOMPARE(page.open_title(u"Suppliers"_s), suppliers);
    QCoreApplication::processEvents();
    QVERIFY(requests("GET", "suppliers").empty());
    for (const QString &title : {u"Supplier Ledger"_s, u"Supplier Statement"_s, u"Outstanding Invoices"_s}) {
      page.open_title(title);
      QCoreApplication::processEvents();
    }
    const auto listed = requests("GET", "payables/outstanding");
    // Three screens over one route: each sends its own request when opened, and all three queries
    // must be equal, so the titles differ only in how the rows are shown.
    QCOMPARE(listed.size(), size_t(3));
    for (const auto &r : listed) QCOMPARE(r.query, listed[0].query);
  }

  void dashboard_tiles() {
    PurchasingDashboard dashboard(service_.get());
    QCOMPARE(dashboard.cards().size(), 11);
    // Before the first load the tiles show a dash, which sets "not asked yet" apart from a real 0
    // and from a failed load.
    QCOMPARE(dashboard.cards()[u"open_pos"_s]->text(), u"—"_s);
    dashboard.load();
    QCOMPARE(dashboard.cards()[u"draft_prs"_s]->text(), u"1"_s);
    QVERIFY(dashboard.cards()[u"total_payables"_s]->text() != u"0"_s);
    grab(dashboard, "purchasing_dashboard");
    // Tiles show the server's text as sent: no number formatting.
    server_->faults().fail("GET", "purchasing/dashboard", 200,
                           Json{{"draft_prs", 4}, {"total_payables", "25000.50"}});
    dashboard.load();
    QCOMPARE(dashboard.cards()[u"draft_prs"_s]->text(), u"4"_s);
    QCOMPARE(dashboard.cards()[u"total_payables"_s]->text(), u"25000.50"_s);
    // The answer left this member out, and a missing count is shown as 0. That is unlike a failed
    // request, after which no number may be shown.
    QCOMPARE(dashboard.cards()[u"overdue_pos"_s]->text(), u"0"_s);
    server_->faults().fail("GET", "purchasing/dashboard", 503);
    dashboard.load();
    // The 4 from the load before must not stay, or an old figure would pass for a current one.
    QCOMPARE(dashboard.cards()[u"draft_prs"_s]->text(), u"Unavailable"_s);
    // Status 200 with an array instead of an object counts as a failure too, so the tiles must not
    // read it as a set of missing members and show zeros.
    server_->faults().fail_raw("GET", "purchasing/dashboard", 200, "[]", "application/json");
    dashboard.load();
    QCOMPARE(dashboard.cards()[u"open_pos"_s]->text(), u"Unavailable"_s);
  }
};

POS_TEST_WIDGETS_MAIN(TestPurchasingWorkspace)
}  // namespace test_purchasing_workspace
#include "test_purchasing_workspace.moc"
