/*
 * Edits an opening-stock document as a draft and shows a saved one read-only. While editing, the
 * grid's cell texts are the only store of the lines: load_record() and the line dialog both write
 * them through append_row(), and payload() parses them back into the body that save() sends. The
 * details view sorts its lines once, then search fills matching_ with indexes into them and
 * render_page() draws one page of those. Anything that changes matching_ or page_ has to be
 * followed by render_page().
 */
#include "ui/pages/catalog/opening_stock_form.h"

#include "core/datetime_display.h"
#include "core/decimal.h"
#include "core/text_repair.h"
#include "core/validation_error.h"
#include "core/whole_numbers.h"
#include "services/catalog_service.h"
#include "ui/dialogs/serial_entry_dialog.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"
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
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

const QString kPath = u"inventory/opening-stock"_s;

// The grid's headings in column order, which are the line dialog's captions too.
const QStringList kLineHeadings = {u"Product"_s,
                                   u"Variant"_s,
                                   u"Unit"_s,
                                   u"Quantity"_s,
                                   u"Unit Cost"_s,
                                   u"Batch Number"_s,
                                   u"Manufacturing Date"_s,
                                   u"Expiry Date"_s,
                                   u"Serial Numbers"_s};

// One grid row; the picker and serial cells hold "key|text" pairs and are not edited in place.
void append_row(QTableWidget *grid, const QString (&texts)[OpeningStockForm::ColumnCount]) {
  using Form = OpeningStockForm;
  // The row count before the insert is the index of the new last row. The texts must come in the
  // order of the form's Column values, since payload() reads them back by those positions.
  const int row = grid->rowCount();
  grid->insertRow(row);
  for (int c = 0; c < Form::ColumnCount; ++c) {
    auto *item = new QTableWidgetItem(texts[c]);
    // Typing into these four would break the "key|text" form that payload() splits. The other
    // cells keep the item's default editable flag, which is why payload() checks the amounts again
    // instead of relying on the line dialog.
    if (c == Form::Product || c == Form::Variant || c == Form::Unit || c == Form::Serials)
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid->setItem(row, c, item);
  }
}

// "1,234" for the whole part of a plain decimal text.
QString grouped(const QString &plain_text) {
  // The sign and the fraction are set aside so that only whole digits are counted: "-1234567.5"
  // becomes "-", "1234567" and ".5", and is put together again as "-1,234,567.5".
  QString sign, whole = plain_text, fraction;
  if (whole.startsWith(u'-')) {
    sign = u"-"_s;
    whole = whole.mid(1);
  }
  const qsizetype dot = whole.indexOf(u'.');
  if (dot >= 0) {
    fraction = whole.mid(dot);
    whole = whole.left(dot);
  }
  // Working from the right keeps the positions still to come valid after each insert: for
  // "1234567" the commas go in at 4 and then at 1. Stopping above 0 keeps "123" from getting a
  // leading comma.
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
  return sign + whole + fraction;
}

}  // namespace

// ---------------------------------------------------------------- the form

