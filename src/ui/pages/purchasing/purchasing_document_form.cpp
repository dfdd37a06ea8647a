/*
 * Builds a purchasing document in a dialog and sends it to the service as a draft, optionally
 * submitting it afterwards. The screen title picks the heading, the document kind and whether a
 * supplier is asked for. Lines are collected in a second dialog and stored in the grid, whose item
 * data, together with the header widgets, is the only source payload() reads. Saving checks for
 * lines, builds the body, looks for a draft left by an uncertain earlier attempt and only then
 * creates one. Submission follows a successful save and uses the reference that save recorded.
 */
#include "ui/pages/purchasing/purchasing_document_form.h"

#include "core/validation_error.h"
#include "services/purchasing_service.h"
#include "services/saved_record_search.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/pages/purchasing/purchasing_page.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/table_helpers.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Column 0 carries the line's reference list under the first role; columns 4 and 5 carry quantity
// and rate as decimal text under the second. Writer and reader are append_line() and payload().
constexpr int kRefsRole = Qt::UserRole;
constexpr int kDecimalRole = Qt::UserRole + 1;

// The order is a contract: append_line() fills cells by position, and payload() reads columns 0, 4
// and 5 by number. Moving a caption means changing both.
const QStringList kColumns = {u"Reference"_s,
                              u"Product / Invoice"_s,
                              u"Variant"_s,
                              u"Unit"_s,
                              u"Quantity"_s,
                              u"Rate"_s,
                              u"Discount"_s,
                              u"Tax"_s,
                              u"Location / Due Date"_s,
                              u"Line Amount"_s};

// An optional reference that was not chosen goes out as JSON null, not as an empty string.
Json document_ref_or_null(const QString &text) { return text.isEmpty() ? Json() : Json(text.toStdString()); }

}  // namespace

// Gives the heading and the name of the supplier list for a screen title. An empty list name means
// the form has no supplier field, as for requisitions. An unknown title yields two empty strings,
// so the constructor falls back to the title itself and leaves the supplier out.
std::pair<QString, QString> PurchasingDocumentForm::config(const QString &screen_title) {
  static const QHash<QString, std::pair<QString, QString>> kinds = {
      {u"Purchase Requisitions"_s, {u"Purchase Requisition"_s, QString()}},
      {u"Purchase Orders"_s, {u"Purchase Order"_s, u"suppliers"_s}},
      {u"Goods Receipt Notes"_s, {u"Goods Receipt Note"_s, u"suppliers"_s}},
      {u"Supplier Invoices"_s, {u"Supplier Invoice"_s, u"suppliers"_s}},
      {u"Purchase Returns"_s, {u"Purchase Return"_s, u"suppliers"_s}},
      {u"Supplier Credit / Debit Notes"_s, {u"Supplier Credit / Debit Note"_s, u"suppliers"_s}},
      {u"Supplier Payments"_s, {u"Supplier Payment"_s, u"suppliers"_s}}};
  return kinds.value(screen_title);
}

