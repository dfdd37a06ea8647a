/*
 * Turns server texts, JSON values and Qt date types into the date and time texts shown to the
 * user. Texts pass through parse_iso and Qt date-times through moment_of; both give a Moment,
 * which to_display_clock moves into the business zone if it has an offset, and render or
 * render_date lays out the result. A value that fails on the way ends as a logged warning plus the
 * empty mark, while a blank one gives the mark silently. The zone is the one piece of shared state
 * that changes, so set it before formatting: texts already made are not redone.
 */
#include "core/datetime_display.h"

#include "core/logging.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <mutex>

namespace {

const char *const kLogger = "tarvello.datetime_display";

// Guards the zone in zone_slot. zone_slot itself takes no lock, so code that calls it must hold
// this mutex first, as store_zone and business_time_zone do.
std::mutex zone_mutex;
std::optional<QTimeZone> &zone_slot() {
  static std::optional<QTimeZone> zone;
  return zone;
}

void store_zone(std::optional<QTimeZone> zone) {
  std::lock_guard lock(zone_mutex);
  zone_slot() = std::move(zone);
}

// IANA identifiers are area/location words; anything else (paths, "..") is refused before Qt looks
// for a zone file of that name.
bool looks_like_zone_id(const QString &name) {
  // A slash has to stand between two non-empty words: "Europe/Berlin" passes, while "/etc/zone"
  // and "a//b" do not.
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_+\\-]+(/[A-Za-z0-9_+\\-]+)*$"));
  return name.size() <= 64 && shape.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

// A parsed server time: the clock reading and, when the text carried one, its UTC offset.
struct Moment {
  QDate date;
  QTime time;
  // Seconds east of UTC, negative to the west. No value means the clock reading is shown as it
  // stands.
  std::optional<int> offset_seconds;
};

// Gives no value unless the whole text fits the pattern and its parts are in range.
// "2026-03-05T14:07:09.5+0530" becomes 14:07:09.500 with an offset of 5 * 3600 + 30 * 60 = 19800.
std::optional<Moment> parse_iso(QString text) {
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // Rewritten so that the offset groups below handle UTC too. An offset is accepted only after a
  // time, so "2026-03-05Z" fails to match.
  if (text.endsWith(u'Z') || text.endsWith(u'z')) text = text.chopped(1) + QStringLiteral("+00:00");
  static const QRegularExpression iso(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"
                     "(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?"
                     "(?:([+-])(\\d{2})(?::?(\\d{2}))?(?::?(\\d{2}))?)?)?$"));
  const auto m = iso.match(text);
  if (!m.hasMatch()) return std::nullopt;
  Moment out;
  out.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!out.date.isValid()) return std::nullopt;
  out.time = QTime(0, 0);
  if (m.hasCaptured(4)) {
    const QString fraction = m.captured(7);
    // The fraction is cut to milliseconds, not rounded: "5" is padded to 500 and "1239" gives 123.
    const int ms = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, u'0').toInt();
    // Missing seconds are captured as an empty text, which toInt reads as 0. QTime refuses hour 24
    // and second 60, so such texts count as unreadable.
    out.time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!out.time.isValid()) return std::nullopt;
    if (m.hasCaptured(8)) {
      const int hours = m.captured(9).toInt();
      const int minutes = m.captured(10).toInt();
      const int seconds = m.captured(11).toInt();
      if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
      const int offset = hours * 3600 + minutes * 60 + seconds;
      // The sign covers the whole offset, minutes included: "-03:30" is -12600, not -10800 + 1800.
      out.offset_seconds = m.captured(8) == QStringLiteral("-") ? -offset : offset;
    }
  }
  return out;
}

// The moment as a clock reading of the business zone: converted when it has an offset, unchanged
// otherwise. No value when the result leaves the years 1 to 9999.
std::optional<QDateTime> to_display_clock(const Moment &moment) {
  QDateTime shown;
  if (!moment.offset_seconds) {
    // UTC as a neutral spec: no local-time gap or fold can move a clock reading the server gave.
    shown = QDateTime(moment.date, moment.time, Qt::UTC);
  } else {
    // The conversion can change the date as well as the time: 23:30 at +00:00 reads 01:30 on the
    // next day in a zone two hours ahead.
    const QDateTime instant(moment.date, moment.time, Qt::OffsetFromUTC, *moment.offset_seconds);
    if (const auto zone = business_time_zone()) {
      shown = instant.toTimeZone(*zone);
    } else {
      // Workstation time: its UTC offset now, at the moment of formatting.
      shown = instant.toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc());
    }
  }
  // Checked after the conversion because the shift itself can leave the range: 9999-12-31T23:30Z
  // falls in the year 10000 in a zone one hour ahead.
  if (!shown.isValid() || shown.date().year() < 1 || shown.date().year() > 9999) return std::nullopt;
  return shown;
}

