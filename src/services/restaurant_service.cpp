/*
 * Turns each restaurant operation into a single call on the shared client and returns the client's
 * JSON untouched. Paths are fixed text apart from references, which pass through segment() before
 * they are joined in. Optional filters travel as a query object, or as a null Json when there is
 * nothing to filter by; writes carry a JSON body. Arguments are not validated and no answer is
 * kept here, so a reference has to come from the caller on each call.
 */
#include "services/restaurant_service.h"

#include "api/api_client.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// A list narrowed by branch: no query at all without one.
Json branch_query(const QString &branch_ref) {
  return branch_ref.isEmpty() ? Json() : Json{{"branch_ref", branch_ref.toStdString()}};
}
}  // namespace

// Any new path that contains a reference must go through here as well: joined in raw, a reference
// with a "/" in it would change which route is called.
QString RestaurantService::segment(const QString &reference) {
  // References are opaque: one path segment, encoded once ("." and ".." cannot climb).
  return api_path_segment(reference);
}

Json RestaurantService::settings() const { return client.get(u"settings/business-features/kot"_s); }

Json RestaurantService::save_settings(bool enabled) const {
  return client.put(u"settings/business-features/kot"_s, Json{{"enabled", enabled}});
}

// An empty search still goes out as an empty text, unlike the filters of tables() and
// kitchen_queue(), which are dropped when empty. The page number is passed on without a range
// check.
Json RestaurantService::products(const QString &search, int page) const {
  return client.get(
      u"catalog/products"_s,
      Json{{"search", search.toStdString()}, {"page", page}, {"page_size", 30}, {"status", "ACTIVE"}});
}

Json RestaurantService::tables(const QString &branch_ref) const {
  return client.get(u"restaurant/tables"_s, branch_query(branch_ref));
}

Json RestaurantService::stations() const { return client.get(u"restaurant/kitchen-stations"_s); }

Json RestaurantService::waiters() const { return client.get(u"restaurant/waiters"_s); }

Json RestaurantService::create_order(const Json &order) const {
  return client.post(u"restaurant/orders"_s, order);
}

Json RestaurantService::add_items(const QString &order_reference, const Json &items) const {
  // The double braces build an object with the single member "items"; the value itself goes in as
  // the caller gave it.
  return client.post(u"restaurant/orders/"_s + segment(order_reference) + u"/items"_s,
                     Json{{"items", items}});
}

Json RestaurantService::send_kot(const QString &order_reference) const {
  return client.post(u"restaurant/orders/"_s + segment(order_reference) + u"/send-kot"_s, Json::object());
}

Json RestaurantService::checkout(const QString &order_reference, const Json &payload) const {
  return client.post(u"restaurant/orders/"_s + segment(order_reference) + u"/checkout"_s, payload);
}

Json RestaurantService::sale(const QString &sale_reference) const {
  return client.get(u"sales/"_s + segment(sale_reference));
}

Json RestaurantService::create_table(const Json &table) const {
  return client.post(u"restaurant/tables"_s, table);
}

Json RestaurantService::update_table(const QString &table_reference, const Json &table) const {
  // The reference travels in the path alone; nothing is added to or taken from the caller's body.
  return client.put(u"restaurant/tables/"_s + segment(table_reference), table);
}

Json RestaurantService::create_station(const Json &station) const {
  return client.post(u"restaurant/kitchen-stations"_s, station);
}

Json RestaurantService::update_station(const QString &station_reference, const Json &station) const {
  return client.put(u"restaurant/kitchen-stations/"_s + segment(station_reference), station);
}

Json RestaurantService::table_hall(const QString &branch_ref) const {
  return client.get(u"restaurant/table-hall"_s, branch_query(branch_ref));
}

Json RestaurantService::order(const QString &order_reference) const {
  return client.get(u"restaurant/orders/"_s + segment(order_reference));
}

Json RestaurantService::kitchen_queue(const QString &status, const QString &station_ref) const {
  Json query = Json::object();
  if (!status.isEmpty()) query["status"] = status.toStdString();
  if (!station_ref.isEmpty()) query["station_ref"] = station_ref.toStdString();
  // Turns a query that gathered no filter into null, the same form branch_query() uses for "no
  // filter".
  return client.get(u"restaurant/kitchen/tickets"_s, query.empty() ? Json() : query);
}

Json RestaurantService::update_ticket_status(const QString &ticket_reference, const QString &status) const {
  return client.post(u"restaurant/kitchen/tickets/"_s + segment(ticket_reference) + u"/status"_s,
                     Json{{"status", status.toStdString()}});
}
