/*
 * Lays out one JSON document as a page of heading, details, line table and totals, and renders the
 * same data to an A4 PDF for printing. The key lists at the top drive both outputs:
 * first_held_member walks a list and takes the first member that holds something. The constructor
 * settles lines_ first and columns_ from them, then builds the widgets. print_pdf does not read
 * the widgets; it goes back to document_, lines_ and _totals(), writes the file and only then
 * passes its path to _print_file.
 */
#include "ui/dialogs/purchasing_print_preview.h"

#include "core/datetime_display.h"
#include "core/guarded.h"
#include "platform/folders.h"
#include "services/document_render_service.h"
#include "ui/dialogs/pdf_preview_dialog.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/table_helpers.h"

#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Each kind of document names its number, date and amounts its own way: the first member set is the one.
const char *const kNumberKeys[] = {"document_number", "transaction_number",    "expense_number",
                                   "transfer_number", "reconciliation_number", "settlement_number",
                                   "session_no"};
// Order decides here: a record that has both order_date and receipt_date is dated by order_date.
const char *const kDateKeys[] = {"requisition_date",      "order_date",   "receipt_date",
                                 "supplier_invoice_date", "payment_date", "return_date",
                                 "transaction_at",        "expense_date", "transfer_at",
                                 "reconciliation_date",   "closed_at",    "sale_date"};
// Unlike the lists above, this one is not searched for a first match: _totals takes every member
// that is not null.
const char *const kTotalKeys[] = {"gross_amount",
                                  "discount_amount",
                                  "tax_amount",
                                  "net_amount",
                                  "net_payable",
                                  "paid_amount",
                                  "outstanding_amount",
                                  "total_payment_amount",
                                  "unallocated_amount",
                                  "amount",
                                  "net_paid_amount",
                                  "opening_cash",
                                  "expected_cash",
                                  "actual_cash",
                                  "expected_balance",
                                  "counted_balance",
                                  "short_amount",
                                  "excess_amount",
                                  "variance"};
const char *const kRemarkKeys[] = {"remarks", "purpose", "description"};
// The parties and accounts a document names, as (PDF header key, label, members in order of preference).
struct DetailField {
  const char *header_key;
  const char *label;
  std::vector<const char *> members;
};
// One table serves both outputs: the label is used on the page, the header key in the PDF. A
// record with both payment_account and from_account shows payment_account as its Account, since it
// comes first.
const DetailField kDetailFields[] = {
    {"branch", "Branch", {"branch"}},
    {"supplier", "Supplier", {"supplier"}},
    {"customer", "Customer", {"customer"}},
    {"account", "Account", {"payment_account", "account", "from_account", "settlement_account"}},
    {"to_account", "To account", {"to_account"}},
    {"movement_type", "Movement type", {"movement_type"}},
    {"category", "Category", {"category"}},
    {"payee", "Payee", {"payee_name", "counterparty_name"}},
    {"terminal", "Terminal", {"terminal"}},
    {"cashier", "Cashier", {"cashier"}},
    {"status", "Status", {"status"}},
};
// The order here is the order of the columns on screen. Headings repeat (net_amount, line_amount
// and line_total are all "Amount"), so a column is identified by its key and not by its heading.
const std::pair<const char *, const char *> kLineColumns[] = {
    {"line_number", "Line"},
    {"product", "Product"},
    {"description", "Description"},
    {"unit_code", "Unit"},
    {"unit", "Unit"},
    {"requested_quantity", "Requested"},
    {"ordered_quantity", "Ordered"},
    {"received_quantity", "Received"},
    {"current_received_quantity", "Received"},
    {"accepted_quantity", "Accepted"},
    {"rejected_quantity", "Rejected"},
    {"quantity", "Quantity"},
    {"return_quantity", "Return Quantity"},
    {"unit_rate", "Rate"},
    {"rate", "Rate"},
    {"unit_price", "Price"},
    {"discount_amount", "Discount"},
    {"tax_amount", "Tax"},
    {"net_amount", "Amount"},
    {"line_amount", "Amount"},
    {"line_total", "Amount"},
    {"allocated_amount", "Allocated"},
};

// Only null and the empty string are blank. A number 0 is a value and is shown.
bool blank(const Json &value) {
  return value.is_null() || (value.is_string() && value.get<std::string>().empty());
}

// The contains() test has to come first: operator[] on a const object must not be used with a key
// that is absent. A record that is not an object gives null as well.
Json preview_member(const Json &record, const char *key) {
  return record.is_object() && record.contains(key) ? record[key] : Json();
}

// A template so that it takes both the fixed arrays above and the vector in DetailField. It
// returns null when every candidate is missing or blank, so callers can test for null alone.
template <class Keys>
Json first_held_member(const Json &record, const Keys &keys) {
  for (const char *key : keys)
    if (const Json value = preview_member(record, key); !blank(value)) return value;
  return Json();
}

