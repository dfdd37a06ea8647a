#pragma once
// Every date and time the client shows, prints or exports goes through these helpers: one business
// time zone for the whole process, one reader of the server's ISO 8601 texts, and fixed layouts:
//   full date-time     "05 Mar 2026, 02:07 PM"
//   compact date-time  "05-Mar-2026 02:07 PM"
//   date               "05 Mar 2026"
// "—" (U+2014) stands for an absent, empty or unreadable value. Nothing here throws; unreadable values
// are logged on "tarvello.datetime_display".
#include "core/json.h"
#include "core/text_repair.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

// The empty mark.
inline const QString &display_empty_mark() {
  static const QString mark(QChar(0x2014));
  return mark;
}

// --- the business (display) time zone: one value for the process, safe to read from any thread ---

// Blank or absent: clears the zone (workstation time), false. A known IANA name: makes it the zone,
// true. Anything else: logs a warning, clears the zone, false.
bool set_display_timezone(const std::optional<QString> &zone_name);
// The same setter under the name the rest of the client uses.
inline bool set_business_time_zone(const std::optional<QString> &zone_name) {
  return set_display_timezone(zone_name);
}
// The zone in force; no value means the workstation's current UTC offset.
std::optional<QTimeZone> business_time_zone();

// Picks the zone for the signed-in business: the profile's branch_timezone, company_timezone and
// timezone, then the same three of the runtime status's operating_profile; the first that is accepted
// wins. Returns its name, or "application-local" when none was usable (the zone is then cleared).
// Callers pass ApiClient::current_user() and ApiClient::runtime_status().
QString configure_display_timezone(const Json &current_user, const Json &runtime_status);

// --- formatting ---

// Texts are read as ISO 8601 ("T" or a blank between date and time, optional seconds, fraction and
// offset, "Z" for UTC, a date alone is midnight). A time with an offset is converted to the business
// zone; one without is shown with its own clock time.
QString format_display_datetime(const Json &value, bool compact = false);
QString format_display_datetime(const QString &value, bool compact = false);
// A QDateTime in local time counts as a time without an offset.
QString format_display_datetime(const QDateTime &value, bool compact = false);
QString format_display_datetime(const QDate &value, bool compact = false);

// A "yyyy-MM-dd" text is a calendar date and is never shifted; other texts are read as date-times.
QString format_display_date(const Json &value);
QString format_display_date(const QString &value);
QString format_display_date(const QDateTime &value);
QString format_display_date(const QDate &value);

// Field-name rules (case-folded, blanks become underscores).
bool is_datetime_field(const QString &field);
bool is_date_field(const QString &field);

// Date-time fields give the (compact by default) date-time text, date fields the date text; any other
// field gives the value itself, unchanged.
Json format_temporal_value(const QString &field, const Json &value, bool compact = true);
