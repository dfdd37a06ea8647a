#pragma once
// The restaurant pages' one way to the server: one request per operation over the window's ApiClient,
// the decoded answer returned unchanged and failures left as the client's ApiRequestError. Holds
// nothing but the client; the pages call it on the UI thread.
#include "core/json.h"

#include <QString>

class ApiClient;

class RestaurantService {
 public:
  explicit RestaurantService(ApiClient &api_client) : client(api_client) {}
  RestaurantService(const RestaurantService &) = delete;
  RestaurantService &operator=(const RestaurantService &) = delete;

  // Kitchen order tickets switch: GET / PUT "settings/business-features/kot".
  Json settings() const;
  Json save_settings(bool enabled) const;

  // GET "catalog/products" with search, page, page_size 30 and status "ACTIVE", always all four.
  Json products(const QString &search = QString(), int page = 1) const;
  // GET "restaurant/tables"; "branch_ref" only for a branch that is given and not empty.
  Json tables(const QString &branch_ref = QString()) const;
  Json stations() const;
  Json waiters() const;

  Json create_order(const Json &order) const;
  // POST "restaurant/orders/{reference}/items" with {"items": items}.
  Json add_items(const QString &order_reference, const Json &items) const;
  // POST "restaurant/orders/{reference}/send-kot" with the empty object.
  Json send_kot(const QString &order_reference) const;
  Json checkout(const QString &order_reference, const Json &payload) const;
  // GET "sales/{reference}": the sale a paid order settled, for its receipt.
  Json sale(const QString &sale_reference) const;

  Json create_table(const Json &table) const;
  Json update_table(const QString &table_reference, const Json &table) const;
  Json create_station(const Json &station) const;
  Json update_station(const QString &station_reference, const Json &station) const;

  Json table_hall(const QString &branch_ref = QString()) const;
  Json order(const QString &order_reference) const;
  // GET "restaurant/kitchen/tickets"; "status" and "station_ref" each only when not empty.
  Json kitchen_queue(const QString &status = QString(), const QString &station_ref = QString()) const;
  Json update_ticket_status(const QString &ticket_reference, const QString &status) const;

  ApiClient &client;

 private:
  static QString segment(const QString &reference);
};