QString render(const QDate &date, const QTime &time, bool compact) {
  // The C locale keeps month names and AM/PM in English whatever the workstation's language is.
  const QLocale c = QLocale::c();
  const QString day =
      c.toString(date, compact ? QStringLiteral("dd-MMM-yyyy") : QStringLiteral("dd MMM yyyy"));
  const QString clock = c.toString(time, QStringLiteral("hh:mm AP"));
  return compact ? day + u' ' + clock : day + QStringLiteral(", ") + clock;
}

QString render_date(const QDate &date) { return QLocale::c().toString(date, QStringLiteral("dd MMM yyyy")); }

// Logs the kind of value only, so the unreadable text itself stays out of the log.
void warn_datetime(const char *type_name) {
  logging::logger(kLogger)->warn("Unable to parse a customer-facing timestamp of type {}.", type_name);
}
void warn_date(const char *type_name) {
  logging::logger(kLogger)->warn("Unable to parse a customer-facing date of type {}.", type_name);
}

// Callers test this before parsing, which is why a null or blank text gives the empty mark without
// a warning. Numbers, booleans and containers are not blank, even when zero or empty.
bool is_blank(const Json &value) {
  return value.is_null() ||
         (value.is_string() && QString::fromStdString(value.get<std::string>()).trimmed().isEmpty());
}

std::optional<Moment> moment_of(const QDateTime &value) {
  if (!value.isValid()) return std::nullopt;
  Moment m{value.date(), value.time(), std::nullopt};
  // Local time drops its offset so that its clock reading is shown unshifted; UTC, fixed offsets
  // and named zones keep theirs and are converted.
  if (value.timeSpec() != Qt::LocalTime) m.offset_seconds = value.offsetFromUtc();
  return m;
}

// A failed parse and a result outside the year range are treated alike: one warning and the empty
// mark.
QString datetime_of(const std::optional<Moment> &moment, bool compact, const char *type_name) {
  const auto shown = moment ? to_display_clock(*moment) : std::nullopt;
  if (!shown) {
    warn_datetime(type_name);
    return display_empty_mark();
  }
  return render(shown->date(), shown->time(), compact);
}

QString date_of(const std::optional<Moment> &moment, const char *type_name) {
  const auto shown = moment ? to_display_clock(*moment) : std::nullopt;
  if (!shown) {
    warn_date(type_name);
    return display_empty_mark();
  }
  return render_date(shown->date());
}

// " Created At " becomes "created_at", so labels and keys meet the same rules.
QString normalised_field(const QString &field) { return field.trimmed().toCaseFolded().replace(u' ', u'_'); }

}  // namespace

bool set_display_timezone(const std::optional<QString> &zone_name) {
  const QString name = zone_name.value_or(QString()).trimmed();
  if (name.isEmpty()) {
    store_zone(std::nullopt);
    return false;
  }
  // The shape test must come first, since the lookup after it may search for a file of that name.
  // A failure at any of the three tests falls through to the warning below.
  if (looks_like_zone_id(name)) {
    const QByteArray id = name.toUtf8();
    if (QTimeZone::isTimeZoneIdAvailable(id)) {
      QTimeZone zone(id);
      if (zone.isValid()) {
        store_zone(zone);
        return true;
      }
    }
  }
  logging::logger(kLogger)->warn("Configured display timezone is unavailable; using application-local time.");
  store_zone(std::nullopt);
  return false;
}

std::optional<QTimeZone> business_time_zone() {
  // The copy is made under the lock, so a formatter keeps its own zone even if another thread
  // stores a new one meanwhile.
  std::lock_guard lock(zone_mutex);
  return zone_slot();
}

QString configure_display_timezone(const Json &current_user, const Json &runtime_status) {
  static const char *const keys[] = {"branch_timezone", "company_timezone", "timezone"};
  // Both references below may bind to this object, so it has to outlive the loop.
  const Json empty = Json::object();
  const Json &profile = current_user.is_object() ? current_user : empty;
  // The contains test guards the lookup: operator[] on a const JSON object requires the key to
  // exist.
  const Json &operating = runtime_status.is_object() && runtime_status.contains("operating_profile") &&
                                  runtime_status["operating_profile"].is_object()
                              ? runtime_status["operating_profile"]
                              : empty;
  for (const Json *source : {&profile, &operating}) {
    for (const char *key : keys) {
      const auto it = source->find(key);
      if (it == source->end() || is_blank(*it)) continue;
      const QString name = value_text(*it).trimmed();
      // A refused name has already logged a warning and cleared the zone; the search then goes on.
      // With a bad branch_timezone and a good company_timezone, the company's zone ends up in
      // force.
      if (set_display_timezone(name)) return name;
    }
  }
  // Needed when no key held a name: otherwise the zone of an earlier call would stay in force.
  // Passing no name clears it without a warning.
  set_display_timezone(std::nullopt);
  return QStringLiteral("application-local");
}