PurchasingDocumentForm::PurchasingDocumentForm(const QString &title, LovService *lov,
                                               PurchasingService *service, const QString &path,
                                               QWidget *parent)
    : QDialog(parent),
      title_(title),
      kind_(screen_row(purchasing::SCREEN_SPECS, title).kind),
      lov_(lov),
      service_(service),
      path_(path) {
  const auto [document_title, supplier_list] = config(title);
  const QString heading_text = document_title.isEmpty() ? title : document_title;
  setWindowTitle(heading_text);
  resize(1050, 760);
  auto *layout = new QVBoxLayout(this);

  add_brand_heading(layout, this, heading_text, u"Draft → Submitted → Approved → Posted"_s, QSize(120, 48));

  // Only the header card and the tabs scroll; the brand heading and the footer buttons belong to
  // the outer layout and stay in view.
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto *content = new QWidget(scroll);
  auto *content_layout = new QVBoxLayout(content);
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);

  auto *card = new QFrame(content);
  card->setObjectName(u"card"_s);
  auto *grid = new QGridLayout(card);
  // Each field takes two grid columns, caption then widget, and place() advances this counter.
  // With a supplier, Company is the second field and lands in grid columns 2 and 3; without one it
  // lands in 0 and 1. The counter must return to 0 before the second row is filled.
  int column = 0;
  // A field is kept by its key; its caption is display text only.
  const auto place = [&](int row, const QString &key, const QString &label, QWidget *widget) {
    grid->addWidget(plain_label(label, card), row, column * 2);
    grid->addWidget(widget, row, column * 2 + 1);
    ++column;
    header_fields_.insert(key, widget);
  };
  const auto picker = [&](const QString &label, const QString &list, bool optional) {
    return new PopupLov(label, list, lov_, Json::object(), optional, card);
  };
  // Without this field the key "supplier" is absent from header_fields_, and _ref() then reports
  // no value for it.
  if (!supplier_list.isEmpty())
    place(0, u"supplier"_s, u"Supplier"_s, picker(u"Supplier"_s, supplier_list, false));
  place(0, u"company"_s, u"Company"_s, picker(u"Company"_s, u"companies"_s, false));
  place(0, u"branch"_s, u"Branch"_s, picker(u"Branch"_s, u"branches"_s, false));
  place(0, u"location"_s, u"Location"_s, picker(u"Location"_s, u"locations"_s, true));
  column = 0;
  place(1, u"document_date"_s, u"Document Date"_s, record_form::date_edit(card));
  place(1, u"due_date"_s, u"Required / Due Date"_s, record_form::date_edit(card));
  place(1, u"currency"_s, u"Currency"_s, picker(u"Currency"_s, u"currencies"_s, false));
  content_layout->addWidget(card);

  auto *tabs = new QTabWidget(content);
  auto *lines_tab = new QWidget(tabs);
  auto *lines_layout = new QVBoxLayout(lines_tab);
  auto *tools = new QHBoxLayout;
  tools->addWidget(::action_button(
      u"Add Line"_s, u"add"_s, [this] { add_line(); }, false, lines_tab));
  tools->addWidget(::action_button(
      u"Select Item"_s, u"popup_lov"_s, [this] { add_line(); }, false, lines_tab));
  tools->addWidget(::action_button(
      u"Remove Line"_s, u"remove"_s, [this] { remove_line(); }, false, lines_tab));
  tools->addStretch();
  lines_layout->addLayout(tools);
  lines_ = new QTableWidget(0, static_cast<int>(kColumns.size()), lines_tab);
  lines_->setHorizontalHeaderLabels(kColumns);
  configure_data_table(lines_);
  lines_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The user can resize the columns, while Line Amount takes up whatever width is left.
  lines_->horizontalHeader()->setStretchLastSection(true);
  lines_->setAlternatingRowColors(true);
  // The grid shows what the dialog collected; the values travel from the items' data, not from edits.
  lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lines_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lines_layout->addWidget(lines_);
  tabs->addTab(lines_tab, u"Lines"_s);
  const QList<std::pair<QString, QString>> notes = {
      {u"Charges & Totals"_s,
       u"Gross, discount, tax, freight, other charges, rounding and net total are recalculated by the server."_s},
      {u"Approval Timeline"_s,
       u"Submission, approval, rejection, revision and posting decisions appear here."_s},
      {u"Attachments"_s, u"Attach quotations, delivery notes, invoices and supporting documents."_s},
      {u"Activity & Audit"_s,
       u"Every controlled action is recorded with user, time and request reference."_s}};
  for (const auto &[tab, note] : notes) {
    auto *page = new QWidget(tabs);
    auto *page_layout = new QVBoxLayout(page);
    auto *label = plain_label(note, page);
    label->setWordWrap(true);
    page_layout->addWidget(label);
    page_layout->addStretch();
    // A tab caption treats a single ampersand as a shortcut marker, so "Charges & Totals" is
    // passed as "Charges && Totals" to show one. The copy is needed because replace() changes the
    // string in place and the caption is const.
    tabs->addTab(page, QString(tab).replace(u"&"_s, u"&&"_s));
  }
  content_layout->addWidget(tabs, 1);

  auto *footer = new QHBoxLayout;
  footer->addWidget(plain_label(u"Totals shown here are provisional until validated by the server."_s, this));
  footer->addStretch();
  // Both buttons are kept as members because save() hands them to post_with() for the duration of
  // the request, whichever of the two started it.
  save_button_ = ::action_button(
      u"Save Draft"_s, u"save"_s, [this] { save(); }, true, this);
  submit_button_ = ::action_button(
      u"Submit"_s, u"activate"_s, [this] { save_and_submit(); }, false, this);
  footer->addWidget(save_button_);
  footer->addWidget(submit_button_);
  footer->addWidget(::action_button(
      u"Print Preview"_s, u"print"_s, [this] { print_preview(); }, false, this));
  footer->addWidget(::action_button(
      u"Close"_s, u"clear"_s, [this] { reject(); }, false, this));
  layout->addLayout(footer);
}

