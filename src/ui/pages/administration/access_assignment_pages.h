#pragma once
// What one user may reach, each as a check list of every candidate saved as a whole: companies or
// branches with an access box and at most one default, and roles. Saving sends the whole set, plus the
// user's assignments whose targets the list did not hold, so nothing unseen is stripped. Save stays
// disabled until a load for the chosen user succeeded. Requests run on the UI thread.
#include "core/json.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class AdminService;
class LovService;
class PopupLov;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

// The frame both pages share: a heading and a line, the user picker, the grid, and Save beside a
// second button that reads the user's set again. Choosing a user loads that user's set.
class UserAccessPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  virtual void assign() = 0;

  const Json &items() const { return items_; }
  PopupLov *user() const { return user_; }
  QTableWidget *table() const { return table_; }
  QPushButton *save_button() const { return save_button_; }

 protected:
  // The user's rows by target reference, and the targets in first-seen order; a later row of the same
  // target wins.
  struct HeldRows {
    explicit HeldRows(const Json &rows);
    QHash<QString, Json> by_target;
    QStringList order;
  };
  using RowFill = std::function<void(int row, const Json &record, const Json *held)>;

  // The picker is made here; the page places it, its grid and its lines.
  UserAccessPage(LovService *lov, AdminService *service, const QString &title, const QString &line,
                 QWidget *parent);
  // Save (disabled until a load succeeds) and the reading button, at the end of the layout so far.
  void add_buttons(const QString &save_text, const QString &reload_text, const QString &reload_icon);
  // Runs `send` for the chosen user with Save disabled; without a user the user is told `no_user` and
  // nothing is sent. True when it was sent; a failure is shown as "Assignment failed".
  bool save_for_user(const QString &no_user, const std::function<void(const QString &user)> &send);
  // Shows `listed` as the grid's rows (its items): `fill` gets each row, its record and the user's row
  // for that record (null when the user has none). Answers the held targets the list lacks, in order.
  QStringList show_listed(const Json &listed, const HeldRows &held, const RowFill &fill);

  AdminService *service_;
  Json items_ = Json::array();
  PopupLov *user_ = nullptr;
  QTableWidget *table_ = nullptr;
  QPushButton *save_button_ = nullptr;
  QVBoxLayout *layout_ = nullptr;
};

class DualAssignmentPage : public UserAccessPage {
  Q_OBJECT
 public:
  DualAssignmentPage(LovService *lov, AdminService *service,
                     const QString &title = QStringLiteral("User Access Assignment"),
                     const QString &target = QStringLiteral("companies"),
                     const QString &endpoint = QStringLiteral("user-companies"), QWidget *parent = nullptr);

  void load() override;
  void clear();
  void _default_changed(int row, bool checked);
  void assign() override;

  // The body's list as the next save sends it.
  Json assignments() const;

  const QString &endpoint() const { return endpoint_; }
  const QString &target_name() const { return target_name_; }
  QCheckBox *access_box(int row) const;
  QCheckBox *default_box(int row) const;

 private:
  bool branches() const { return target_name_ == QStringLiteral("branches"); }

  QString endpoint_;
  QString target_name_;
  std::vector<QCheckBox *> access_;
  std::vector<QCheckBox *> defaults_;
  Json unlisted_ = Json::array();  // the user's assignments of targets the list lacks
};

class UserRoleAssignmentPage : public UserAccessPage {
  Q_OBJECT
 public:
  UserRoleAssignmentPage(LovService *lov, AdminService *service, QWidget *parent = nullptr);

  void load() override;
  void clear();
  void assign() override;

  // The references the next save sends.
  QStringList references() const;

  QLabel *message() const { return message_; }
  QCheckBox *assigned_box(int row) const;

 private:
  QLabel *message_ = nullptr;
  std::vector<QCheckBox *> assigned_;
  QStringList unlisted_;  // the user's roles the role list lacks
};
