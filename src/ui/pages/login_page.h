#pragma once
// The sign-in page: the product's identity on the left, the sign-in form on the right. It guards
// against empty fields and double submission, shows the Caps Lock state while the password is typed,
// and carries one status line for the connection, the sign-in progress and failures. No network work:
// it emits intents and the window answers through set_busy, show_error and show_connection.
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class BrandLogo;

class LoginPage : public QWidget {
  Q_OBJECT
 public:
  explicit LoginPage(QWidget *parent = nullptr);

  void submit();
  void set_busy(bool busy);
  void show_error(const QString &message);
  void show_connection(const QString &message, bool connected = true);

  // The sentence shown for a sign-in failure: one of two fixed sentences when a marker matches,
  // else the message itself.
  static QString failure_text(const QString &message);

  bool submitting() const { return _submitting; }
  bool caps_lock_on() const { return _caps_lock_on; }

  QLineEdit *tenant = nullptr;
  QLineEdit *username = nullptr;
  QLineEdit *password = nullptr;
  QPushButton *show_password = nullptr;
  QLabel *caps_warning = nullptr;
  QCheckBox *remember = nullptr;
  QPushButton *login = nullptr;
  QLabel *status = nullptr;
  QFrame *connection_dot = nullptr;
  QPushButton *connection_settings = nullptr;
  BrandLogo *logo = nullptr;

 Q_SIGNALS:
  void login_requested(const QString &tenant, const QString &username, const QString &password,
                       bool remember);
  void server_settings_requested();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // The theme may have changed while the page was hidden (switched in the workspace): it is drawn in
  // the current one, so the wordmark chosen for the theme sits on that theme's panel.
  void showEvent(QShowEvent *event) override;

 private:
  // Styles the page and its glyphs in the theme now active, when it is not the one they have.
  void apply_theme();
  QString styled_for_;
  void set_status(const QString &state, const QString &text);
  void set_dot(bool connected);
  void toggle_password(bool visible);

  bool _submitting = false;
  bool _caps_lock_on = false;
};
