/*
 * Collects a choice of reset scopes, shows what it would remove and sends the reset to the server.
 * The tick boxes are built from SCOPES and kept by code in scopes_, from which selected_scopes()
 * and _base_payload() read the choice for both preview() and execute(). Preview needs just a
 * ticked scope; execute also asks for the typed word, the password and a final yes. Refusals,
 * server errors and preview counts share the result_ label, while a finished reset is reported in
 * its own box.
 */
#include "ui/dialogs/business_data_reset_dialog.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/guarded.h"
#include "services/document_render_service.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/plain_text.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Must equal the code of the "All Business Data" entry in SCOPES, or _scope_changed() no longer
// recognises that box and the exclusion stops working.
const QString kAll = u"ALL_BUSINESS_DATA"_s;
}

// The order here is the order of the boxes on screen and of the codes sent. The codes go to the
// server unchanged, so they are part of the request format, while the labels are display text.
const std::vector<std::pair<QString, QString>> BusinessDataResetDialog::SCOPES = {
    {u"Transactions only"_s, u"TRANSACTIONS"_s},
    {u"Products / Inventory Masters"_s, u"PRODUCTS_INVENTORY"_s},
    {u"Customers"_s, u"CUSTOMERS"_s},
    {u"Suppliers"_s, u"SUPPLIERS"_s},
    {u"Purchasing Data"_s, u"PURCHASING"_s},
    {u"Sales Data"_s, u"SALES"_s},
    {u"Stock / Opening Balances"_s, u"STOCK_OPENING"_s},
    {u"Counter Sessions"_s, u"COUNTER_SESSIONS"_s},
    {u"All Business Data"_s, u"ALL_BUSINESS_DATA"_s},
};

BusinessDataResetDialog::BusinessDataResetDialog(ApiClient &client, QWidget *parent, bool embedded)
    : QDialog(parent), client_(client), embedded_(embedded) {
  setWindowTitle(u"Reset Business Data"_s);
  // Qt::Widget replaces the dialog's window flags, so an embedded instance sits inside its parent
  // as an ordinary widget.
  if (embedded_)
    setWindowFlags(Qt::Widget);
  else
    resize(720, 680);
  auto *layout = new QVBoxLayout(this);

  auto *heading = new QLabel(u"<h2>Reset Business Data</h2>"_s, this);
  heading->setTextFormat(Qt::RichText);
  layout->addWidget(heading);
  auto *warning = new QLabel(
      u"Choose exactly what to remove. Tenant access, companies, branches, users, branding "
      u"and operating mode always remain unchanged."_s,
      this);
  warning->setObjectName(u"warning"_s);
  warning->setWordWrap(true);
  warning->setTextFormat(Qt::PlainText);
  layout->addWidget(warning);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto *boxes = new QWidget(scroll);
  auto *boxes_layout = new QVBoxLayout(boxes);
  for (const auto &[label, code] : SCOPES) {
    auto *box = new QCheckBox(literal_ampersands(label), boxes);
    scopes_.insert(code, box);
    boxes_layout->addWidget(box);
    // The handler holds its own copy of the code, since the loop's references are gone when a box
    // is toggled.
    connect(box, &QCheckBox::toggled, this,
            guarded([this, code = code](bool checked) { _scope_changed(code, checked); }));
  }
  // Kept out of scopes_: it travels as its own field and does not count as a selected scope.
  preserve_ = new QCheckBox(u"Preserve POS terminals and device assignments"_s, boxes);
  preserve_->setChecked(true);
  boxes_layout->addWidget(preserve_);
  boxes_layout->addStretch(1);
  scroll->setWidget(boxes);
  layout->addWidget(scroll, 1);

  consequences_ = new QLabel(u"Select a reset scope to review its consequences."_s, this);
  consequences_->setWordWrap(true);
  consequences_->setTextFormat(Qt::PlainText);
  layout->addWidget(consequences_);

  auto *form = new QFormLayout();
  confirmation_ = new QLineEdit(this);
  confirmation_->setPlaceholderText(u"Type RESET"_s);
  confirmation_->setMaxLength(32);
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  password_->setPlaceholderText(u"Current account password"_s);
  password_->setMaxLength(256);
  form->addRow(u"Typed confirmation"_s, confirmation_);
  form->addRow(u"Current password"_s, password_);
  layout->addLayout(form);

  result_ = new QLabel(this);
  result_->setWordWrap(true);
  result_->setTextFormat(Qt::PlainText);
  layout->addWidget(result_);

  auto *buttons = new QHBoxLayout();
  preview_button_ = new QPushButton(IconManager::get(u"view"_s), u"Review Counts"_s, this);
  reset_button_ = new QPushButton(IconManager::get(u"delete"_s), u"Reset Selected Business Data"_s, this);
  make_filled_button(reset_button_, u"danger"_s);
  cancel_button_ = new QPushButton(u"Cancel"_s, this);
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the confirmation or
  // password field would then press one of them.
  for (QPushButton *b : {preview_button_, reset_button_, cancel_button_}) b->setAutoDefault(false);
  // Cancel calls reject(), which hides the dialog; embedded, that would leave a blank place in the
  // parent.
  cancel_button_->setVisible(!embedded_);
  buttons->addWidget(preview_button_);
  buttons->addStretch(1);
  buttons->addWidget(reset_button_);
  buttons->addWidget(cancel_button_);
  layout->addLayout(buttons);
  connect(preview_button_, &QPushButton::clicked, this, guarded([this] { preview(); }));
  connect(reset_button_, &QPushButton::clicked, this, guarded([this] { execute(); }));
  connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
}

