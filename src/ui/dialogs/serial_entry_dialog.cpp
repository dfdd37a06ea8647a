/*
 * Gathers a list of serial numbers from one of several sources and releases it when its length is
 * exactly the required quantity. Each source goes through run_source(), which turns a
 * ValidationError into a warning and otherwise hands the new list to _show(). _show() is the
 * single place that replaces values_, and it refreshes the counter and the preview with it.
 * apply() checks the count, emits the list and accepts the dialog.
 */
#include "ui/dialogs/serial_entry_dialog.h"

#include "core/guarded.h"
#include "core/validation_error.h"
#include "services/serial_numbers.h"
#include "services/spreadsheet_import_service.h"
#include "ui/icons/icon_manager.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The required quantity is fixed for the life of the dialog; generate() uses it as the number of
// serials to make and apply() as the number to demand.
SerialEntryDialog::SerialEntryDialog(int required_quantity, const QStringList &existing, QWidget *parent)
    : QDialog(parent), required_quantity_(required_quantity) {
  setWindowTitle(u"Serial Number Entry"_s);
  resize(720, 580);

  auto *layout = new QVBoxLayout(this);
  count_label_ = new QLabel(this);
  count_label_->setTextFormat(Qt::PlainText);
  count_label_->setObjectName(u"count"_s);
  layout->addWidget(count_label_);

  // The pages are built without a parent, and the tab widget takes ownership of them in addTab().
  tabs_ = new QTabWidget(this);
  tabs_->addTab(build_generate_tab(), u"Auto Generate"_s);
  tabs_->addTab(build_range_tab(), u"Range"_s);
  tabs_->addTab(build_capture_tab(), u"Scan / Paste / Manual"_s);
  layout->addWidget(tabs_, 1);

  preview_ = new QPlainTextEdit(this);
  preview_->setReadOnly(true);
  preview_->setObjectName(u"preview"_s);
  layout->addWidget(preview_, 1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  apply_button_ = new QPushButton(IconManager::get(u"save"_s), u"Apply"_s, this);
  cancel_button_ = new QPushButton(IconManager::get(u"clear"_s), u"Cancel"_s, this);
  apply_button_->setDefault(true);
  buttons->addWidget(apply_button_);
  buttons->addWidget(cancel_button_);
  layout->addLayout(buttons);
  connect(apply_button_, &QPushButton::clicked, this, guarded([this](bool) { apply(); }));
  connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);

  // This has to follow the creation of the counter and the preview, since _show() writes to both.
  // Serials entered earlier thus count at once, and Apply works without generating again.
  _show(existing);
}

QWidget *SerialEntryDialog::build_generate_tab() {
  auto *page = new QWidget;
  auto *form = new QFormLayout(page);
  prefix_ = new QLineEdit(page);
  start_ = new QSpinBox(page);
  // The start is limited to nine digits, which fits the int of the spin box. The padding is set
  // separately and may be wider than the number.
  start_->setRange(0, 999999999);
  start_->setValue(1);
  padding_ = new QSpinBox(page);
  padding_->setRange(1, 20);
  padding_->setValue(5);
  suffix_ = new QLineEdit(page);
  separator_ = new QLineEdit(page);
  prefix_->setObjectName(u"prefix"_s);
  start_->setObjectName(u"start"_s);
  padding_->setObjectName(u"padding"_s);
  suffix_->setObjectName(u"suffix"_s);
  separator_->setObjectName(u"separator"_s);
  auto *button = new QPushButton(IconManager::get(u"serials"_s), u"Generate"_s, page);
  form->addRow(u"Prefix"_s, prefix_);
  form->addRow(u"Starting Number"_s, start_);
  form->addRow(u"Padding"_s, padding_);
  form->addRow(u"Suffix"_s, suffix_);
  form->addRow(u"Separator"_s, separator_);
  form->addRow(button);
  connect(button, &QPushButton::clicked, this, guarded([this](bool) { generate(); }));
  return page;
}

QWidget *SerialEntryDialog::build_range_tab() {
  auto *page = new QWidget;
  auto *form = new QFormLayout(page);
  first_serial_ = new QLineEdit(page);
  last_serial_ = new QLineEdit(page);
  first_serial_->setObjectName(u"first_serial"_s);
  last_serial_->setObjectName(u"last_serial"_s);
  auto *button = new QPushButton(IconManager::get(u"serials"_s), u"Generate Range"_s, page);
  form->addRow(u"First Serial"_s, first_serial_);
  form->addRow(u"Last Serial"_s, last_serial_);
  form->addRow(button);
  connect(button, &QPushButton::clicked, this, guarded([this](bool) { generate_range_values(); }));
  return page;
}

