#pragma once
// What belongs to this workstation alone, kept in the settings file: the cloud API address, theme and
// preferred printer; the receipt and printer settings with test prints; branding diagnostics. Holders
// of "ADMIN.SETTINGS.VIEW" also get the business's tax integration and business features as tabs.
#include "core/json.h"
#include "core/worker.h"
#include "ui/widgets/busy_buttons.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <optional>

class ApiClient;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class ThemeManager;

class DesktopSettingsPage : public QWidget {
  Q_OBJECT
 public:
  DesktopSettingsPage(ThemeManager *theme_manager, QWidget *parent = nullptr,
                      ApiClient *api_client = nullptr);

  void save();
  void test_connection();
  void save_receipt_settings();
  void reset_receipt_settings();
  void open_receipt_output_folder();
  void test_receipt_output(const QString &format);
  void refresh_branding();
  // The 25 receipt keys as the controls show them.
  Json _receipt_values() const;
  // The folder "Open output folder" uses for the controls as they stand.
  QString _output_folder() const;

  QTabWidget *tabs = nullptr;
  // General
  QLineEdit *api_url_edit = nullptr;
  QComboBox *theme_combo = nullptr;
  QLineEdit *preferred_printer_edit = nullptr;
  QPushButton *test_connection_button = nullptr;
  QPushButton *save_button = nullptr;
  // Receipt
  QComboBox *format_combo = nullptr;
  QComboBox *receipt_printer_combo = nullptr;
  QComboBox *a4_printer_combo = nullptr;
  QCheckBox *print_immediately_check = nullptr;
  QCheckBox *preview_check = nullptr;
  QCheckBox *pdf_fallback_check = nullptr;
  QLineEdit *output_folder_edit = nullptr;
  QSpinBox *copies_spin = nullptr;
  QSpinBox *feed_spin = nullptr;
  QPlainTextEdit *header_edit = nullptr;
  QPlainTextEdit *footer_edit = nullptr;
  QHash<QString, QCheckBox *> content_checks;
  QPushButton *save_receipt_button = nullptr;
  QPushButton *reset_receipt_button = nullptr;
  QLabel *receipt_message = nullptr;
  // Branding diagnostics
  QHash<QString, QLabel *> branding_rows;
  QPushButton *refresh_branding_button = nullptr;
  std::optional<BusyButtons> testing_;  // Test Connection while its check runs
  WorkerSet workers;

 Q_SIGNALS:
  void work_done();

 private:
  QWidget *build_general();
  QWidget *build_receipt();
  QWidget *build_branding();
  void fill_receipt(const Json &values);
  void _branding_refreshed(const Json &branding);
  void _connection_tested(bool connected, const QString &message);
  // The typed address normalised and put back into the field; nothing after a refusal was shown.
  std::optional<QString> normalized_address();

  ThemeManager *theme_manager_;
  ApiClient *client_;
};