// Collects one line in a modal dialog and passes it to append_line(), which makes the final
// checks. The pickers are children of a dialog on the stack, so everything needed is copied into
// the DocumentLine before this method returns.
void PurchasingDocumentForm::add_line() {
  QDialog dialog(this);
  dialog.setWindowTitle(u"Add Document Line"_s);
  auto *form = new QFormLayout(&dialog);
  const bool payment = kind_ == purchasing::SUPPLIER_PAYMENT;
  // A supplier payment settles invoices, so its source comes from the invoice list; the other
  // kinds choose a product. Either way the key ends up in source_ref.
  auto *source =
      payment ? new PopupLov(u"Invoice"_s, u"supplier_invoices"_s, lov_, Json::object(), false, &dialog)
              : new PopupLov(u"Product"_s, u"products"_s, lov_, Json::object(), false, &dialog);
  auto *variant = new PopupLov(u"Variant"_s, u"variants"_s, lov_, Json::object(), true, &dialog);
  auto *unit = new PopupLov(u"Unit"_s, u"units"_s, lov_, Json::object(), true, &dialog);
  auto *quantity = four_place_box(0.0001, 1, &dialog);
  auto *rate = four_place_box(0, 0, &dialog);
  auto *location = new PopupLov(u"Location"_s, u"locations"_s, lov_, Json::object(), true, &dialog);
  form->addRow(u"Product / Invoice"_s, source);
  form->addRow(u"Variant"_s, variant);
  form->addRow(u"Unit"_s, unit);
  form->addRow(u"Quantity"_s, quantity);
  form->addRow(u"Rate / Amount"_s, rate);
  form->addRow(u"Location"_s, location);
  form->addRow(::action_button(
      u"Add"_s, u"add"_s, [&dialog] { dialog.accept(); }, true, &dialog));
  // Closing the dialog, or accepting it without a chosen source, adds nothing and gives no
  // message.
  if (dialog.exec() != QDialog::Accepted || !source->selected_key()) return;
  // Text in a picker counts only when a key is selected, so a caption never appears in the grid
  // without a reference behind it.
  const auto shown = [](const PopupLov *lov) {
    return lov->selected_key() ? lov->display()->text() : QString();
  };
  DocumentLine line;
  line.source_ref = source->selected_key().value_or(QString());
  line.source_display = shown(source);
  line.variant_ref = variant->selected_key().value_or(QString());
  line.variant_display = shown(variant);
  line.unit_ref = unit->selected_key().value_or(QString());
  line.unit_display = shown(unit);
  line.location_ref = location->selected_key().value_or(QString());
  line.location_display = shown(location);
  line.quantity = shown_decimal(quantity);
  line.rate = shown_decimal(rate);
  append_line(line);
}

