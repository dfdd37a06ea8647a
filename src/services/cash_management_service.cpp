/*
 * Reads the cash dashboard and replaces the inherited PATCH update with a PUT to the same member
 * path.
 */
#include "services/cash_management_service.h"

#include "api/api_client.h"

#include <QUrl>

using namespace Qt::StringLiterals;

Json CashManagementService::dashboard() const { return client.get(u"cash-management/dashboard"_s); }

Json CashManagementService::update(const QString &path, const QString &reference, const Json &values) const {
  return client.put(member_path(path, reference), values);
}
