/*
 * Takes a spreadsheet through two steps: validate() reads the rows and has the service check them,
 * and import_rows() sends those same rows on. The link between the steps is rows_, validation_ and
 * validation_key_, which belong together; a change of file or mode calls clear_validation(), and
 * Import has to wait for a new answer. With job support the import starts as a background job that
 * a separate progress window follows, otherwise it is committed while the dialog waits. When the
 * answer to a job start is lost, the kept key lets the same start be asked for again.
 */
#include "ui/dialogs/spreadsheet_import_dialog.h"

#include "api/api_request_error.h"
#include "core/guarded.h"
#include "core/validation_error.h"
#include "platform/memory.h"
#include "services/spreadsheet_import_service.h"
#include "ui/dialogs/import_progress_dialog.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/reloadable_page.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The first text of each pair is shown and the second is stored as item data, which mode_value()
// reads for the service. The first pair is what the box selects at the start.
const QList<QPair<QString, QString>> SpreadsheetImportDialog::BRAND_MODES = {
    {u"Create New Only"_s, u"CREATE_NEW_ONLY"_s},
    {u"Create or Update"_s, u"CREATE_OR_UPDATE"_s},
    {u"Strict / All or Nothing"_s, u"STRICT"_s},
};

namespace {

// The busy cursor while the UI thread waits for a request.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack, and each set needs exactly one restore. A copy would
  // restore twice.
  BusyCursor(const BusyCursor &) = delete;
  BusyCursor &operator=(const BusyCursor &) = delete;
};

// Answers a reference in every case: to the member, or to a shared null when the record is no
// object or lacks the key. The reference points into the record, so the record must outlive it.
const Json &import_member(const Json &record, const char *key) {
  static const Json none;
  if (!record.is_object()) return none;
  auto it = record.find(key);
  return it == record.end() ? none : *it;
}

}  // namespace