OpeningStockForm::OpeningStockForm(LovService *lov, CatalogService *service, QWidget *parent,
                                   const std::optional<QString> &reference, const std::optional<Json> &detail)
    : QDialog(parent), lov_(lov), service_(service), reference_(reference) {
  // add_line() gets its line through this callable, so another source can be put in place of the
  // modal dialog. The form is passed as an argument, so the callable captures nothing.
  line_dialog = [](OpeningStockForm &form) { return form.run_line_dialog(); };
  setWindowTitle(reference_ ? u"Edit Opening Stock"_s : u"Add Opening Stock"_s);
  resize(1000, 700);
  auto *layout = new QVBoxLayout(this);
  catalog::add_styled_label(layout, u"Opening Stock"_s, u"font-size:16pt;font-weight:700;"_s, this);
  catalog::add_styled_label(layout, u"Draft → Submitted → Approved → Posted"_s, u"color:#667085;"_s, this);

  auto *header = new QGridLayout;
  int column = 0;
  // The tuples hold the addresses of the picker members, so the assignment through the pointer
  // sets company_, branch_ and location_ themselves. Each pass uses two grid columns, caption then
  // picker, for six in all.
  for (auto [picker, label, list] : {std::tuple{&company_, u"Company"_s, u"companies"_s},
                                     {&branch_, u"Branch"_s, u"branches"_s},
                                     {&location_, u"Location"_s, u"locations"_s}}) {
    *picker = new PopupLov(label, list, lov_, Json::object(), false, this);
    header->addWidget(plain_label(label, this), 0, column++);
    header->addWidget(*picker, 0, column++);
  }
  date_ = catalog::date_edit(QDate::currentDate(), this);
  remarks_ = new QLineEdit(this);
  remarks_->setPlaceholderText(u"Remarks"_s);
  remarks_->setMaxLength(500);
  header->addWidget(plain_label(u"Transaction Date"_s, this), 1, 0);
  header->addWidget(date_, 1, 1);
  // Starting at column 2 and spanning four columns, the remarks fill the row up to column 5, the
  // last one the pickers use.
  header->addWidget(remarks_, 1, 2, 1, 4);
  layout->addLayout(header);

  lines_ = new QTableWidget(0, ColumnCount, this);
  lines_->setHorizontalHeaderLabels(kLineHeadings);
  lines_->setSelectionBehavior(QAbstractItemView::SelectRows);
  configure_data_table(lines_);
  // These column modes come after configure_data_table() so that they have the last word on this
  // grid.
  lines_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  lines_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(lines_, 1);

  auto *tools = new QHBoxLayout;
  tools->addWidget(icon_button(u"Add Line"_s, u"add"_s, this, [this] { add_line(); }));
  tools->addWidget(icon_button(u"Remove Line"_s, u"remove"_s, this, [this] { remove_line(); }));
  tools->addStretch();
  save_ = icon_button(u"Save Draft"_s, u"save"_s, this, [this] { save(); });
  tools->addWidget(save_);
  tools->addWidget(icon_button(u"Cancel"_s, u"clear"_s, this, [this] { reject(); }));
  layout->addLayout(tools);

  // This has to stay last: load_record() writes into the pickers, date, remarks and grid created
  // above.
  if (detail) load_record(*detail);
}

// Fills the form from a record as read. Absent members leave the matching widget as the
// constructor set it or give empty text, and a detail that is not an object is taken as having no
// version and no lines.
void OpeningStockForm::load_record(const Json &detail) {
  // The version is kept for payload(), which returns it with an edit; 1 stands in when no whole
  // number can be read.
  version_ = json_whole<long long>(detail.is_object() ? detail.value("version", Json()) : Json()).value_or(1);
  const std::pair<PopupLov *, const char *> pickers[] = {
      {company_, "company"}, {branch_, "branch"}, {location_, "location"}};
  // Each picker takes two members: for "company", the key comes from "company_reference" and the
  // shown text from "company". Without a reference there is nothing to select, so the picker is
  // left alone.
  for (const auto &[picker, key] : pickers) {
    const QString reference = display_member(detail, (std::string(key) + "_reference").c_str());
    if (!reference.isEmpty()) catalog::select_item(picker, reference, display_member(detail, key));
  }
  const QDate date = QDate::fromString(display_member(detail, "transaction_date"), u"yyyy-MM-dd"_s);
  // A missing or malformed date parses as invalid, and the field then keeps the current date set
  // by the constructor.
  if (date.isValid()) date_->setDate(date);
  remarks_->setText(display_member(detail, "remarks"));
  const Json lines = detail.is_object() ? detail.value("lines", Json::array()) : Json::array();
  if (!lines.is_array()) return;
  for (const Json &line : lines) {
    QStringList serials;
    if (line.contains("serial_numbers") && line["serial_numbers"].is_array())
      for (const Json &s : line["serial_numbers"]) serials << display_text(s);
    // The order here must follow the Column values. A product cell reads like "p1|A1 — Bolt":
    // payload() takes only what stands before the first bar, so the text after it may hold
    // anything, but the key itself must not contain a bar.
    const QString texts[ColumnCount] = {
        display_member(line, "product_reference") + u'|' + display_member(line, "product_code") + u" — "_s +
            display_member(line, "product_name"),
        display_member(line, "variant_reference") + u'|' + display_member(line, "variant_code"),
        display_member(line, "unit_reference") + u'|' + display_member(line, "unit_code"),
        display_member(line, "quantity"),
        display_member(line, "unit_cost"),
        display_member(line, "batch_number"),
        display_member(line, "manufacturing_date"),
        display_member(line, "expiry_date"),
        serials.join(u'|')};
    append_row(lines_, texts);
  }
}

