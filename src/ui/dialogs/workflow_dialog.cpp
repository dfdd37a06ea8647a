/*
 * Gives the document dialogs their common window and the rules for loading a source and posting
 * once. A derived dialog fills form, calls set_columns and hands its loader to follow_source; a
 * choice in the picker then runs that loader, which fills the grid and sets source_ and
 * source_key_. Save Draft calls the derived save, which is expected to go through source_chosen
 * and run_post. The flags posting_, posted_ and in_doubt_ together decide whether another post may
 * start. A post whose outcome is unknown either reloads the source or blocks saving for good,
 * depending on open_source_.
 */
#include "ui/dialogs/workflow_dialog.h"

#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/api_request_error.h"
#include "core/decimal.h"
#include "core/guarded.h"
#include "core/text_repair.h"
#include "core/validation_error.h"
#include "services/area_service.h"
#include "services/loaded_record.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/lov_line_edit.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/table_helpers.h"

#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <map>
#include <stdexcept>

using namespace Qt::StringLiterals;

// Both services are kept as references, so they must outlive the dialog.
WorkflowDialog::WorkflowDialog(const QString &title, LovService &lov_service, AreaService &area_service,
                               QWidget *parent)
    : QDialog(parent), lov(lov_service), service(area_service) {
  setWindowTitle(title);
  resize(1040, 720);
  auto *layout = new QVBoxLayout(this);

  auto *heading = new QLabel(this);
  heading->setTextFormat(Qt::RichText);
  // The heading is rich text, so the title is escaped; otherwise a "<" or "&" in it would be read
  // as markup.
  heading->setText(
      u"<h2>%1</h2><span style=\"color:#526575\">All records are validated and posted by the cloud API.</span>"_s
          .arg(title.toHtmlEscaped()));
  heading->setWordWrap(true);
  layout->addWidget(heading);

  form = new QFormLayout();
  layout->addLayout(form);

  table = new QTableWidget(this);
  table->setAlternatingRowColors(true);
  // The stretch of 1 gives the grid the spare height of the window.
  layout->addWidget(table, 1);

  message = new QLabel(u"Select the source document."_s, this);
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  layout->addWidget(message);

  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  // save is virtual and called at the click, long after construction, so the derived dialog's
  // version runs.
  save_button = action_button(
      u"Save Draft"_s, u"save"_s, [this] { save(); }, true, this);
  buttons->addWidget(save_button);
  buttons->addWidget(action_button(
      u"Cancel"_s, u"clear"_s, [this] { reject(); }, false, this));
  layout->addLayout(buttons);
}

Json WorkflowDialog::request(const QString &verb, const QString &path, const std::optional<Json> &payload) {
  ApiClient &client = service.client;
  if (verb == u"get"_s) return payload ? client.get(path, *payload) : client.get(path);
  if (verb == u"post"_s) {
    // The answer is checked before it is returned, so a caller that gets past this call knows a
    // record came back.
    Json answer = payload ? client.post(path, *payload) : client.post(path);
    // Posted only when the answer is the record: any other 2xx body says nothing of what was stored.
    if (!is_record(answer))
      throw ApiRequestError(api_errors::outcome_unknown_message(), 200, Json::array(), true);
    return answer;
  }
  // Neither handler in run_post catches this type: a wrong verb is a programming error and not a
  // failure to show as a rejected post.
  throw std::invalid_argument("unsupported verb " + verb.toStdString());
}