SpreadsheetImportDialog::SpreadsheetImportDialog(const ImportService &service, const QString &entity,
                                                 const QString &title, const QString &initial_path,
                                                 QWidget *parent)
    : QDialog(parent), service_(service), entity_(entity), title_(title) {
  const QString heading_text = u"Import %1"_s.arg(title);
  setWindowTitle(heading_text);
  setMinimumSize(850, 560);

  auto *layout = new QVBoxLayout(this);
  auto *heading = plain_label(heading_text, this);
  heading->setObjectName(u"sectionTitle"_s);
  // The application sheet gives every widget one font size; a heading states its own.
  heading->setStyleSheet(u"font-size: 15pt; font-weight: 700;"_s);
  layout->addWidget(heading);

  auto *form = new QFormLayout;
  auto *file_row = new QHBoxLayout;
  file_ = new QLineEdit(initial_path, this);
  file_->setReadOnly(true);
  auto *choose = new QPushButton(u"Choose File"_s, this);
  choose->setAutoDefault(false);
  file_row->addWidget(file_, 1);
  file_row->addWidget(choose);
  form->addRow(u"File"_s, file_row);
  form->addRow(u"Entity"_s, plain_label(title, this));
  mode_ = new QComboBox(this);
  // Brands offer a choice of mode. For other entities the box holds the strict mode alone and is
  // disabled, so mode_value() still has a value to read.
  if (entity == u"brands") {
    for (const auto &[label, value] : BRAND_MODES) mode_->addItem(label, value);
  } else {
    mode_->addItem(u"Strict / All or Nothing"_s, u"STRICT"_s);
    mode_->setEnabled(false);
  }
  form->addRow(u"Import Mode"_s, mode_);
  layout->addLayout(form);

  auto *actions = new QHBoxLayout;
  validate_button_ = new QPushButton(u"Validate"_s, this);
  import_button_ = new QPushButton(u"Import"_s, this);
  import_button_->setEnabled(false);
  auto *template_button = new QPushButton(u"Download Template"_s, this);
  for (QPushButton *b : {validate_button_, import_button_, template_button}) {
    b->setAutoDefault(false);
    actions->addWidget(b);
  }
  actions->addStretch(1);
  layout->addLayout(actions);

  status_ = plain_label(u"Choose a spreadsheet, then validate it before importing."_s, this);
  status_->setWordWrap(true);
  // Long paths wrap onto a second line; the table gives way rather than the message.
  status_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // Room for two lines is reserved from the start: with a line spacing of 16 pixels the minimum is
  // 36.
  status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * 2 + 4);
  layout->addWidget(status_);
  view_progress_button_ = new QPushButton(u"View Progress"_s, this);
  view_progress_button_->setAutoDefault(false);
  view_progress_button_->hide();
  layout->addWidget(view_progress_button_, 0, Qt::AlignLeft);

  summary_ = plain_label(import_texts::summary_text({}), this);
  summary_->setObjectName(u"metricLabel"_s);
  layout->addWidget(summary_);

  table_ = new QTableWidget(0, 5, this);
  table_->setHorizontalHeaderLabels({u"Row"_s, import_texts::singular_title(title), u"Action / Field"_s,
                                     u"Result / Problem"_s, u"Message / How to fix"_s});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->hide();
  QHeaderView *header = table_->horizontalHeader();
  // The three narrow columns fit their contents, and the last two share the remaining width for
  // the longer texts.
  for (int c = 0; c < 3; ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(3, QHeaderView::Stretch);
  header->setSectionResizeMode(4, QHeaderView::Stretch);
  layout->addWidget(table_, 1);

  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto *close_button = new QPushButton(u"Close"_s, this);
  close_button->setAutoDefault(false);
  bottom->addWidget(close_button);
  layout->addLayout(bottom);

  connect(choose, &QPushButton::clicked, this, guarded([this] { choose_file(); }));
  connect(validate_button_, &QPushButton::clicked, this, guarded([this] { validate(); }));
  connect(import_button_, &QPushButton::clicked, this, guarded([this] { import_rows(); }));
  connect(template_button, &QPushButton::clicked, this, guarded([this] { download_template(); }));
  connect(view_progress_button_, &QPushButton::clicked, this, guarded([this] { view_progress(); }));
  connect(close_button, &QPushButton::clicked, this, guarded([this] { reject(); }));
  // Connected after the modes were added, since adding the first one already changes the current
  // index. A validation holds for one mode, so another choice discards it.
  connect(mode_, &QComboBox::currentIndexChanged, this, guarded([this] { clear_validation(); }));

  // Both calls wait for the event loop, so the constructor has finished before a file is read or a
  // warning box opens.
  if (!initial_path.trimmed().isEmpty()) QTimer::singleShot(0, this, guarded([this] { validate(); }));
  if (service_.has_job_support()) QTimer::singleShot(0, this, guarded([this] { lookup_running_job(); }));
}

// The timer is bound to the application object, because one bound to this dialog would be dropped
// together with it.
SpreadsheetImportDialog::~SpreadsheetImportDialog() {
  // A large file's rows and review table are freed after this body, and the allocator would keep the
  // pages they held for the rest of the session: hand them back once the window is gone.
  if (!rows_.empty()) QTimer::singleShot(0, QCoreApplication::instance(), &platform::release_free_memory);
}

QString SpreadsheetImportDialog::file_path() const { return file_->text(); }

QString SpreadsheetImportDialog::mode_value() const { return mode_->currentData().toString(); }

// Forgets the answer and its key and locks Import. rows_ may keep the old rows, but import_rows()
// does not use them without a validation_.
void SpreadsheetImportDialog::clear_validation() {
  validation_.reset();
  validation_key_.clear();
  import_button_->setEnabled(false);
}

void SpreadsheetImportDialog::choose_file() {
  const QString current = file_->text().trimmed();
  const QString chosen = choose_open_file(current.isEmpty() ? QString() : QFileInfo(current).absolutePath());
  // Cancelling keeps the present file and its validation. Any chosen file discards the validation,
  // even the same path again, as its contents may have changed.
  if (chosen.isEmpty()) return;
  file_->setText(chosen);
  clear_validation();
}