// Runs one modal dialog and copies its inputs into a Line before returning, because the widgets
// are children of the local dialog and are destroyed with it. Cancelling gives nullopt.
std::optional<OpeningStockForm::Line> OpeningStockForm::run_line_dialog() {
  QDialog dialog(this);
  dialog.setWindowTitle(u"Opening Stock Line"_s);
  dialog.setMinimumWidth(480);
  auto *form = new QFormLayout(&dialog);
  auto *product = new PopupLov(u"Product"_s, u"products"_s, lov_, Json::object(), false, &dialog);
  auto *variant = new PopupLov(u"Variant"_s, u"variants"_s, lov_, Json::object(), true, &dialog);
  auto *unit = new PopupLov(u"Unit"_s, u"units"_s, lov_, Json::object(), false, &dialog);
  auto *quantity = four_place_box(0.0001, 1, &dialog);
  auto *cost = four_place_box(0, 0, &dialog);
  auto *batch = new QLineEdit(&dialog);
  batch->setMaxLength(100);
  // Both dates are always sent: today and a year on unless the user changes them.
  QDateEdit *made = catalog::date_edit(QDate::currentDate(), &dialog);
  made->setObjectName(u"manufacturingDate"_s);
  QDateEdit *expires = catalog::date_edit(QDate::currentDate().addYears(1), &dialog);
  expires->setObjectName(u"expiryDate"_s);
  auto *serial_text = new QLineEdit(&dialog);
  serial_text->setReadOnly(true);
  serial_text->setPlaceholderText(u"Use Serial Entry"_s);
  QStringList serials;
  // Capturing by reference is sound here because the button can only be clicked while exec() below
  // is running, when all these locals are still alive.
  auto *serial_button = icon_button(u"Serial Entry"_s, u"serials"_s, &dialog, [&] {
    // The quantity is read at the moment of the click, so the entry dialog gets the figure then in
    // the box, along with the serials taken so far.
    SerialEntryDialog entry(static_cast<int>(shown_decimal(quantity).to_integral().to_string().toInt()),
                            serials, &dialog);
    if (entry.exec() == QDialog::Accepted) {
      // The list is what goes into the Line; the read-only field merely displays it, joined with
      // "; ". Leaving the entry dialog any other way keeps the earlier list.
      serials = entry.values();
      serial_text->setText(serials.join(u"; "_s));
    }
  });
  serial_button->setObjectName(u"serialEntryButton"_s);
  // The inputs are matched to kLineHeadings by index, so this array, the headings and the Column
  // values have to change together.
  QWidget *const inputs[ColumnCount] = {product, variant, unit,    quantity,   cost,
                                        batch,   made,    expires, serial_text};
  for (int c = 0; c < ColumnCount; ++c) form->addRow(kLineHeadings[c], inputs[c]);
  form->addRow(u"Serial Tools"_s, serial_button);
  // Accepting checks nothing here: add_line() asks for the product and unit, and payload() checks
  // the amounts.
  auto *add = icon_button(u"Add"_s, u"add"_s, &dialog, [&dialog] { dialog.accept(); });
  form->addRow(add);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // With nothing picked the result is a null Json, which add_line() and append_line() test for;
  // otherwise the list of name and value pairs builds an object.
  auto item = [](const PopupLov *picker) -> Json {
    if (!picker->selected_key()) return Json();
    return Json{{"key", picker->selected_key()->toStdString()},
                {"code", picker->selected_code().value_or(QString()).toStdString()},
                {"display_value", picker->display()->text().toStdString()}};
  };
  return Line{.product = item(product),
              .variant = item(variant),
              .unit = item(unit),
              .quantity = decimal_text(shown_decimal(quantity)),
              .unit_cost = decimal_text(shown_decimal(cost)),
              .batch_number = batch->text().trimmed(),
              .manufacturing_date = made->date(),
              .expiry_date = expires->date(),
              .serial_numbers = serials};
}