QString format_display_datetime(const QString &value, bool compact) {
  if (value.trimmed().isEmpty()) return display_empty_mark();
  return datetime_of(parse_iso(value), compact, "string");
}

QString format_display_datetime(const Json &value, bool compact) {
  if (is_blank(value)) return display_empty_mark();
  if (value.is_string())
    return format_display_datetime(QString::fromStdString(value.get<std::string>()), compact);
  return datetime_of(parse_iso(value_text(value)), compact, value.type_name());
}

QString format_display_datetime(const QDateTime &value, bool compact) {
  return datetime_of(moment_of(value), compact, "datetime");
}

QString format_display_datetime(const QDate &value, bool compact) {
  if (!value.isValid()) {
    warn_datetime("date");
    return display_empty_mark();
  }
  // Without an offset the date cannot shift; it shows with 12:00 AM.
  return datetime_of(Moment{value, QTime(0, 0), std::nullopt}, compact, "date");
}

QString format_display_date(const QString &value) {
  const QString text = value.trimmed();
  if (text.isEmpty()) return display_empty_mark();
  static const QRegularExpression calendar(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
  if (const auto m = calendar.match(text); m.hasMatch()) {
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // "2026-02-30" has the right shape but is no real day, so it ends here.
    if (!date.isValid()) {
      warn_date("string");
      return display_empty_mark();
    }
    return render_date(date);
  }
  // The zone shift happens before the time of day is dropped: "2026-03-05T23:30Z" shows as 06 Mar
  // 2026 in a zone two hours ahead.
  return date_of(parse_iso(text), "string");
}

QString format_display_date(const Json &value) {
  if (is_blank(value)) return display_empty_mark();
  if (value.is_string()) return format_display_date(QString::fromStdString(value.get<std::string>()));
  return date_of(parse_iso(value_text(value)), value.type_name());
}

QString format_display_date(const QDateTime &value) { return date_of(moment_of(value), "datetime"); }

QString format_display_date(const QDate &value) {
  if (!value.isValid()) {
    warn_date("date");
    return display_empty_mark();
  }
  return render_date(value);
}

bool is_datetime_field(const QString &field) {
  static const QStringList words{
      QStringLiteral("sent"),     QStringLiteral("closed"),    QStringLiteral("opened"),
      QStringLiteral("posted"),   QStringLiteral("created"),   QStringLiteral("updated"),
      QStringLiteral("approved"), QStringLiteral("datetime"),  QStringLiteral("occurred"),
      QStringLiteral("received"), QStringLiteral("submitted"), QStringLiteral("timestamp")};
  // Names that carry a field word but hold amounts or people, not times (received_quantity, approved_by).
  static const QStringList not_times{QStringLiteral("quantity"), QStringLiteral("qty"),
                                     QStringLiteral("amount"),   QStringLiteral("count"),
                                     QStringLiteral("rate"),     QStringLiteral("by")};
  const QString name = normalised_field(field);
  // These suffixes win before the exclusions are looked at, so "quantity_updated_at" is a
  // date-time field.
  if (name == QStringLiteral("last_login") || name.endsWith(QStringLiteral("_at")) ||
      name.endsWith(QStringLiteral("_on")))
    return true;
  const QStringList tokens = name.split(u'_', Qt::SkipEmptyParts);
  bool has_word = false;
  for (const QString &token : tokens) has_word = has_word || words.contains(token);
  if (!has_word) return false;
  // Only the last word can exclude a name: "received_quantity" is refused, "quantity_received" is
  // accepted. A word was found above, so tokens is not empty here.
  return !not_times.contains(tokens.last());
}

bool is_date_field(const QString &field) {
  const QString name = normalised_field(field);
  // "due" and "expiry" count only as the whole name; "amount_due" is not a date field.
  return name == QStringLiteral("date") || name.endsWith(QStringLiteral("_date")) ||
         name == QStringLiteral("due") || name == QStringLiteral("expiry");
}

Json format_temporal_value(const QString &field, const Json &value, bool compact) {
  // Tested first because a name can satisfy both rules: "created_date" holds the word "created"
  // and so is shown with a time.
  if (is_datetime_field(field)) return format_display_datetime(value, compact).toStdString();
  if (is_date_field(field)) return format_display_date(value).toStdString();
  return value;
}
