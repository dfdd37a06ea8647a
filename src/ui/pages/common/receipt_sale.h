#pragma once
#include "core/json.h"
#include "ui/widgets/brand_logo.h"

#include <QString>

// The sale as a receipt prints it: the posted sale with the business name, the active logo and the
// footer line; an unset name or footer reads as the stock text.
inline Json receipt_sale(const Json &sale, const QString &business, const QString &footer) {
  using namespace Qt::StringLiterals;
  Json out = sale.is_object() ? sale : Json::object();
  out["business_name"] = (business.isEmpty() ? u"Tarvello POS Customer"_s : business).toStdString();
  const std::optional<QString> logo = BrandLogo::active_logo_path();
  out["business_logo_path"] = logo ? Json(logo->toStdString()) : Json();
  out["footer_message"] = (footer.isEmpty() ? u"Thank you for your business."_s : footer).toStdString();
  return out;
}
