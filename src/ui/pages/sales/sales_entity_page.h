#pragma once
// The list screen of the sales workspace: one server page of records in a table sorted by a column
// (the first, descending, until the user picks one), a search box, a status filter and a date range,
// paging, a message line, and a toolbar chosen by the screen's title. Every request runs on the UI
// thread; imports leave their progress window with the screen.
#include "ui/pages/common/list_screen.h"
#include "ui/pages/sales/sales_screens.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class LovService;
class PopupLov;
class QComboBox;
class QDate;
class QDateEdit;
class SalesPosService;

class SalesEntityPage : public ListScreen {
  Q_OBJECT
 public:
  // How a screen's load asks for its rows.
  enum class LoadRule {
    Paged,   // the service's list with search, page 20 and filters
    Whole,   // GET the path without a query; search, filters and paging play no part
    Ledger,  // paged like a list, for the customer chosen in the picker; no request before one is chosen
  };

  static const QStringList STATUS_FILTERS;

  SalesEntityPage(const QString &title, const QString &path, const QString &icon,
                  const QList<ScreenColumn> &columns, SalesPosService *service, LovService *lov,
                  QWidget *parent = nullptr, bool simple_mode = false);

  // The toolbar buttons a title gets, in order (the four status buttons among them, shown by record).
  static QStringList toolbar_for(const QString &title);
  static LoadRule load_rule(const QString &path);
  // The import entity of the customer screens; empty elsewhere.
  static QString import_entity(const QString &title);

  void load() override;
  Json current_filters() const;

  // A status step ("activate", "deactivate", "block", "unblock") with its button held.
  void status_action(const QString &action);
  void open_add();
  void edit_selected();
  void close_session();
  void post_return();
  void process_refund();

  // Widens the date range back to `date` when it starts later, and loads again.
  void reach_date(const QDate &date);
  QDateEdit *date_from() const { return date_from_; }
  QDateEdit *date_to() const { return date_to_; }
  // The ledger screens' customer picker; null on the other screens.
  PopupLov *customer_picker() const { return customer_; }

 protected:
  void add_filters(QHBoxLayout *row) override;
  Json fetch_page(const QString &search, int page, int page_size) override;
  RecordSource export_pages() override;

 private:
  // The buttons of a title, in order.
  static QList<ListActionId> toolbar_ids(const QString &title);
  void ask_then_post(ListActionId button, const QString &caption, const QString &select_first,
                     const QString &title, const QString &question_text, const QString &failure,
                     const QString &path, const QString &step);

  SalesPosService *service_;
  LovService *lov_;
  bool simple_mode_;
  const ScreenSpec &row_;

  QDateEdit *date_from_ = nullptr;
  QDateEdit *date_to_ = nullptr;
  PopupLov *customer_ = nullptr;
};