void WorkflowDialog::fail(const QString &title, const QString &error) {
  // Set before the box opens, so the text is still on the message line once the box is closed.
  message->setText(error);
  QMessageBox box(QMessageBox::Warning, title, error, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  keep_to_screen(box);
  // Blocks until the user answers. run_post relies on this: its flag and button are released only
  // after fail returns.
  box.exec();
}

void WorkflowDialog::run_post(const QString &title, const std::function<void()> &post) {
  // Covers the three reasons to refuse: a post is running, one has succeeded, or one ended with an
  // unknown outcome.
  if (posting_ || posted_ || in_doubt_) return;
  posting_ = true;
  // Must be declared before the scope guard below. Locals are destroyed in reverse order, so the
  // guard can still call stay_disabled before busy gives the button back.
  BusyButtons busy({save_button});
  // Whatever ends the post, the flag and the button come back (the dialog stays usable), the button
  // only while nothing is posted or in doubt.
  const auto release = qScopeGuard([this, &busy] {
    posting_ = false;
    if (posted_ || in_doubt_) busy.stay_disabled();
  });
  try {
    post();
  } catch (const ApiRequestError &e) {
    fail(failure_title(e, title), e.message());
    // The server's refusal is definite here: the entries stay, no lasting flag is set and the user
    // may correct them and save again.
    if (!e.outcome_unknown()) return;
    // With a reloadable source the fresh quantities show what is still open, so saving need not be
    // blocked.
    if (open_source_) {
      reread_source();
      return;
    }
    // Nothing here can tell whether it was stored: no second post from this window.
    in_doubt_ = true;
    // fail has already put the bare message on this line; it is written again with the notice that
    // saving is stopped.
    message->setText(e.message() + u" "_s + IN_DOUBT_TEXT);
    return;
  } catch (const ValidationError &e) {
    fail(title, e.message());
    return;
  }
  // Set before accept and before the guard runs, so the button stays disabled after a success.
  posted_ = true;
  accept();
}

namespace {
// The remaining quantity of each grid line, by the reference of the source line kept in the first column.
std::map<std::string, Decimal> remaining_by_line(const QTableWidget *table, int column) {
  // Keys are the reference as JSON text, which keeps the number 7 apart from the text "7". Rows
  // without a stored line, a reference or a readable quantity are left out, and of two rows with
  // one reference the later counts.
  std::map<std::string, Decimal> out;
  for (int row = 0; row < table->rowCount(); ++row) {
    const QTableWidgetItem *source = table->item(row, 0);
    const QTableWidgetItem *remaining = table->item(row, column);
    if (!source || !remaining) continue;
    const Json line = parse_json_limited(source->data(Qt::UserRole).toString().toStdString());
    const std::optional<Decimal> quantity = Decimal::from_string(remaining->text().trimmed());
    if (line.is_object() && line.contains("reference") && quantity) out[line["reference"].dump()] = *quantity;
  }
  return out;
}
}  // namespace

void WorkflowDialog::reread_source() {
  if (!open_source_) return;
  // Copied first, because a loader may clear source_key_ before it reads the source again.
  const QString key = source_key_;
  if (key.isEmpty()) return;
  // Must be read before the loader runs, since the loader replaces the rows.
  const std::map<std::string, Decimal> before = remaining_by_line(table, open_source_->remaining_column);
  // The loader gets an object with nothing but the key, so it must not depend on other members of
  // the picked item.
  load_source_(Json{{"key", key.toStdString()}});
  if (source_key_.isEmpty()) return;  // it could not be read; the user was told
  const std::map<std::string, Decimal> after = remaining_by_line(table, open_source_->remaining_column);
  for (const auto &[line, quantity] : before) {
    const auto now = after.find(line);
    // A line that went from 10 to 6, or that is gone, shows that something was taken from it. An
    // unchanged or larger quantity says nothing, and the first match ends the search so the user
    // gets one message.
    if (now == after.end() || now->second < quantity) {
      information(this, u"Already saved"_s, open_source_->found_text);
      return;
    }
  }
}

void WorkflowDialog::reread_after_unknown_outcome(int remaining_column, const QString &found_text) {
  // Filling open_source_ is what switches run_post to reloading. It also needs follow_source to
  // have been called, because reread_source runs the loader stored there.
  open_source_ = OpenSource{remaining_column, found_text};
}

void WorkflowDialog::clear_source() {
  // Source and key are dropped together with the rows, so payload code cannot meet an old source
  // beside an empty grid. Removing the rows also deletes the widgets set in their cells.
  source_.reset();
  source_key_.clear();
  table->setRowCount(0);
}

void WorkflowDialog::follow_source(LovLineEdit *picker, std::function<void(const Json &)> load) {
  load_source_ = std::move(load);
  // The lambda reads load_source_ when the choice changes, so the picker and reread_source share
  // one loader. A second call of follow_source would replace the loader for the first picker as
  // well.
  connect(picker, &LovLineEdit::selection_changed, this,
          guarded([this](const Json &item) { load_source_(item); }));
}

QString WorkflowDialog::picked_key(const Json &item) {
  // A key that is not text counts as nothing picked.
  return item.is_object() && item.contains("key") && item["key"].is_string()
             ? QString::fromStdString(item["key"].get<std::string>())
             : QString();
}

void WorkflowDialog::set_columns(const ColumnPairs &columns, const std::optional<QString> &stretch_key) {
  QStringList headings;
  for (const auto &[key, heading] : columns) headings << heading;
  // The count has to come first: QTableWidget sets header labels only for columns that exist.
  table->setColumnCount(static_cast<int>(headings.size()));
  table->setHorizontalHeaderLabels(headings);
  configure_data_table(table, columns, stretch_key);
}

int WorkflowDialog::add_source_line(const Json &line, std::initializer_list<const char *> shown) {
  const int row = table->rowCount();
  table->insertRow(row);
  int column = 0;
  for (const char *key : shown) {
    QTableWidgetItem *item = value_item(line.value(key, Json()));
    // The complete line travels in the first cell, where source_line finds it. At least one field
    // must therefore be listed in shown, or the row would keep no line.
    if (column == 0) item->setData(Qt::UserRole, QString::fromStdString(line.dump()));
    table->setItem(row, column++, item);
  }
  return row;
}

Json WorkflowDialog::source_line(int row) const {
  // Holds only for rows made by add_source_line; another row may have no first cell or no stored
  // text to parse.
  return Json::parse(table->item(row, 0)->data(Qt::UserRole).toString().toStdString());
}

std::optional<Json> WorkflowDialog::read_source(const QString &path, const QString &title) {
  Json record;
  try {
    record = request(u"get"_s, path);
  } catch (const ApiRequestError &e) {
    // Only the key is cleared and source_ stays, which is enough for source_chosen to refuse a
    // post. An empty optional tells the caller that the user has already seen the failure.
    source_key_.clear();
    fail(title, e.message());
    return std::nullopt;
  }
  return record.is_object() ? record : Json::object();
}

bool WorkflowDialog::source_chosen() {
  // Both are tested because a failed read_source leaves the earlier source_ in place with an empty
  // key.
  const bool loaded = source_ && !source_key_.isEmpty();
  if (!loaded) fail(u"Validation"_s, u"Select the source document."_s);
  return loaded;
}

QDateEdit *WorkflowDialog::_date(QWidget *parent) {
  auto *field = new QDateEdit(QDate::currentDate(), parent);
  field->setCalendarPopup(true);
  field->setDisplayFormat(u"dd-MMM-yyyy"_s);
  return field;
}

QDoubleSpinBox *WorkflowDialog::_money(double maximum, QWidget *parent) {
  auto *field = new QDoubleSpinBox(parent);
  field->setDecimals(2);
  // Negative amounts cannot be entered, and a caller passes the largest amount allowed as the
  // maximum.
  field->setRange(0, maximum);
  field->setValue(0);
  return field;
}

QPlainTextEdit *WorkflowDialog::_notes(QWidget *parent) {
  auto *field = new QPlainTextEdit(parent);
  field->setMaximumHeight(80);
  return field;
}

Json WorkflowDialog::number_of(const QDoubleSpinBox *field) {
  // Taken from the two-decimal text and not from the raw double, so the number sent is the one the
  // user sees.
  return Json::parse(QString::number(field->value(), 'f', 2).toStdString());
}

Decimal WorkflowDialog::decimal_of(const QDoubleSpinBox *field) {
  // QString::number writes a point whatever the system's locale, so the text parses the same
  // everywhere.
  return Decimal::parse(QString::number(field->value(), 'f', 2));
}

double WorkflowDialog::field_value(const Json &value) {
  const QString text = value.is_string()
                           ? QString::fromStdString(value.get<std::string>())
                           : (value.is_number() ? QString::fromStdString(value.dump()) : QString());
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}

QString WorkflowDialog::member_path(const QString &path, const QString &reference) {
  return path + u'/' + api_path_segment(reference);
}

QTableWidgetItem *WorkflowDialog::value_item(const Json &value) {
  const QString text = value_text(value);
  auto *item = new QTableWidgetItem(text.isEmpty() ? u"0"_s : text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  // Lets the user read a text that a narrow column cuts off.
  item->setToolTip(item->text());
  return item;
}

Json WorkflowDialog::member_or_null(const Json &record, const char *key) {
  const Json v = record.is_object() ? record.value(key, Json()) : Json();
  // Only an empty text is turned into null; values such as 0 and false are kept as they are.
  return v.is_string() && v.get<std::string>().empty() ? Json() : v;
}

Json WorkflowDialog::array_member(const Json &answer, const char *key) {
  // Returns a copy, so the caller may move from it. An answer that is no object, or whose member
  // is no array, gives a loop with nothing to do.
  return answer.is_object() && answer.contains(key) && answer[key].is_array() ? answer[key] : Json::array();
}

Json WorkflowDialog::picked_or_null(const std::optional<QString> &picked) {
  // Depends on whether a value is present, not on its content: a present but empty text stays a
  // text.
  return picked ? Json(picked->toStdString()) : Json();
}

Json WorkflowDialog::text_or_null(const QString &text) {
  // Does not trim, so the caller must; a text of blanks would otherwise be sent as it is.
  return text.isEmpty() ? Json() : Json(text.toStdString());
}

std::string WorkflowDialog::iso_date(const QDate &date) {
  // The pattern is fixed and independent of the display format. An invalid date gives an empty
  // text.
  return date.toString(u"yyyy-MM-dd"_s).toStdString();
}