// Replaces the table with one row per entry; anything but an array empties it. Updates are
// switched off during the fill so that a long list is not repainted cell by cell.
void SpreadsheetImportDialog::show_details(const Json &entries) {
  table_->setUpdatesEnabled(false);
  table_->clearContents();
  const int count = entries.is_array() ? static_cast<int>(entries.size()) : 0;
  table_->setRowCount(count);
  for (int r = 0; r < count; ++r) {
    const import_texts::DetailCells cells = import_texts::detail_cells(entries[static_cast<std::size_t>(r)]);
    // This order must match the five header labels set in the constructor.
    const QString texts[5] = {cells.row, cells.label, cells.action, cells.result, cells.message};
    for (int c = 0; c < 5; ++c) table_->setItem(r, c, new QTableWidgetItem(texts[c]));
  }
  table_->setUpdatesEnabled(true);
}

// Results go into locals first and reach rows_, validation_ and validation_key_ together once the
// service has answered. A failure before that point clears the validation, so Import cannot run on
// a half-finished check.
void SpreadsheetImportDialog::validate() {
  QString path = file_->text().trimmed();
  if (path.isEmpty()) {
    // Without a file the button doubles as Choose File; the path is read again because
    // choose_file() reports through the field.
    choose_file();
    path = file_->text().trimmed();
    if (path.isEmpty()) return;
  }
  // A new validation: Import waits for its answer.
  import_button_->setEnabled(false);
  BusyButtons busy({validate_button_});

  Json rows;
  ImportValidation answer;
  try {
    // This cursor hides the button guard of the same name inside the try block. It is destroyed
    // before a handler runs, so the warning box appears with the normal cursor, and busy in the
    // handler means the buttons.
    BusyCursor busy;
    rows = SpreadsheetImportService::read_preview(path);
    const Json id_entries = SpreadsheetImportService::reject_numeric_ids(rows);
    // Refused ID columns stop here, before anything is sent to the service. The first message is
    // thrown to share the failure path below, with a fixed sentence in case the entry has none.
    if (!id_entries.empty()) {
      const Json &messages = import_member(id_entries.front(), "errors");
      throw ValidationError(messages.is_array() && !messages.empty()
                                ? QString::fromStdString(messages.front().get<std::string>())
                                : u"Numeric ID columns are forbidden."_s);
    }
    answer = service_.validate_import(entity_, rows, mode_value());
  } catch (const std::exception &error) {
    // The two error types of the application carry their text in message(); for the rest, what()
    // has to do.
    const QString message = [&] {
      if (auto *v = dynamic_cast<const ValidationError *>(&error)) return v->message();
      if (auto *a = dynamic_cast<const ApiRequestError *>(&error)) return a->message();
      return QString::fromUtf8(error.what());
    }();
    clear_validation();
    status_->setText(message);
    busy.release();
    show_warning(u"Import validation failed"_s, message);
    return;
  }
  rows_ = std::move(rows);
  validation_ = answer;
  // Each answered validation gets a new key, which start_job() sends with the rows. Repeated
  // starts from one validation therefore carry the same key, and a new validation counts as a new
  // import.
  validation_key_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
  busy.release();

  const Json &errors = import_member(answer, "errors");
  const bool has_errors = errors.is_array() && !errors.empty();
  // The table shows the problems if there are any, otherwise the planned actions.
  show_details(has_errors ? errors : import_member(answer, "details"));
  summary_->setText(import_texts::summary_text(
      import_texts::validation_summary(answer, static_cast<long long>(rows_.size()))));

  if (!has_errors) {
    status_->setText(u"Validation complete. Review the planned actions, then click Import."_s);
    import_button_->setEnabled(true);
    return;
  }
  const QString error_path = import_texts::error_workbook_path(path);
  const QString found =
      u"Validation found %1 issue(s). Correct the rows and validate again."_s.arg(errors.size());
  try {
    // Import stays disabled on this path. The workbook repeats the rows with their errors, so the
    // user can correct them outside the program.
    SpreadsheetImportService::write_error_workbook(error_path, rows_, errors);
    status_->setText(u"%1 Error workbook: %2"_s.arg(found, error_path));
  } catch (const ValidationError &error) {
    // The summary and the table already show every problem; only the file is missing.
    status_->setText(u"%1 The error workbook could not be written: %2"_s.arg(found, error.message()));
  }
}

