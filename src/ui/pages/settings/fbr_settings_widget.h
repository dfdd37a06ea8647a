#pragma once
// The business's tax-authority (FBR) digital invoicing: settings and credential (sent, never shown),
// a status card, connection test, invoice readiness, and the submissions with the actions each status
// allows. Every request runs on a pool worker; the page hosting it adds the restaurant setup tab.
#include "core/json.h"
#include "core/worker.h"
#include "ui/widgets/busy_buttons.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class ApiClient;
class FbrSettingsService;
class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

// "SN001" .. "SN028".
QStringList fbr_scenario_ids();
// A detail value as the dialog shows it: a text unchanged; anything else as JSON indented by two with
// \u escapes, values under secret-named keys shown as "••••"; nothing, an empty list or object, zero
// or false as "{}".
QString fbr_detail_text(const Json &value);

class FbrSettingsWidget : public QWidget {
  Q_OBJECT
 public:
  static inline const QStringList STATUS_ROWS = {QStringLiteral("Environment"),
                                                 QStringLiteral("Configuration"),
                                                 QStringLiteral("Token"),
                                                 QStringLiteral("Seller Details"),
                                                 QStringLiteral("Product Mapping Readiness"),
                                                 QStringLiteral("HS Mapping"),
                                                 QStringLiteral("UOM Mapping"),
                                                 QStringLiteral("Rate Mapping"),
                                                 QStringLiteral("Sale Type Mapping"),
                                                 QStringLiteral("Scenario Mapping"),
                                                 QStringLiteral("Last Connection Test")};

  explicit FbrSettingsWidget(ApiClient *api_client, QWidget *parent = nullptr);

  void reload();
  void save();
  void test_connection();
  void check_readiness();
  // The settings body of the controls as they stand.
  Json _settings_body() const;

  // Whether the user holds the edit right; without it the form is read-only.
  const bool can_edit;
  QCheckBox *enable_switch = nullptr;
  QLabel *disabled_label = nullptr;
  QLabel *read_only_label = nullptr;
  QFrame *settings_card = nullptr;
  QComboBox *environment_combo = nullptr;
  QComboBox *default_scenario_combo = nullptr;
  QLineEdit *ntn_edit = nullptr;
  QLineEdit *business_name_edit = nullptr;
  QLineEdit *province_edit = nullptr;
  QLineEdit *address_edit = nullptr;
  QLineEdit *integrator_edit = nullptr;
  QLineEdit *token_edit = nullptr;
  QFrame *status_card = nullptr;
  QHash<QString, QLabel *> status_rows;
  QPushButton *test_button = nullptr;
  QPushButton *readiness_button = nullptr;
  QPushButton *save_button = nullptr;
  QWidget *lookup_row = nullptr;
  QLineEdit *invoice_edit = nullptr;
  QComboBox *lookup_scenario = nullptr;
  QTableWidget *submissions_table = nullptr;
  QLabel *message_label = nullptr;
  WorkerSet workers;

  // Opens the detail dialog modally; tests answer it through the event loop.
  std::function<void(QDialog &)> show_dialog;
  // Asks before an action that reaches the production tax authority; true to go on.
  std::function<bool(const QString &question)> confirm;

 Q_SIGNALS:
  // A request reported and its handling ran (tests wait on it).
  void request_done();

 private:
  using Call = std::function<Json(FbrSettingsService &)>;
  void _toggle_fields(bool enabled);
  void _apply_rights();
  // The message line, scrolled into view.
  void show_message(const QString &text);
  void _run(Call call, std::function<void(const Json &)> on_success,
            const QString &fixed_failure = QString());
  void _loaded(const Json &settings);
  void _submissions_loaded(const Json &answer);
  // A row's step ("view", "validate", "post", "retry"); `caption` is its button's text.
  void _submission_action(const QString &action, const QString &caption, const Json &record);
  void _readiness_loaded(const Json &answer);
  void _detail_loaded(const Json &detail);
  void set_busy(bool busy);

  ApiClient *client_;
  std::optional<BusyButtons> busy_;  // Save and Test while a request runs
};

// The widget in a scroll area that follows its size, as both host tabs show it.
QWidget *fbr_settings_tab(ApiClient *api_client, QWidget *parent);

class BusinessTaxIntegrationPage : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessTaxIntegrationPage(ApiClient *client, QWidget *parent = nullptr);
  QTabWidget *tabs = nullptr;
};