void OpeningStockForm::add_line() {
  const std::optional<Line> line = line_dialog(*this);
  if (!line) return;
  // Checked here rather than in the dialog, so it holds for whatever line_dialog returns. The
  // variant may stay empty.
  if (line->product.is_null() || line->unit.is_null()) {
    catalog::warn(this, u"Validation"_s, u"Product and Unit are required."_s);
    return;
  }
  append_line(*line);
}

// Turns a Line into cell texts in the same form load_record() uses, so payload() need not know
// whether a row was loaded or added. It checks nothing itself.
void OpeningStockForm::append_line(const Line &line) {
  auto pair = [](const Json &item) {
    // A bare bar keeps the cell in two parts with an empty key, which payload() sends as null for
    // a variant.
    if (item.is_null()) return u"|"_s;
    return QString::fromStdString(item.value("key", std::string())) + u'|' +
           QString::fromStdString(item.value("display_value", std::string()));
  };
  const QString texts[ColumnCount] = {
      pair(line.product),
      pair(line.variant),
      pair(line.unit),
      line.quantity,
      line.unit_cost,
      line.batch_number,
      line.manufacturing_date ? line.manufacturing_date->toString(u"yyyy-MM-dd"_s) : QString(),
      line.expiry_date ? line.expiry_date->toString(u"yyyy-MM-dd"_s) : QString(),
      line.serial_numbers.join(u'|')};
  append_row(lines_, texts);
}

void OpeningStockForm::remove_line() {
  const int row = lines_->currentRow();
  // currentRow() is -1 when no cell is current, and then nothing is removed.
  if (row >= 0) lines_->removeRow(row);
}

