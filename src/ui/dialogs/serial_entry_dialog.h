#pragma once
// Collects exactly the required number of serial numbers for one line: generated as a padded
// sequence, expanded from a range, or scanned, pasted, typed or imported from a spreadsheet. Every
// source replaces the whole list. The dialog makes no server request.
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class SerialEntryDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SerialEntryDialog(int required_quantity, const QStringList &existing = {},
                             QWidget *parent = nullptr);

  int required_quantity() const { return required_quantity_; }
  // Exactly required_quantity() serials once the dialog was accepted.
  const QStringList &values() const { return values_; }

  void generate();
  void generate_range_values();
  void validate_capture();
  void import_file();
  void apply();
  void _show(const QStringList &list);

 Q_SIGNALS:
  void applied(const QStringList &values);

 protected:
  // Seams for the file choice and the warning box (tests replace them).
  virtual QString choose_import_file();
  virtual void show_warning(const QString &title, const QString &message);

 private:
  QWidget *build_generate_tab();
  QWidget *build_range_tab();
  QWidget *build_capture_tab();
  // Runs one source; a failure shows a warning titled `title` and leaves the list as it was.
  template <typename Source>
  void run_source(const QString &title, Source &&source);

  int required_quantity_;
  QStringList values_;

  QLabel *count_label_ = nullptr;
  QTabWidget *tabs_ = nullptr;
  QLineEdit *prefix_ = nullptr;
  QSpinBox *start_ = nullptr;
  QSpinBox *padding_ = nullptr;
  QLineEdit *suffix_ = nullptr;
  QLineEdit *separator_ = nullptr;
  QLineEdit *first_serial_ = nullptr;
  QLineEdit *last_serial_ = nullptr;
  QPlainTextEdit *capture_ = nullptr;
  QPlainTextEdit *preview_ = nullptr;
  QPushButton *apply_button_ = nullptr;
  QPushButton *cancel_button_ = nullptr;
};
