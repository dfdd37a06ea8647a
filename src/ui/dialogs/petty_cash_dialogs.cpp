/*
 * Two forms that turn their fields into JSON and post it through the base dialog's run_post and
 * request. The transaction form posts straight from its widgets. The reconciliation form works in
 * two steps: choosing an account runs load_source, which reads the statement and keeps it with its
 * key in source_ and source_key_, and save then builds its path from source_key_ rather than from
 * the picker. The account therefore has to load before a count can be posted.
 */
#include "ui/dialogs/petty_cash_dialogs.h"

#include "core/money.h"
#include "services/lov_service.h"
#include "ui/widgets/popup_lov.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace Qt::StringLiterals;

PettyCashTransactionDialog::PettyCashTransactionDialog(LovService &lov_service, AreaService &area_service,
                                                       QWidget *parent)
    : WorkflowDialog(u"Petty-Cash Transaction"_s, lov_service, area_service, parent) {
  account =
      new PopupLov(u"Petty-cash account"_s, u"petty_cash_accounts"_s, &lov, Json::object(), false, this);
  transaction_type = new QComboBox(this);
  transaction_type->addItems({u"ISSUE"_s, u"REPLENISHMENT"_s, u"EXPENSE"_s, u"RETURN"_s});
  date = _date(this);
  amount = _money(999999999.99, this);
  reference = new QLineEdit(this);
  reference->setMaxLength(120);
  description = new QPlainTextEdit(this);
  form->addRow(u"Account"_s, account);
  form->addRow(u"Transaction Type"_s, transaction_type);
  form->addRow(u"Date"_s, date);
  form->addRow(u"Amount"_s, amount);
  form->addRow(u"Reference"_s, reference);
  form->addRow(u"Reason / Description"_s, description);
  table->hide();
}

Json PettyCashTransactionDialog::payload() const {
  const QString source = reference->text().trimmed();
  Json out = Json::object();
  out["petty_cash_account_ref"] = picked_or_null(account->selected_key());
  out["transaction_type"] = transaction_type->currentText().toStdString();
  out["transaction_date"] = iso_date(date->date());
  out["amount"] = number_of(amount);
  // An empty description goes out as an empty string, while a blank reference is passed through
  // text_or_null.
  out["description"] = description->toPlainText().trimmed().toStdString();
  out["source_reference"] = text_or_null(source);
  return out;
}

void PettyCashTransactionDialog::save() {
  // No local checks: the server decides on the account and the amount.
  run_post(u"Transaction not posted"_s,
           [this] { request(u"post"_s, u"petty-cash/transactions"_s, payload()); });
}

PettyCashReconciliationDialog::PettyCashReconciliationDialog(LovService &lov_service,
                                                             AreaService &area_service, QWidget *parent)
    : WorkflowDialog(u"Petty-Cash Reconciliation"_s, lov_service, area_service, parent) {
  account =
      new PopupLov(u"Petty-cash account"_s, u"petty_cash_accounts"_s, &lov, Json::object(), false, this);
  expected = new QLabel(u"Select an account"_s, this);
  expected->setTextFormat(Qt::PlainText);
  counted = _money(999999999.99, this);
  notes = new QPlainTextEdit(this);
  form->addRow(u"Account"_s, account);
  form->addRow(u"Expected Balance"_s, expected);
  form->addRow(u"Counted Balance"_s, counted);
  form->addRow(u"Notes"_s, notes);
  table->hide();
  // Connected last, because load_source and clear_source write to expected and counted, which must
  // exist by then.
  follow_source(account, [this](const Json &item) { load_source(item); });
}

void PettyCashReconciliationDialog::clear_source() {
  WorkflowDialog::clear_source();
  expected->setText(u"Select an account"_s);
  counted->setValue(0);
}

void PettyCashReconciliationDialog::load_source(const Json &item) {
  const QString key = picked_key(item);
  // An item without a key counts as no account, so the figures of the previous one are cleared.
  if (key.isEmpty()) {
    clear_source();
    return;
  }
  // On a failure the figures shown stay, but a count is never posted against an account whose
  // balance did not load.
  std::optional<Json> statement =
      read_source(member_path(u"petty-cash"_s, key) + u"/statement"_s, u"Unable to load account balance"_s);
  if (!statement) return;
  // A missing current_balance falls back to null, so decimal_value gets the same input for a
  // missing member as for a null one.
  const Decimal balance = currency(decimal_value(statement->value("current_balance", Json())));
  expected->setText(balance.to_string());
  counted->setValue(field_value(Json(balance.to_std_string())));
  // Stored only after the balance has been converted and shown: if a conversion above throws, the
  // source and its key stay as they were.
  source_ = std::move(*statement);
  source_key_ = key;
}

Json PettyCashReconciliationDialog::payload() const {
  const QString text = notes->toPlainText().trimmed();
  Json out = Json::object();
  // Only the count and the notes are sent. The expected balance is not part of the body, so no
  // difference is worked out here.
  out["actual_balance"] = number_of(counted);
  out["notes"] = text_or_null(text);
  return out;
}

void PettyCashReconciliationDialog::save() {
  if (!source_chosen()) return;
  run_post(u"Reconciliation not saved"_s, [this] {
    request(u"post"_s, member_path(u"petty-cash"_s, source_key_) + u"/reconcile"_s, payload());
  });
}