// Builds the request body from the widgets as they stand, and throws ValidationError at the first
// amount out of range. It does not ask for the header pickers or for any lines; save() does that
// on the result.
Json OpeningStockForm::payload() const {
  const auto text = [this](int row, int column) {
    const QTableWidgetItem *item = lines_->item(row, column);
    // A cell without an item reads as empty text, which becomes null in an optional field and an
    // error in an amount.
    return item ? item->text() : QString();
  };
  const auto nullable = [](const QString &value) {
    // Text of spaces alone becomes null, and other text is sent trimmed: " B7 " goes out as "B7".
    return value.trimmed().isEmpty() ? Json() : Json(value.trimmed().toStdString());
  };
  // A cell as the line dialog's ranges take it: four places at most, from `low` to 999,999,999.
  const auto amount = [&](int row, int column, const char *low, const QString &name) {
    // The test for a parsed value comes first because the others dereference it. An exponent of -4
    // means four decimals, so "1.2345" passes and "1.23456" is refused; a quantity of 0 is too low
    // while a unit cost of 0 is accepted.
    const std::optional<Decimal> value = Decimal::from_string(text(row, column).trimmed());
    if (!value || value->exponent() < -4 || *value < Decimal::parse(low) || *value > Decimal(999999999))
      throw ValidationError(
          u"Line %1: %2 must be a number from %3 to 999,999,999 with at most four decimals."_s.arg(row + 1)
              .arg(name, QString::fromLatin1(low)));
    return value->to_json();
  };
  Json lines = Json::array();
  for (int row = 0; row < lines_->rowCount(); ++row) {
    Json serials = Json::array();
    // Splitting an empty cell gives one empty part, which is skipped, so a line without serials
    // sends an empty array. "S1|S2" sends two entries.
    for (const QString &part : text(row, Serials).split(u'|'))
      if (!part.trimmed().isEmpty()) serials.push_back(part.trimmed().toStdString());
    Json line = Json::object();
    // Section 0 is the text before the first bar, so "p1|A1 — Bolt" sends "p1". The product and
    // unit go out as plain strings, while an empty variant becomes null.
    line["product_ref"] = text(row, Product).section(u'|', 0, 0).toStdString();
    line["variant_ref"] = nullable(text(row, Variant).section(u'|', 0, 0));
    line["unit_ref"] = text(row, Unit).section(u'|', 0, 0).toStdString();
    line["quantity"] = amount(row, Quantity, "0.0001", u"Quantity"_s);
    line["unit_cost"] = amount(row, UnitCost, "0", u"Unit Cost"_s);
    line["batch_number"] = nullable(text(row, Batch));
    line["manufacturing_date"] = nullable(text(row, Manufactured));
    line["expiry_date"] = nullable(text(row, Expiry));
    line["serial_numbers"] = serials;
    lines.push_back(std::move(line));
  }
  Json body = Json::object();
  body["company_ref"] = catalog::_value(company_);
  body["branch_ref"] = catalog::_value(branch_);
  body["location_ref"] = catalog::_value(location_);
  body["transaction_date"] = date_->date().toString(u"yyyy-MM-dd"_s).toStdString();
  body["remarks"] = nullable(remarks_->text());
  body["lines"] = lines;
  // Only an edit carries a version; a new document has none to send.
  if (reference_) body["version"] = version_;
  return body;
}

// Returns true, and closes the dialog as accepted, only when the record was saved. After a warning
// or a failed save the form stays open with its contents.
bool OpeningStockForm::save() {
  Json body;
  try {
    body = payload();
  } catch (const ValidationError &error) {
    catalog::warn(this, u"Validation"_s, error.message());
    return false;
  }
  // This runs after payload() has succeeded, so a bad amount is reported before a missing company
  // or an empty grid.
  if (body["company_ref"].is_null() || body["branch_ref"].is_null() || body["location_ref"].is_null() ||
      body["lines"].empty()) {
    catalog::warn(this, u"Validation"_s, u"Company, Branch, Location and at least one line are required."_s);
    return false;
  }
  BusyButtons busy({save_});
  // The presence of reference_ tells an edit from a new document. in_doubt_ belongs to the form,
  // not to this call, so what it holds lasts from one attempt to the next.
  const bool ok = catalog::save_record(this, *service_, kPath, reference_, body, in_doubt_);
  busy.release();
  if (ok) accept();
  return ok;
}

// ---------------------------------------------------------------- the details view

namespace {

// Together with the "#" column these make the table's eleven columns, and render_page() must list
// its texts in the same order. The serial count is worked out from a line's "serial_numbers"
// rather than read from a member of that name.
const std::pair<const char *, const char *> kStockLineColumns[] = {
    {"product_code", "Product Code"}, {"product_name", "Product Name"},
    {"variant_code", "Variant Code"}, {"unit_code", "Unit"},
    {"quantity", "Quantity"},         {"unit_cost", "Unit Cost"},
    {"batch_number", "Batch Number"}, {"manufacturing_date", "Manufacturing Date"},
    {"expiry_date", "Expiry Date"},   {"serial_count", "Serial Count"}};

QString dash_if_empty(const QString &text) { return text.isEmpty() ? u"—"_s : text; }

}  // namespace

