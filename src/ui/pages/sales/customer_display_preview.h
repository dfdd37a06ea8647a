#pragma once
// What a customer-facing display would show during checkout: the brand logo, a welcome, an empty item
// table and zero totals. A fixed layout; nothing fills or updates it.
#include <QWidget>

class ApiClient;
class QTableWidget;

class CustomerDisplayPreview : public QWidget {
  Q_OBJECT
 public:
  // `client`: where the tenant logo comes from (the official artwork without one).
  explicit CustomerDisplayPreview(QWidget *parent = nullptr, ApiClient *client = nullptr);

  QTableWidget *table = nullptr;
};