// The labels are rich text, so document values must be escaped: a name such as "A <b> C" would
// otherwise be read as markup.
QString escaped(const Json &value) { return DocumentRenderService::text(value).toHtmlEscaped(); }

}  // namespace

// A document that is not an object is replaced by an empty one, so the lookups find nothing and
// the page opens without details or lines.
PurchasingPrintPreview::PurchasingPrintPreview(const QString &title, PrintDocument document,
                                               ApiClient *client, QWidget *parent)
    : QDialog(parent),
      title_(title),
      document_(document.is_object() ? std::move(document) : Json::object()),
      client_(client) {
  // Non-empty lines win, then non-empty allocations. A payment with "lines": [] and two
  // allocations gets two rows; with neither, lines_ stays the empty array it starts as.
  const Json lines = preview_member(document_, "lines");
  const Json allocations = preview_member(document_, "allocations");
  if (lines.is_array() && !lines.empty())
    lines_ = lines;
  else if (allocations.is_array() && !allocations.empty())
    lines_ = allocations;
  // Must follow the choice of lines_, because _line_columns looks through them.
  columns_ = _line_columns();

  setWindowTitle(u"%1 — Print Preview"_s.arg(title_));
  // As tall as the document wants, but never past the screen it opens on.
  QSize size(900, 920);
  // Each side is limited separately. On a screen with 1366 x 768 available, 92% is about 1257 x
  // 707, so the dialog opens at 900 x 707.
  if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 0.92);
  resize(size);
  auto *outer = new QVBoxLayout(this);
  auto *card = new QFrame(this);
  card->setObjectName(u"card"_s);
  outer->addWidget(card, 1);
  auto *layout = new QVBoxLayout(card);

  auto *top = new QHBoxLayout();
  auto *logo = new BrandLogo(false, card, client_);
  logo->setFixedSize(220, 72);
  top->addWidget(logo);
  top->addStretch(1);
  header_ = new QLabel(card);
  header_->setTextFormat(Qt::RichText);
  header_->setText(
      u"<h2>%1</h2>%2"_s.arg(title_.toHtmlEscaped(), escaped(first_held_member(document_, kNumberKeys))));
  header_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(header_);
  layout->addLayout(top);

  const Json remarks = first_held_member(document_, kRemarkKeys);
  const QString date = _document_date();
  // Collected with blanks included; the loop below drops them, so no label stands without a value.
  std::vector<std::pair<QString, Json>> fields = {{u"Company"_s, preview_member(document_, "company")}};
  for (const DetailField &field : kDetailFields)
    fields.emplace_back(QString::fromLatin1(field.label), first_held_member(document_, field.members));
  fields.emplace_back(u"Document date"_s, date.isEmpty() ? Json() : Json(date.toStdString()));
  fields.emplace_back(u"Remarks"_s, remarks);
  QStringList rows;
  for (const auto &[label, value] : fields)
    if (!blank(value)) rows << u"<b>%1:</b> %2"_s.arg(label, escaped(value));
  details_ = new QLabel(card);
  details_->setTextFormat(Qt::RichText);
  details_->setWordWrap(true);
  details_->setText(u"<hr>"_s + rows.join(u"<br>"_s));
  layout->addWidget(details_);

  table_ = new QTableWidget(static_cast<int>(lines_.size()), static_cast<int>(columns_.size()), card);
  QStringList headings;
  for (const auto &[key, heading] : columns_) headings << heading;
  table_->setHorizontalHeaderLabels(headings);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  configure_data_table(table_, columns_, u"product"_s);
  for (int r = 0; r < static_cast<int>(lines_.size()); ++r) {
    const Json &line = lines_[static_cast<size_t>(r)];
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
      auto *item = new QTableWidgetItem();
      const std::string key = columns_[static_cast<size_t>(c)].first.toStdString();
      // Lines need not have the same members: a missing one is passed as null, so each cell still
      // gets an item. The table owns the items once setItem has taken them.
      format_table_item(item, columns_[static_cast<size_t>(c)].first,
                        line.is_object() && line.contains(key) ? line[key] : Json());
      table_->setItem(r, c, item);
    }
  }
  // A line reads whole, as on paper: a name longer than its column wraps, and each row is as high as
  // its cells whatever width the columns take.
  table_->setWordWrap(true);
  // Once the columns have their new widths in view.
  connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_, [table = table_] {
    // The table is the receiver of the queued call, so a call still pending when the table is
    // destroyed is dropped with it.
    QMetaObject::invokeMethod(table, &QTableView::resizeRowsToContents, Qt::QueuedConnection);
  });
  // Lines that carry their number need no row numbers beside it, and the number no more room than
  // its heading.
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
    if (columns_[static_cast<size_t>(c)].first == u"line_number"_s) {
      table_->verticalHeader()->hide();
      table_->setColumnWidth(c, table_->horizontalHeader()->minimumSectionSize());
    }
  layout->addWidget(table_, 1);
  // A document without lines (a cash movement, an expense) shows its amounts under its details.
  table_->setHidden(lines_.empty());

  QStringList total_rows;
  // Held in a named variable because items() only refers to the object; looping over a temporary
  // would leave that reference dangling.
  const Json totals = _totals();
  for (const auto &[key, value] : totals.items())
    total_rows << u"<b>%1:</b> %2"_s.arg(
        DocumentRenderService::key_title(QString::fromStdString(key)).toHtmlEscaped(), escaped(value));
  totals_ = new QLabel(card);
  totals_->setTextFormat(Qt::RichText);
  totals_->setText(total_rows.join(u"<br>"_s));
  layout->addWidget(totals_);
  // With lines, the table takes the spare height. Without them it is hidden, and this stretch
  // takes the height instead, keeping the totals close under the details.
  layout->addStretch(lines_.empty() ? 1 : 0);
  auto *powered = new QLabel(u"Powered by Tarvello - POS"_s, card);
  powered->setTextFormat(Qt::PlainText);
  layout->addWidget(powered);

  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(action_button(
      u"Print"_s, u"print"_s, [this] { print_pdf(); }, false, this));
  buttons->addWidget(action_button(
      u"Close"_s, u"clear"_s, [this] { reject(); }, false, this));
  outer->addLayout(buttons);
}

