#pragma once
// What one user may reach, each as a check list of every candidate saved as a whole: companies or
// branches with an access box and at most one default, and roles. Saving sends the whole set, plus the
// user's assignments whose targets the list did not hold, so nothing unseen is stripped. Save stays
// disabled until a load for the chosen user succeeded. Requests run on the UI thread.
#include "core/json.h"
#include "ui/pages/page_contract.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class AdminService;
class LovService;
class PopupLov;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

class DualAssignmentPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  DualAssignmentPage(LovService *lov, AdminService *service, const QString &title = QStringLiteral("User Access Assignment"),
                     const QString &target = QStringLiteral("companies"),
                     const QString &endpoint = QStringLiteral("user-companies"), QWidget *parent = nullptr);

  void load() override;
  void clear();
  void _default_changed(int row, bool checked);
  void assign();

  // The body's list as the next save sends it.
  Json assignments() const;

  AdminService *service() const { return service_; }
  const QString &endpoint() const { return endpoint_; }
  const QString &target_name() const { return target_name_; }
  const Json &items() const { return items_; }
  PopupLov *user() const { return user_; }
  QTableWidget *table() const { return table_; }
  QCheckBox *access_box(int row) const;
  QCheckBox *default_box(int row) const;
  QPushButton *save_button() const { return save_button_; }

 private:
  bool branches() const { return target_name_ == QStringLiteral("branches"); }

  AdminService *service_;
  QString endpoint_;
  QString target_name_;
  Json items_ = Json::array();
  PopupLov *user_ = nullptr;
  QTableWidget *table_ = nullptr;
  QPushButton *save_button_ = nullptr;
  std::vector<QCheckBox *> access_;
  std::vector<QCheckBox *> defaults_;
  Json unlisted_ = Json::array();  // the user's assignments of targets the list lacks
};

class UserRoleAssignmentPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  UserRoleAssignmentPage(LovService *lov, AdminService *service, QWidget *parent = nullptr);

  void load() override;
  void clear();
  void assign();

  // The references the next save sends.
  QStringList references() const;

  AdminService *service() const { return service_; }
  const Json &items() const { return items_; }
  PopupLov *user() const { return user_; }
  QTableWidget *table() const { return table_; }
  QLabel *message() const { return message_; }
  QCheckBox *assigned_box(int row) const;
  QPushButton *save_button() const { return save_button_; }

 private:
  AdminService *service_;
  Json items_ = Json::array();
  PopupLov *user_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *message_ = nullptr;
  QPushButton *save_button_ = nullptr;
  std::vector<QCheckBox *> assigned_;
  QStringList unlisted_;  // the user's roles the role list lacks
};