QWidget *SerialEntryDialog::build_capture_tab() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(u"Serial Numbers"_s, page));
  capture_ = new QPlainTextEdit(page);
  capture_->setObjectName(u"capture"_s);
  capture_->setPlaceholderText(
      u"Scan one per line or paste newline, comma, semicolon or tab separated serials"_s);
  layout->addWidget(capture_, 1);
  auto *row = new QHBoxLayout;
  auto *validate = new QPushButton(IconManager::get(u"activate"_s), u"Validate Capture"_s, page);
  auto *import = new QPushButton(IconManager::get(u"import"_s), u"Import XLSX / CSV"_s, page);
  row->addWidget(validate);
  row->addWidget(import);
  row->addStretch(1);
  layout->addLayout(row);
  connect(validate, &QPushButton::clicked, this, guarded([this](bool) { validate_capture(); }));
  connect(import, &QPushButton::clicked, this, guarded([this](bool) { import_file(); }));
  return page;
}

// The source runs at once and its result stays in a local until it has succeeded, so values_ is
// not touched by a source that throws. Only ValidationError is handled here; other exceptions
// travel on to the guarded click handler.
template <typename Source>
void SerialEntryDialog::run_source(const QString &title, Source &&source) {
  QStringList made;
  try {
    made = source();
  } catch (const ValidationError &error) {
    show_warning(title, error.message());
    return;
  }
  _show(made);
}

void SerialEntryDialog::generate() {
  run_source(u"Serial generation"_s, [this] {
    return serial_service::generate_serials(prefix_->text(), start_->value(), padding_->value(),
                                            required_quantity_, suffix_->text(), separator_->text());
  });
}

// The number of serials follows from the two ends and not from the required quantity. A range of
// the wrong length is still shown, and apply() refuses it.
void SerialEntryDialog::generate_range_values() {
  run_source(u"Serial range"_s,
             [this] { return serial_service::generate_range(first_serial_->text(), last_serial_->text()); });
}

void SerialEntryDialog::validate_capture() {
  run_source(u"Serial capture"_s, [this] { return serial_service::parse_serials(capture_->toPlainText()); });
}

// Reads the serial column of a spreadsheet and passes its cells to the same parser as scanned or
// pasted text, so both inputs follow one set of rules.
void SerialEntryDialog::import_file() {
  const QString path = choose_import_file();
  // The file dialog returns an empty path when the user cancels; the current list then stays.
  if (path.isEmpty()) return;
  // Capturing the path by reference is enough because run_source() calls the lambda before it
  // returns.
  run_source(u"Serial import"_s, [&path] {
    const Json rows = SpreadsheetImportService::read_preview(path);
    const Json refused = SpreadsheetImportService::reject_numeric_ids(rows);
    // One refused entry stops the whole import. Its first message is thrown so that run_source()
    // shows it like any other validation failure.
    if (!refused.empty())
      throw ValidationError(SpreadsheetImportService::cell_text(refused.front()["errors"].front()));
    static const char *const columns[] = {"Serial Number", "SERIAL_NUMBER", "serial_number"};
    QStringList values;
    for (const Json &row : rows) {
      // The first of the three headings that the row contains decides, even if its cell is empty;
      // the break keeps a row from adding more than one cell. A row with none of the headings adds
      // nothing.
      for (const char *column : columns) {
        if (!row.contains(column)) continue;
        const Json &value = row[column];
        if (!value.is_null() && !(value.is_string() && value.get_ref<const std::string &>().empty()))
          values.append(SpreadsheetImportService::cell_text(value).trimmed());
        break;
      }
    }
    // Joining with newlines puts each cell on its own line, the form in which scans reach
    // parse_serials().
    return serial_service::parse_serials(values.join(u'\n'));
  });
}

void SerialEntryDialog::apply() {
  // Too many is refused just like too few: with 5 required, both 4 and 6 keep the dialog open. The
  // refusal replaces the counter text until the next _show() writes it again.
  if (values_.size() != required_quantity_) {
    count_label_->setText(u"Exactly %1 serial numbers are required; %2 supplied."_s.arg(required_quantity_)
                              .arg(values_.size()));
    return;
  }
  // Emitted before accept(), so a receiver connected directly has the list before the dialog
  // finishes.
  Q_EMIT applied(values_);
  accept();
}

void SerialEntryDialog::_show(const QStringList &list) {
  values_ = list;
  count_label_->setText(u"Captured %1 / %2"_s.arg(values_.size()).arg(required_quantity_));
  QStringList lines;
  // Up to 20 serials are listed in full. Of 25, the preview shows 1 to 10, an ellipsis line and 16
  // to 25, while values_ keeps all 25.
  if (values_.size() <= 20) {
    lines = values_;
  } else {
    lines = values_.mid(0, 10);
    lines.append(u"…"_s);
    lines.append(values_.mid(values_.size() - 10));
  }
  preview_->setPlainText(lines.join(u'\n'));
}

QString SerialEntryDialog::choose_import_file() {
  return QFileDialog::getOpenFileName(this, u"Import Serial Numbers"_s, QString(),
                                      u"Spreadsheet Files (*.xlsx *.csv)"_s);
}

void SerialEntryDialog::show_warning(const QString &title, const QString &message) {
  // File names and cell values reach this text: never let them turn into markup.
  QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