// Left unformatted for the PDF header; the page uses _document_date, which formats this same
// value.
Json PurchasingPrintPreview::raw_document_date() const { return first_held_member(document_, kDateKeys); }

QString PurchasingPrintPreview::_document_date() const {
  const Json value = raw_document_date();
  return value.is_null() ? QString() : format_display_date(value);
}

// Looks through all the lines, not just the first, and tests for the key rather than its value. If
// only the third of three lines has discount_amount, the Discount column appears and the other two
// cells are formatted from null.
ColumnPairs PurchasingPrintPreview::_line_columns() const {
  ColumnPairs out;
  for (const auto &[key, heading] : kLineColumns) {
    bool present = false;
    for (const Json &line : lines_)
      if (line.is_object() && line.contains(key)) present = true;
    if (present) out.emplace_back(QString::fromLatin1(key), QString::fromLatin1(heading));
  }
  return out;
}

Json PurchasingPrintPreview::_totals() const {
  // A sale adds up through its charges and rounding; the other documents name their own figures.
  if (preview_member(document_, "lines").is_array() && document_.contains("net_amount") &&
      (document_.contains("sale_no") || document_.contains("invoice_no")))
    return DocumentRenderService::sale_totals(document_);
  Json out = Json::object();
  for (const char *key : kTotalKeys) {
    const Json value = preview_member(document_, key);
    // Zero is kept: gross_amount 100, tax_amount 0 and net_amount null give two totals, 100 and 0.
    if (!value.is_null()) out[key] = value;
  }
  return out;
}

// The name is fixed, so every print uses the same path and no print can count on the file of an
// earlier one.
QString PurchasingPrintPreview::preview_pdf_path() {
  return QDir(platform::private_temp_dir(u"TarvelloPOS"_s)).filePath(u"purchasing-preview.pdf"_s);
}

// The header is built from the same lookups as the page, so a new detail field added to
// kDetailFields reaches both. The order at the end matters: a4 has to write the file before
// _print_file opens it.
void PurchasingPrintPreview::print_pdf() {
  const QString path = preview_pdf_path();
  const Json company = preview_member(document_, "company");
  const std::optional<QString> logo = BrandLogo::active_logo_path();
  const Json date = raw_document_date();
  Json header = Json::object();
  // The PDF falls back to "Business" when the company is blank, whereas the page leaves the
  // company row out.
  header["business_name"] = blank(company) ? Json("Business") : company;
  header["business_logo_path"] = logo ? logo->toStdString() : std::string();
  header["document_number"] = first_held_member(document_, kNumberKeys);
  // The parties, accounts and remarks the document names, as the page shows them.
  for (const DetailField &field : kDetailFields)
    if (const Json value = first_held_member(document_, field.members); !blank(value))
      header[field.header_key] = value;
  // A missing date is passed as an empty string, not as null.
  header["document_date"] = date.is_null() ? Json("") : date;
  if (const Json remarks = first_held_member(document_, kRemarkKeys); !blank(remarks))
    header["remarks"] = remarks;
  DocumentRenderService::a4(path, title_, header, lines_, _totals(), u"OPERATIONAL COPY"_s, u"auto"_s,
                            logo.value_or(QString()));
  _print_file(path);
}

void PurchasingPrintPreview::_print_file(const QString &path) {
  // The preview lives on the stack and is gone when print_document returns, so printing must not
  // need it after that.
  PdfPreviewDialog preview(path, windowTitle(), this);
  preview.print_document();
}
