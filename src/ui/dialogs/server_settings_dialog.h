#pragma once
// The dialog in which the user types the business's cloud API address, tests it over a client of its
// own, restores the production address and saves. Only addresses the address policy accepts are
// returned; the window applies the accepted one.
#include "core/worker.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class ServerSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  static inline const QString FAILURE_COLOR = QStringLiteral("#c62828");
  static inline const QString SUCCESS_COLOR = QStringLiteral("#1b7f3a");

  explicit ServerSettingsDialog(const QString &current_url, QWidget *parent = nullptr);

  // The field's text normalised, or nothing after showing the refusal.
  std::optional<QString> normalized_url();
  void test_connection();
  void reset_to_production();
  void save();

  // The accepted address; nothing until Save succeeds.
  std::optional<QString> selected_url;

  QLineEdit *url = nullptr;
  QLabel *status = nullptr;
  QPushButton *test_button = nullptr;
  QPushButton *save_button = nullptr;
  QPushButton *reset_button = nullptr;
  QPushButton *cancel_button = nullptr;

 private:
  void show_message(const QString &text, const QString &color);
  void set_testing(bool testing);

  WorkerSet *workers_;
};