// Shows a quantity with no needless zeros: 1200.0000 as "1,200" and 1234.5 as "1,234.5". A value
// that is not a number gives a dash.
QString OpeningStockDetailsDialog::_quantity_text(const Json &value) {
  const std::optional<Decimal> number = Decimal::try_from_json(value);
  if (!number) return u"—"_s;
  // Whole numbers leave here, written with no decimals at all, so the trimming below only meets
  // texts with a fractional part.
  if (number->is_integral())
    return grouped(number->to_integral(Decimal::Rounding::HalfUp).quantize(0).to_string());
  QString text = number->quantize(-4).to_string();
  while (text.endsWith(u'0')) text.chop(1);
  // If rounding to four places left only zeros, the loop turns "2.0000" into "2." and the point
  // has to go as well.
  if (text.endsWith(u'.')) text.chop(1);
  return grouped(text);
}

// Unlike a quantity, money keeps its two decimals: 1234.5 is shown as "1,234.50".
QString OpeningStockDetailsDialog::_money_text(const Json &value) {
  const std::optional<Decimal> number = Decimal::try_from_json(value);
  if (!number) return u"—"_s;
  return grouped(number->quantize(-2).to_string());
}

// Serials may come as an array, whose elements are all counted, or as one text, whose non-blank
// parts are counted. Anything else counts as 0.
int OpeningStockDetailsDialog::_serial_count(const Json &value) {
  if (value.is_array()) return static_cast<int>(value.size());
  if (!value.is_string()) return 0;
  // A run of separators splits once, so "S1, S2;;S3" gives three parts. A separator at either end
  // still leaves an empty part, which the loop skips.
  static const QRegularExpression separators(u"[|,;\\r\\n\\t]+"_s);
  int n = 0;
  for (const QString &part : QString::fromStdString(value.get<std::string>()).split(separators))
    if (!part.trimmed().isEmpty()) ++n;
  return n;
}