// Adds a line to the grid and returns whether it did. A missing source is refused silently, a
// missing unit with a warning; supplier payments need no unit. Since both checks come before
// insertRow(), a refused line leaves no empty row behind.
bool PurchasingDocumentForm::append_line(const DocumentLine &line) {
  if (line.source_ref.isEmpty()) return false;
  if (kind_ != purchasing::SUPPLIER_PAYMENT && line.unit_ref.isEmpty()) {
    warning(this, u"Validation"_s, u"Select a unit."_s);
    return false;
  }
  const int row = lines_->rowCount();
  lines_->insertRow(row);
  // The positions are fixed as source, variant, unit, location, and payload() picks them by index.
  // Empty entries stay in the list so that later ones do not shift.
  const QStringList refs = {line.source_ref, line.variant_ref, line.unit_ref, line.location_ref};
  // For display only: a quantity of 2.5 at a rate of 40 gives 100 in the last column. The amount
  // is not part of the payload, which sends quantity and rate.
  const Decimal amount = line.quantity * line.rate;
  const QStringList texts = {refs.join(u'|'),
                             line.source_display,
                             line.variant_display,
                             line.unit_display,
                             decimal_text(line.quantity),
                             decimal_text(line.rate),
                             u"0"_s,
                             u"0"_s,
                             line.location_display,
                             decimal_text(amount)};
  for (int column = 0; column < texts.size(); ++column) {
    auto *item = new QTableWidgetItem(texts[column]);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    // The list itself is stored beside the joined text, so reading it back never depends on
    // splitting at "|". Quantity and rate likewise keep their to_string() form next to the
    // formatted cell text.
    if (column == 0) item->setData(kRefsRole, refs);
    if (column == 4) item->setData(kDecimalRole, line.quantity.to_string());
    if (column == 5) item->setData(kDecimalRole, line.rate.to_string());
    lines_->setItem(row, column, item);
  }
  return true;
}

void PurchasingDocumentForm::remove_line() {
  // currentRow() is -1 when no cell is current, for example in an empty grid, and nothing is
  // removed then.
  const int row = lines_->currentRow();
  if (row >= 0) lines_->removeRow(row);
}

// Returns the selected key of a header picker. An unknown field, a widget that is not a picker, no
// selection and an empty key all come back as nullopt, so callers have one case to handle.
std::optional<QString> PurchasingDocumentForm::_ref(const QString &key) const {
  const auto *picker = qobject_cast<const PopupLov *>(header_fields_.value(key));
  if (!picker || !picker->selected_key() || picker->selected_key()->isEmpty()) return std::nullopt;
  return picker->selected_key();
}

// Gives the date in year-month-day form, such as 2024-03-09, or an empty string when the key does
// not name a date field.
QString PurchasingDocumentForm::_date(const QString &key) const {
  const auto *edit = qobject_cast<const QDateEdit *>(header_fields_.value(key));
  return edit ? edit->date().toString(u"yyyy-MM-dd"_s) : QString();
}

// Builds the request body for a requisition or an order and throws ValidationError for the other
// kinds, which save() shows as a warning. Both kinds share the line loop; only the field names
// differ.
Json PurchasingDocumentForm::payload() const {
  const bool requisition = kind_ == purchasing::REQUISITION;
  if (!requisition && kind_ != purchasing::ORDER)
    throw ValidationError(u"Use the dedicated server-backed workflow for this document type."_s);
  // An unselected header reference becomes JSON null here and does not stop the body from being
  // built.
  const auto ref = [this](const QString &key) {
    const auto value = _ref(key);
    return value ? Json(value->toStdString()) : Json();
  };
  Json lines = Json::array();
  for (int row = 0; row < lines_->rowCount(); ++row) {
    // The list is padded to four entries so that the fixed indexes below stay in range even if a
    // cell holds a shorter one.
    QStringList refs = lines_->item(row, 0)->data(kRefsRole).toStringList();
    while (refs.size() < 4) refs << QString();
    // The number is parsed from the item's data, not from the visible cell text, then formatted
    // for the request.
    const QString quantity =
        decimal_text(Decimal::parse(lines_->item(row, 4)->data(kDecimalRole).toString()));
    const QString rate = decimal_text(Decimal::parse(lines_->item(row, 5)->data(kDecimalRole).toString()));
    Json line = Json::object();
    // Product and unit are sent as plain strings because append_line() admits no line without them
    // for these two kinds; variant and location may be empty and become null.
    line["product_ref"] = refs[0].toStdString();
    line["variant_ref"] = document_ref_or_null(refs[1]);
    line["unit_ref"] = refs[2].toStdString();
    line[requisition ? "requested_quantity" : "ordered_quantity"] = quantity.toStdString();
    line[requisition ? "estimated_rate" : "unit_rate"] = rate.toStdString();
    line[requisition ? "required_location_ref" : "location_ref"] = document_ref_or_null(refs[3]);
    lines.push_back(line);
  }
  Json body = Json::object();
  body["company_ref"] = ref(u"company"_s);
  body["branch_ref"] = ref(u"branch"_s);
  if (requisition) {
    body["requisition_date"] = _date(u"document_date"_s).toStdString();
    body["required_by_date"] = _date(u"due_date"_s).toStdString();
    body["priority"] = "NORMAL";
    body["purpose"] = "Operational replenishment";
  } else {
    body["supplier_ref"] = ref(u"supplier"_s);
    body["order_date"] = _date(u"document_date"_s).toStdString();
    body["expected_delivery_date"] = _date(u"due_date"_s).toStdString();
    // The currency travels as its code, not as the picker's key. With no selection, or an empty
    // code, the order is sent in PKR.
    const auto *currency = qobject_cast<const PopupLov *>(header_fields_.value(u"currency"_s));
    const QString code = currency && currency->selected_code() ? *currency->selected_code() : QString();
    body["currency_code"] = code.isEmpty() ? std::string("PKR") : code.toStdString();
    body["exchange_rate"] = "1";
  }
  body["lines"] = lines;
  return body;
}