void SpreadsheetImportDialog::import_rows() {
  if (!validation_) return;
  const Json &errors = import_member(*validation_, "errors");
  // The disabled button already prevents this; the check also covers a call that does not come
  // from the button.
  if (errors.is_array() && !errors.empty()) return;
  BusyButtons busy({import_button_});
  // Whatever the answer, these rows go no further without a new validation, unless the start is in
  // doubt: then Import asks again with the same key.
  if (service_.has_job_support()) {
    // start_job() answers true only when the start is still in doubt, and just then the button may
    // be pressed again.
    if (!start_job()) busy.stay_disabled();
    return;
  }
  busy.stay_disabled();

  ImportCommitResult result;
  try {
    // The wait cursor ends with the try block, so it is gone before a warning or the completion
    // message opens.
    BusyCursor busy;
    result = service_.commit_import(entity_, rows_, mode_value());
  } catch (const ApiRequestError &error) {
    // A service error can carry details for single rows, which replace the planned actions in the
    // table.
    show_details(error.details());
    status_->setText(error.message());
    // The button guard is let go before the box opens, because the box holds this method until the
    // user answers it.
    busy.release();
    show_warning(u"Import could not be completed"_s, error.message());
    return;
  } catch (const std::exception &error) {
    const QString message = QString::fromUtf8(error.what());
    status_->setText(message);
    busy.release();
    show_warning(u"Import could not be completed"_s, message);
    return;
  }
  busy.release();
  show_details(import_member(result, "details"));
  const QString text = import_texts::commit_text(result);
  show_information(u"Import Complete"_s, text);
  // The commit text may span several lines; the status line gets them joined by spaces.
  status_->setText(QString(text).replace(u'\n', u' '));
  accept();
}

// Starts the job and hands over to the progress window. The result says whether Import may be
// pressed again: false after a start or a clear refusal, and the answer of recover_lost_start()
// when the outcome is unknown.
bool SpreadsheetImportDialog::start_job() {
  try {
    ImportJob job;
    {
      // The inner block ends the wait cursor before follow_job() opens the progress window.
      BusyCursor busy;
      job = service_.start_import_job(entity_, rows_, mode_value(), validation_key_);
    }
    follow_job(job);
  } catch (const ApiRequestError &error) {
    if (error.outcome_unknown()) return recover_lost_start();
    // Refused, or never sent: no job was started, and a new import needs a new validation (a new key).
    show_details(error.details());
    status_->setText(error.message());
  } catch (const std::exception &error) {
    status_->setText(QString::fromUtf8(error.what()));
  }
  return false;
}

// Settles a start whose answer was lost, in two steps. It first looks for a running job of this
// entity that matches the key, then repeats the start with the same rows, mode and key. True means
// that the outcome is still unknown and the button must stay usable.
bool SpreadsheetImportDialog::recover_lost_start() {
  BusyCursor busy;
  try {
    const ImportJob running = service_.active_import_job(entity_);
    const Json &key = import_member(running, "idempotency_key");
    // A job that reports no key is taken as this one. A job with a different key belongs to
    // another import, so its progress is not shown as the user's own.
    const bool ours = key.is_null() ||
                      (key.is_string() && QString::fromStdString(key.get<std::string>()) == validation_key_);
    if (import_texts::job_is_running(running) && ours) {
      follow_job(running);
      return false;
    }
  } catch (const std::exception &) {
    // Not known yet: asking again with the same key settles it.
  }
  try {
    follow_job(service_.start_import_job(entity_, rows_, mode_value(), validation_key_));
  } catch (const ApiRequestError &error) {
    if (error.outcome_unknown()) {
      // Still not known. The rows, the mode and the key are kept, so another press cannot start a
      // second import of this file.
      status_->setText(
          u"The import may already have started. Press Import to check again; this file will not be imported twice."_s);
      return true;
    }
    // A definite refusal ends the doubt, so false is returned and the rows need a new validation.
    show_details(error.details());
    status_->setText(error.message());
  } catch (const std::exception &error) {
    status_->setText(QString::fromUtf8(error.what()));
  }
  return false;
}

