#pragma once
// One list screen of the cash and banking workspace: a server page of 20 records with a search
// field and a status filter, a toolbar gated by permission codes, status colours, a pager and a
// message line. It reads nothing until the user (or the shell) asks: Refresh, Enter, paging or an
// accepted entry form. Requests run on the UI thread through the workspace's service.
#include "ui/pages/common/list_screen.h"

#include <QSet>
#include <functional>
#include <optional>

class CashManagementService;
class LovService;
class QDateEdit;

class CashEntityPage : public ListScreen {
  Q_OBJECT
 public:
  // The review reason asked for a reconciliation; nothing when cancelled.
  using ReasonAsker = std::function<std::optional<QString>(QWidget *parent)>;

  CashEntityPage(const QString &title, const QString &path, const QString &icon,
                 const QList<ScreenColumn> &columns, CashManagementService *service, LovService *lov,
                 const QSet<QString> &permissions = {}, QWidget *parent = nullptr);

  Json current_filters() const;

  void open_add();
  // "post or pay" stands for the screen's posting action.
  void workflow_action(const QString &action);

  // The toolbar labels shown for a title and permission set, in order.
  static QStringList toolbar_for(const QString &title, const QSet<QString> &permissions);

  ReasonAsker ask_review_reason;

  // The period pickers of a screen whose records are dated (none on the others); each reads "Any
  // date" until the user picks one, and a picked one narrows the list.
  QDateEdit *date_from() const { return date_from_; }
  QDateEdit *date_to() const { return date_to_; }

 protected:
  void add_filters(QHBoxLayout *row) override;
  Json fetch_page(const QString &search, int page, int page_size) override;
  Json read_answer(const Json &answer) override;

 private:
  void review(const QString &decision);

  CashManagementService *service_;
  LovService *lov_;
  const ScreenSpec &row_;
  QDateEdit *date_from_ = nullptr;
  QDateEdit *date_to_ = nullptr;
};
