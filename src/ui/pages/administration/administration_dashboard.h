#pragma once
// The administration workspace: a title row, a rail of grouped entries (the same for every user; the
// server authorises each request) and a stack with one page per entry. Only the overview is built
// with the workspace; every other page is built on the first choice of its entry and then kept.
#include "core/json.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AdminService;
class ApiClient;
class LovService;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;

// The overview answer as the object it stands for: a list of exactly one object is that object, any
// other list an empty object; an object whose `data` is an object is that member; anything else that
// is not an object is an empty object.
Json normalise_dashboard(const Json &answer);

class AdministrationDashboard : public QWidget, public StackedPage {
  Q_OBJECT
 public:
  using PageFactory = std::function<QWidget *()>;
  using FormFactory = std::function<QWidget *(const std::optional<Json> &record)>;

  explicit AdministrationDashboard(ApiClient *client, QWidget *parent = nullptr);
  ~AdministrationDashboard() override;

  QStackedWidget *stack() const override { return stack_; }
  // Shows the entry's page, building it on first use, and returns it.
  QWidget *open_named_page(const QString &name);
  void load_dashboard();
  void apply_dashboard(const Json &answer);

  // Group heading and its entries, in rail order.
  static const std::vector<std::pair<QString, QStringList>> &rail();
  // The overview counters: caption and the answer's key.
  static const std::vector<std::pair<QString, QString>> &counters();

  ApiClient *client() const { return client_; }
  AdminService *service() const { return service_.get(); }
  LovService *lov() const { return lov_.get(); }
  const QHash<QString, QWidget *> &pages() const { return pages_; }
  const QHash<QString, QPushButton *> &nav_buttons() const { return nav_buttons_; }
  QLabel *page_title() const { return page_title_; }
  const QHash<QString, QLabel *> &values() const { return values_; }
  QTableWidget *recent() const { return recent_; }
  QLabel *warning_text() const { return warning_text_; }

 private:
  QWidget *build_overview();
  void build_factories();

  ApiClient *client_;
  std::unique_ptr<AdminService> service_;
  std::unique_ptr<LovService> lov_;
  QStackedWidget *stack_ = nullptr;
  QHash<QString, QWidget *> pages_;
  QHash<QString, QPushButton *> nav_buttons_;
  QLabel *page_title_ = nullptr;
  QHash<QString, QLabel *> values_;
  QTableWidget *recent_ = nullptr;
  QLabel *warning_text_ = nullptr;
  std::vector<std::pair<QString, PageFactory>> _page_factories;
  QHash<QString, FormFactory> _form_factories;
};