void SpreadsheetImportDialog::follow_job(const ImportJob &job) {
  // Set before accept(), so that code reacting to the closing dialog already sees it.
  job_started_ = true;
  const Json &reference = import_member(job, "job_reference");
  // A job without a text reference opens the progress window with an empty one.
  open_progress(reference.is_string() ? QString::fromStdString(reference.get<std::string>()) : QString());
  accept();
}

void SpreadsheetImportDialog::open_progress(const QString &job_reference) {
  // The progress window belongs to the page and not to this dialog, so it stays open after
  // accept() closes the import dialog.
  QWidget *page = parentWidget();
  auto *window = new ImportProgressDialog(service_, title_, job_reference, page);
  if (page) {
    // The page may or may not offer these two interfaces, hence the casts: one lets it hold the
    // window, the other lets it reload when the job completes. The page is the context of the
    // connection, so the reload is not called once the page is gone.
    if (auto *host = dynamic_cast<ImportProgressHost *>(page)) host->_import_progress_dialog = window;
    if (auto *reloadable = dynamic_cast<ReloadablePage *>(page))
      connect(window, &ImportProgressDialog::completed, page, guarded([reloadable] { reloadable->load(); }));
  } else {
    // Without a page there is no parent to delete the window, so it deletes itself on closing.
    window->setAttribute(Qt::WA_DeleteOnClose);
  }
  window->setModal(false);
  window->show();
}

// Asks in a worker whether an import of this entity is already running, so that opening the dialog
// does not wait for the server. If one runs, its state is shown, View Progress appears and Import
// is disabled.
void SpreadsheetImportDialog::lookup_running_job() {
  if (!service_.has_job_support()) return;
  // The window's client, not the calling page's service, which a sign-out can delete first.
  ApiClient *client = &service_.import_client();
  const QString entity = entity_;
  run_worker(
      this, workers_, [client, entity] { return QVariant::fromValue(import_jobs::active(*client, entity)); },
      [this](const QVariant &result) {
        const ImportJob job = result.value<Json>();
        if (!import_texts::job_is_running(job)) return;
        running_job_ = job;
        status_->setText(import_texts::running_job_text(job));
        view_progress_button_->show();
        import_button_->setEnabled(false);
      },
      [](const QString &) {});  // a failed look-up changes nothing
}

void SpreadsheetImportDialog::view_progress() {
  const Json &reference = import_member(running_job_, "job_reference");
  // Unlike follow_job(), this opens nothing without a reference, since there would be no job to
  // look up.
  if (!reference.is_string()) return;
  open_progress(QString::fromStdString(reference.get<std::string>()));
}

void SpreadsheetImportDialog::download_template() {
  const QString path = choose_save_file(u"%1-import-template.xlsx"_s.arg(entity_));
  if (path.isEmpty()) return;
  try {
    BusyCursor busy;
    // The template content is requested from the service first and then written. A failure in
    // either step ends in the same warning, and the status line is changed only after success.
    SpreadsheetImportService::write_template(path, title_, service_.template_(entity_));
  } catch (const ApiRequestError &error) {
    show_warning(u"Template failed"_s, error.message());
    return;
  } catch (const ValidationError &error) {
    show_warning(u"Template failed"_s, error.message());
    return;
  } catch (const std::exception &error) {
    show_warning(u"Template failed"_s, QString::fromUtf8(error.what()));
    return;
  }
  status_->setText(u"Template saved to %1"_s.arg(path));
}

QString SpreadsheetImportDialog::choose_open_file(const QString &start_folder) {
  return QFileDialog::getOpenFileName(this, u"Select import file"_s, start_folder,
                                      u"Spreadsheet Files (*.csv *.xlsx)"_s);
}

// The proposed name comes from the entity, as in brands-import-template.xlsx; an empty answer
// means that the user cancelled.
QString SpreadsheetImportDialog::choose_save_file(const QString &proposed_name) {
  return QFileDialog::getSaveFileName(this, u"Download Import Template"_s, proposed_name,
                                      u"Excel Workbook (*.xlsx)"_s);
}

void SpreadsheetImportDialog::show_warning(const QString &title, const QString &message) {
  QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
  // The message can contain file paths, cell values and server text, which must appear literally
  // and not as rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void SpreadsheetImportDialog::show_information(const QString &title, const QString &message) {
  QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
