#pragma once
// Removes chosen kinds of business data of the signed-in tenant: the client names the scopes and
// confirms (typed word, current password, final yes); the server works out and removes the records.
#include "core/json.h"

#include <QDialog>
#include <QMap>
#include <QString>
#include <utility>
#include <vector>

class ApiClient;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class BusinessDataResetDialog : public QDialog {
  Q_OBJECT
 public:
  // (label, code) in display order; "ALL_BUSINESS_DATA" excludes every other scope.
  static const std::vector<std::pair<QString, QString>> SCOPES;

  explicit BusinessDataResetDialog(ApiClient &client, QWidget *parent = nullptr, bool embedded = false);

  // The ticked codes in SCOPES order.
  QStringList selected_scopes() const;
  // {"scopes", "preserve_terminals"}.
  Json _base_payload() const;
  void _scope_changed(const QString &code, bool checked);
  // "Review Counts".
  void preview();
  // "Reset Selected Business Data".
  void execute();

  // "Name Kind: 3, Other Kind: 1" of a counts record, sorted by kind; empty text when there is none.
  static QString counts_text(const Json &counts, const QString &separator);

  QCheckBox *scope_box(const QString &code) const { return scopes_.value(code); }
  QCheckBox *preserve_box() const { return preserve_; }
  QLineEdit *confirmation_edit() const { return confirmation_; }
  QLineEdit *password_edit() const { return password_; }
  QLabel *consequences_label() const { return consequences_; }
  QLabel *result_label() const { return result_; }
  QPushButton *preview_button() const { return preview_button_; }
  QPushButton *reset_button() const { return reset_button_; }
  QPushButton *cancel_button() const { return cancel_button_; }

 protected:
  // The "Final confirmation" question; tests answer it.
  virtual bool _confirm();
  // The "Reset completed" box.
  virtual void _completed(const QString &text);

 private:
  ApiClient &client_;
  bool embedded_;
  bool in_progress_ = false;
  QMap<QString, QCheckBox *> scopes_;
  QCheckBox *preserve_ = nullptr;
  QLineEdit *confirmation_ = nullptr;
  QLineEdit *password_ = nullptr;
  QLabel *consequences_ = nullptr;
  QLabel *result_ = nullptr;
  QPushButton *preview_button_ = nullptr;
  QPushButton *reset_button_ = nullptr;
  QPushButton *cancel_button_ = nullptr;
};
