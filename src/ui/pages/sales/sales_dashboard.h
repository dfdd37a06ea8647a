#pragma once
// The sales workspace's overview: nine indicator cards over GET "sales-dashboard". A failed fetch
// shows "Unavailable" on every card until the next successful load; nothing else is reported.
#include "core/json.h"
#include "ui/pages/common/screen_host.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class SalesPosService;

class SalesDashboard : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  // Card label, icon, answer key, in grid order.
  using Card = TileSpec;
  static const QList<Card> CARDS;

  explicit SalesDashboard(SalesPosService *service, QWidget *parent = nullptr);
  void load() override;

  // The value text of one answer member: a text as is, a whole number as its digits, a number with
  // a fraction in its shortest form with at least one digit after the point, "—" when missing or null.
  static QString value_text(const Json &answer, const QString &key);

  // The value labels by answer key.
  QHash<QString, QLabel *> cards;
  QPushButton *refresh_button = nullptr;

 private:
  SalesPosService *service_;
};