// Walks SCOPES rather than scopes_, because the map is sorted by code and would put
// ALL_BUSINESS_DATA first. The lookup finds a box for each code since the constructor made one per
// entry.
QStringList BusinessDataResetDialog::selected_scopes() const {
  QStringList out;
  for (const auto &[label, code] : SCOPES)
    if (scopes_.value(code)->isChecked()) out << code;
  return out;
}

Json BusinessDataResetDialog::_base_payload() const {
  Json scopes = Json::array();
  for (const QString &code : selected_scopes()) scopes.push_back(code.toStdString());
  return Json{{"scopes", scopes}, {"preserve_terminals", preserve_->isChecked()}};
}

// Unticking a box here emits toggled again and re-enters this method with checked false, which
// skips the loop and just rewrites the text. With Customers and Sales ticked, ticking All Business
// Data makes two such nested calls and leaves All alone.
void BusinessDataResetDialog::_scope_changed(const QString &code, bool checked) {
  if (checked) {
    // "All Business Data" and the single scopes exclude each other.
    for (auto it = scopes_.cbegin(); it != scopes_.cend(); ++it) {
      // For the All box the others are every single scope; for a single scope the other is the All
      // box alone, so single scopes can be combined.
      const bool other = code == kAll ? it.key() != kAll : it.key() == kAll;
      if (other && it.value()->isChecked()) it.value()->setChecked(false);
    }
  }
  // Read after the unticking above, so the text describes the final selection.
  const QStringList chosen = selected_scopes();
  if (chosen.contains(kAll))
    consequences_->setText(
        u"All operational transactions and business masters will be permanently removed for this "
        u"business. Protected access and configuration remain."_s);
  else if (!chosen.isEmpty())
    consequences_->setText(
        u"Only the selected business areas will be reset. Related retained history can safely "
        u"block an incompatible master reset."_s);
  else
    consequences_->setText(u"Select a reset scope to review its consequences."_s);
}

QString BusinessDataResetDialog::counts_text(const Json &counts, const QString &separator) {
  if (!counts.is_object() || counts.empty()) return {};
  std::vector<std::string> kinds;
  for (auto it = counts.begin(); it != counts.end(); ++it) kinds.push_back(it.key());
  // Sorts by the raw key, before key_title() changes it: "sales" and "customers" come out with
  // customers first.
  std::sort(kinds.begin(), kinds.end());
  QStringList parts;
  for (const std::string &kind : kinds)
    parts << DocumentRenderService::key_title(QString::fromStdString(kind)) + u": "_s +
                 DocumentRenderService::text(counts[kind]);
  return parts.join(separator);
}

void BusinessDataResetDialog::preview() {
  if (selected_scopes().isEmpty()) {
    result_->setText(u"Select at least one reset scope."_s);
    return;
  }
  Json answer;
  try {
    answer = client_.post(u"admin/business-data-reset/preview"_s, _base_payload());
  } catch (const ApiRequestError &e) {
    result_->setText(e.message());
    return;
  }
  // value() throws on a Json that is not an object, hence the test before it. An odd answer or one
  // without "counts" ends as "none".
  const QString counts = counts_text(answer.is_object() ? answer.value("counts", Json()) : Json(), u", "_s);
  result_->setText(u"Records currently in scope: "_s + (counts.isEmpty() ? u"none"_s : counts));
}

bool BusinessDataResetDialog::_confirm() {
  return QMessageBox::question(this, u"Final confirmation"_s,
                               u"Permanently remove the selected tenant-scoped business data?"_s) ==
         QMessageBox::Yes;
}

void BusinessDataResetDialog::_completed(const QString &text) {
  QMessageBox box(QMessageBox::Information, u"Reset completed"_s, text, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// The local checks run before the final question, and the request is sent after a Yes. Each failed
// check says what is missing and leaves the ticks and fields as they are.
void BusinessDataResetDialog::execute() {
  if (in_progress_) return;
  if (selected_scopes().isEmpty()) {
    result_->setText(u"Select at least one reset scope."_s);
    return;
  }
  // Case and outer spaces are forgiven, so " reset " passes; the request carries the fixed word
  // RESET, not the typed text.
  if (confirmation_->text().trimmed().toUpper() != u"RESET"_s) {
    result_->setText(u"Type RESET to confirm this operation."_s);
    confirmation_->setFocus();
    return;
  }
  if (password_->text().isEmpty()) {
    result_->setText(u"Enter your current password to continue."_s);
    password_->setFocus();
    return;
  }
  if (!_confirm()) return;

  in_progress_ = true;
  // Lowers the flag on every way out, including the error return and an exception not caught here.
  // On success it stays raised until the completion box is closed.
  struct Done {
    BusinessDataResetDialog *d;
    ~Done() { d->in_progress_ = false; }
  } done{this};
  const BusyButtons busy({reset_button_});
  Json body = _base_payload();
  body["confirmation"] = "RESET";
  // Must be read before the field is cleared below. A retry after a failure therefore stops at the
  // empty-password check until it is typed again.
  body["current_password"] = password_->text().toStdString();
  // The typed password goes after every attempt, whatever the answer.
  password_->clear();
  Json answer;
  try {
    answer = client_.post(u"admin/business-data-reset/execute"_s, body);
  } catch (const ApiRequestError &e) {
    result_->setText(e.message());
    return;
  }
  // An earlier failure line does not stand under the completed reset.
  result_->clear();
  // One kind per line for the box, where the preview uses commas.
  const QString removed =
      counts_text(answer.is_object() ? answer.value("removed_counts", Json()) : Json(), u"\n"_s);
  _completed(u"Business data reset completed.\n\n"_s +
             (removed.isEmpty() ? u"No matching records required removal."_s : removed));
  // accept() hides the dialog, so an embedded instance skips it and stays in view.
  if (!embedded_) accept();
}