OpeningStockDetailsDialog::OpeningStockDetailsDialog(const Json &detail, QWidget *parent)
    : QDialog(parent), detail_(detail.is_object() ? detail : Json::object()) {
  // This is a reference, not a copy, and may refer to lines_ itself when the detail has no array
  // of lines.
  const Json &lines = detail_.contains("lines") && detail_["lines"].is_array() ? detail_["lines"] : lines_;
  // Sort keys (product code, then variant code) made once per line, not once per comparison.
  std::vector<std::pair<std::pair<QString, QString>, std::size_t>> keys;
  keys.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    keys.push_back({{display_member(lines[i], "product_code").toCaseFolded(),
                     display_member(lines[i], "variant_code").toCaseFolded()},
                    i});
  // Case folding puts "ab1" beside "AB1", and the stable sort keeps lines with equal codes in
  // document order. The codes compare as text, so "A10" comes before "A2".
  std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  // The sorted lines are built apart and moved in afterwards, because the loop still reads through
  // a reference that may be lines_.
  Json sorted = Json::array();
  for (const auto &key : keys) sorted.push_back(lines[key.second]);
  lines_ = std::move(sorted);
  // With no search yet every line matches. These are positions in the sorted lines_, so they hold
  // only as long as that order does not change.
  for (std::size_t i = 0; i < lines_.size(); ++i) matching_.push_back(i);

  const QString number = display_member(detail_, "document_number");
  setWindowTitle(u"Opening Stock — "_s + (number.isEmpty() ? u"Details"_s : number));
  resize(1180, 760);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(10);
  catalog::add_styled_label(layout, u"Opening Stock Details"_s, u"font-size:16pt;font-weight:700;"_s, this);

  auto *card = new QFrame(this);
  card->setObjectName(u"card"_s);
  auto *grid = new QGridLayout(card);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(7);
  // One branch is a temporary, so the expression yields a copy, and binding it to a const
  // reference keeps that copy alive to the end of the constructor.
  const Json &version = detail_.contains("version") ? detail_["version"] : Json();
  // Caption, value, and whether the value wraps (names and free text can be long).
  const std::tuple<QString, QString, bool> fields[] = {
      {u"Document Number"_s, dash_if_empty(number), false},
      {u"Company"_s, dash_if_empty(display_member(detail_, "company")), true},
      {u"Branch"_s, dash_if_empty(display_member(detail_, "branch")), true},
      {u"Location"_s, dash_if_empty(display_member(detail_, "location")), true},
      {u"Transaction Date"_s, format_display_date(detail_.value("transaction_date", Json())), false},
      {u"Status"_s, dash_if_empty(display_member(detail_, "status")), false},
      {u"Remarks"_s, dash_if_empty(display_member(detail_, "remarks")), true},
      {u"Version"_s, version.is_null() ? u"—"_s : display_text(version), false},
      {u"Submitted On"_s, format_display_datetime(detail_.value("submitted_on", Json())), false},
      {u"Approved On"_s, format_display_datetime(detail_.value("approved_on", Json())), false},
      {u"Posted On"_s, format_display_datetime(detail_.value("posted_on", Json())), false},
      {u"Total Lines"_s, QString::number(lines_.size()), false}};
  // The twelve fields fill four rows of three: n = 4, the transaction date, lands in row 1, column
  // 1.
  int n = 0;
  for (const auto &[caption, value, wraps] : fields) {
    auto *box = new QVBoxLayout;
    auto *label = plain_label(caption, card);
    label->setObjectName(u"mutedText"_s);
    auto *shown = plain_label(value, card);
    shown->setObjectName(u"detailValue"_s);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setWordWrap(wraps);
    box->addWidget(label);
    box->addWidget(shown);
    grid->addLayout(box, n / 3, n % 3);
    ++n;
  }
  layout->addWidget(card);

  auto *search_row = new QHBoxLayout;
  search_row->addWidget(plain_label(u"Search lines"_s, this));
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(u"Product code, product name, variant or batch…"_s);
  search_->setClearButtonEnabled(true);
  search_->setMaxLength(200);
  // The search field's text is not changed during construction, so apply_search() cannot run
  // before the table and footer it redraws exist.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) { apply_search(text); });
  search_row->addWidget(search_, 1);
  layout->addLayout(search_row);

  table_ = new QTableWidget(0, 11, this);
  QStringList headings = {u"#"_s};
  ColumnPairs pairs = {{u"line_number"_s, u"#"_s}};
  // Headings and pairs grow in the same loop, after the same "#" entry, so both describe the same
  // columns in the same order.
  for (const auto &[key, heading_text] : kStockLineColumns) {
    headings << QString::fromLatin1(heading_text);
    pairs.emplace_back(QString::fromLatin1(key), QString::fromLatin1(heading_text));
  }
  table_->setHorizontalHeaderLabels(headings);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->setVisible(false);
  configure_data_table(table_, pairs, u"product_name"_s);
  layout->addWidget(table_, 1);

  auto *footer = new QHBoxLayout;
  summary_ = plain_label(QString(), this);
  footer->addWidget(summary_);
  footer->addStretch();
  previous_ = new QPushButton(u"Previous"_s, this);
  connect(previous_, &QPushButton::clicked, this, [this] { change_page(-1); });
  page_label_ = plain_label(QString(), this);
  next_ = new QPushButton(u"Next"_s, this);
  connect(next_, &QPushButton::clicked, this, [this] { change_page(1); });
  auto *close = new QPushButton(u"Close"_s, this);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  for (QWidget *w : std::initializer_list<QWidget *>{previous_, page_label_, next_, close})
    footer->addWidget(w);
  layout->addLayout(footer);
  // The first drawing needs the table, summary, page label and both page buttons, so it comes
  // last.
  render_page();
}

