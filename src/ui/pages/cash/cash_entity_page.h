#pragma once
// One list screen of the cash and banking workspace: a server page of 20 records with a search
// field and a status filter, a toolbar gated by permission codes, status colours, a pager and a
// message line. It reads nothing until the user (or the shell) asks: Refresh, Enter, paging or an
// accepted entry form. Requests run on the UI thread through the workspace's service.
#include "core/json.h"
#include "ui/pages/cash/cash_management_page.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class CashManagementService;
class LovService;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CashEntityPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  using SavePathChooser = std::function<QString(QWidget *parent, const QString &title, const QString &proposed,
                                                const QString &filter)>;
  // The review reason asked for a reconciliation; nothing when cancelled.
  using ReasonAsker = std::function<std::optional<QString>(QWidget *parent)>;

  CashEntityPage(const QString &title, const QString &path, const QString &icon,
                 const QList<cash::ScreenColumn> &columns, CashManagementService *service, LovService *lov,
                 const QSet<QString> &permissions = {}, QWidget *parent = nullptr);

  void load() override;
  std::optional<QString> selected_reference() const;
  Json current_filters() const;

  void print_selected();
  void open_add();
  void view();
  void export_();
  void previous();
  void next();
  // "post or pay" stands for the screen's posting action.
  void workflow(const QString &action);
  void submit() { workflow(QStringLiteral("submit")); }
  void approve() { workflow(QStringLiteral("approve")); }
  void reject_record() { workflow(QStringLiteral("reject")); }
  void post() { workflow(QStringLiteral("post or pay")); }
  void reverse() { workflow(QStringLiteral("reverse")); }
  void cancel() { workflow(QStringLiteral("cancel")); }

  // The toolbar labels shown for a title and permission set, in order.
  static QStringList toolbar_for(const QString &title, const QSet<QString> &permissions);
  static QString export_file_name(const QString &title);
  static QString status_colour(const QString &status);

  const QString &title() const { return title_; }
  int page() const { return page_; }
  const Json &items() const { return items_; }
  const QHash<QString, QPushButton *> &toolbar_buttons() const { return toolbar_buttons_; }
  QLineEdit *search() const { return search_; }
  QComboBox *status_filter() const { return status_filter_; }
  QTableWidget *table() const { return table_; }
  QLabel *message() const { return message_; }
  QLabel *page_label() const { return page_label_; }

  SavePathChooser choose_save_path;
  ReasonAsker ask_review_reason;

 private:
  void show_rows();
  void review(const QString &decision);

  QString title_;
  QString path_;
  QList<cash::ScreenColumn> columns_;
  CashManagementService *service_;
  LovService *lov_;
  QSet<QString> permissions_;
  int page_ = 1;
  Json items_ = Json::array();
  QHash<QString, QPushButton *> toolbar_buttons_;
  QLineEdit *search_ = nullptr;
  QComboBox *status_filter_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *message_ = nullptr;
  QLabel *page_label_ = nullptr;
};
