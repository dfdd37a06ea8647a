/*
 * Turns each operation into one HTTP call beneath the settings path, the submissions path or the
 * separate readiness path. Identifiers that belong in a path go through api_path_segment, while
 * other values travel as JSON members. Submission actions append their verb after the reference,
 * except validation, which starts from a sale and so has no submission reference to name.
 */
#include "services/fbr_settings_service.h"

#include "api/api_client.h"

using namespace Qt::StringLiterals;

namespace {
const QString kSettings = u"settings/integrations/fbr"_s;
const QString kSubmissions = u"fbr/submissions"_s;
}  // namespace

Json FbrSettingsService::load() const { return client.get(kSettings); }

Json FbrSettingsService::save(const Json &settings) const { return client.put(kSettings, settings); }

Json FbrSettingsService::test() const { return client.post(kSettings + u"/test"_s); }

// The second argument of a GET carries the limit and offset, which keeps them out of the path.
Json FbrSettingsService::submissions() const {
  return client.get(kSubmissions, Json{{"limit", SUBMISSIONS_LIMIT}, {"offset", 0}});
}

Json FbrSettingsService::submission_detail(const QString &reference) const {
  return client.get(kSubmissions + u'/' + api_path_segment(reference));
}

// The scenario goes along even when it is empty, so the member is present in every readiness
// request.
Json FbrSettingsService::readiness(const QString &sale_reference, const QString &scenario_id) const {
  return client.get(u"fbr/readiness/"_s + api_path_segment(sale_reference),
                    Json{{"scenario_id", scenario_id.toStdString()}});
}

Json FbrSettingsService::validate_sandbox(const QString &sale_reference, const QString &scenario_id) const {
  return client.post(kSubmissions + u"/validate"_s, Json{{"sale_reference", sale_reference.toStdString()},
                                                         {"scenario_id", scenario_id.toStdString()}});
}

Json FbrSettingsService::post_sandbox(const QString &submission_reference) const {
  return client.post(kSubmissions + u'/' + api_path_segment(submission_reference) + u"/post"_s);
}

Json FbrSettingsService::retry(const QString &submission_reference) const {
  return client.post(kSubmissions + u'/' + api_path_segment(submission_reference) + u"/retry"_s);
}