// Returns copies of the lines that pass the search, in sorted order and across all pages, not just
// the page on display.
Json OpeningStockDetailsDialog::matching() const {
  Json out = Json::array();
  for (std::size_t at : matching_) out.push_back(lines_[at]);
  return out;
}

// Keeps a line when any one of four members contains the trimmed text, in either case. Scanning
// lines_ from the start leaves matching_ in sorted order, so no new sort is needed.
void OpeningStockDetailsDialog::apply_search(const QString &text) {
  const QString needle = text.trimmed();
  matching_.clear();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    bool hit = needle.isEmpty();
    for (const char *key : {"product_code", "product_name", "batch_number", "variant_code"})
      hit = hit || display_member(lines_[i], key).contains(needle, Qt::CaseInsensitive);
    if (hit) matching_.push_back(i);
  }
  // The old page number belonged to another set of matches, so a new search starts at the first
  // page.
  page_ = 1;
  render_page();
}

void OpeningStockDetailsDialog::change_page(int step) {
  page_ = std::max(1, page_ + step);  // render_page keeps it within the last page
  render_page();
}

// Redraws the table, summary and page controls from matching_ and page_, bringing page_ back into
// range first. Every change of search or page ends here.
void OpeningStockDetailsDialog::render_page() {
  const int count = static_cast<int>(matching_.size());
  // Rounds up in whole numbers: PAGE_SIZE lines give one page and one more gives two. No matches
  // still count as one page, so the label reads "Page 1 of 1".
  const int pages = std::max(1, (count + PAGE_SIZE - 1) / PAGE_SIZE);
  page_ = std::min(page_, pages);
  const int first = (page_ - 1) * PAGE_SIZE;
  const int shown = std::max(0, std::min(PAGE_SIZE, count - first));
  table_->setRowCount(shown);
  for (int i = 0; i < shown; ++i) {
    // A table row leads to an entry of matching_, and that entry to the line in lines_.
    const Json &line = lines_[matching_[static_cast<std::size_t>(first + i)]];
    // The number is the position among the current matches, running on from page to page; it is
    // not a number stored with the line.
    const QString texts[] = {QString::number(first + i + 1),
                             dash_if_empty(display_member(line, "product_code")),
                             dash_if_empty(display_member(line, "product_name")),
                             dash_if_empty(display_member(line, "variant_code")),
                             dash_if_empty(display_member(line, "unit_code")),
                             _quantity_text(line.value("quantity", Json())),
                             _money_text(line.value("unit_cost", Json())),
                             dash_if_empty(display_member(line, "batch_number")),
                             format_display_date(line.value("manufacturing_date", Json())),
                             format_display_date(line.value("expiry_date", Json())),
                             QString::number(_serial_count(line.value("serial_numbers", Json())))};
    for (int c = 0; c < 11; ++c) {
      auto *item = new QTableWidgetItem(texts[c]);
      // Right-aligns the columns that hold numbers: row number, quantity, unit cost and serial
      // count. The positions are fixed, so moving a column means changing them too.
      if (c == 0 || c == 5 || c == 6 || c == 10) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table owns its items and deletes the one it replaces, so drawing again over the same
      // rows leaks nothing.
      table_->setItem(i, c, item);
    }
  }
  Decimal total;
  // The total covers every match, not only the page shown. Lines whose quantity is not a number
  // are left out of the sum but still counted as lines.
  for (std::size_t at : matching_)
    if (const auto q = Decimal::try_from_json(lines_[at].value("quantity", Json()))) total += *q;
  // The sum goes back through Json so that it is formatted just like the quantities in the table.
  summary_->setText(u"%1 line(s) • Total quantity %2"_s.arg(count).arg(_quantity_text(total.to_json())));
  page_label_->setText(u"Page %1 of %2"_s.arg(page_).arg(pages));
  previous_->setEnabled(page_ > 1);
  next_->setEnabled(page_ < pages);
}