// Returns the stored record, or nullopt when there are no lines, the body cannot be built, the
// check for an earlier draft fails or the request fails. Only success closes the dialog, so after
// any other result the entered data is still on screen.
std::optional<Json> PurchasingDocumentForm::save() {
  if (lines_->rowCount() == 0) {
    warning(this, u"Validation"_s, u"Add at least one line."_s);
    return std::nullopt;
  }
  Json created;
  Json body;
  try {
    body = payload();
  } catch (const ValidationError &error) {
    warning(this, u"Save failed"_s, error.message());
    return std::nullopt;
  }
  // A draft whose earlier save may have been stored is looked for first: the same supplier, dates and lines.
  std::optional<Json> found;
  // The result is both returned to check() and kept in found, which is what lets the Found case
  // dereference it. The body has to be complete by now because the search compares against it.
  const auto look = [&] { return found = find_saved_record(*service_, path_, QString(), body); };
  // Send goes on to the create call below. Found adopts the stored draft as the result, so no
  // second one is created. Failed stops without sending and leaves the dialog open.
  switch (in_doubt_.check(this, look)) {
    case SaveInDoubt::Check::Send:
      break;
    case SaveInDoubt::Check::Found:
      created_reference_ = record_form::text_of(*found, "reference");
      accept();
      return *found;
    case SaveInDoubt::Check::Failed:
      return std::nullopt;
  }
  // The create call runs inside in_doubt_.run() so that the object consulted by check() also
  // follows this attempt. Calling the service directly would leave a later retry without that
  // knowledge.
  if (!post_with(this, {save_button_, submit_button_}, u"Save failed"_s, [&] {
        in_doubt_.run([&] { created = SaveInDoubt::created(service_->create(path_, body)); });
      }))
    return std::nullopt;
  // Recorded before accept() so that the reference is already in place for whatever reacts to the
  // dialog closing, and for save_and_submit(), which reads it next.
  created_reference_ = record_form::text_of(created, "reference");
  accept();
  return created;
}

// Saves first and submits only if that produced a record, whether new or found. By then save() has
// already accepted the dialog, so a failed submission does not undo the result: the draft remains
// stored, and the warning says so.
void PurchasingDocumentForm::save_and_submit() {
  const std::optional<Json> created = save();
  if (!created) return;
  try {
    service_->action(path_, created_reference_, u"submit"_s, Json::object());
  } catch (const std::exception &error) {
    warning(this, u"Submit failed"_s,
            u"The draft was saved, but submission failed.\n\n"_s + failure_text(error));
  }
}

void PurchasingDocumentForm::print_preview() {
  information(this, u"Print Preview"_s, u"Save the document before printing its server-validated data."_s);
}
