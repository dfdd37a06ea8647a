/*
 * Checks how desktop settings are loaded, repaired, merged, saved and taken over from older
 * folders, and how receipt options and durations are read from them. Each test works in a
 * temporary folder that LOCALAPPDATA points to, with log output caught in a string, so files and
 * messages can both be compared. Most tests follow one path: put bytes on disk, call AppSettings,
 * then look at the returned object, the file left behind and the log. The loopback tests add
 * environment variables that take the place of the user's own file.
 */
#include "config/app_settings.h"
#include "config/branding.h"
#include "core/logging.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

#include <spdlog/sinks/ostream_sink.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sstream>

namespace test_app_settings {

using namespace Qt::StringLiterals;
using test_support::EnvScope;

namespace {

// A file that is missing or cannot be opened reads as an empty array, so comparing with non-empty
// bytes also proves that the file exists.
QByteArray read_bytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes missing parent folders and replaces what the file held. A failed open returns from this
// helper alone, so the calling test would go on without the file.
void write_bytes(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Parsing throws on empty input, so a missing file ends the test with an exception instead of
// passing as an empty object.
Json read_json(const QString &path) {
  const QByteArray b = read_bytes(path);
  return Json::parse(b.constBegin(), b.constEnd());
}

QString s(const Json &j) { return QString::fromStdString(j.get<std::string>()); }

const QString kDefault = AppSettings::DEFAULT_API;
// Value that load stores under api_url_migration when it has repaired the file.
const std::string kMarker = "1.0.4.1-production-url";
const std::string kReplaced =
    "INFO brisklane.desktop Replaced an invalid or local desktop API address with the production API.";

}  // namespace

// Qt Test calls init and cleanup around each test function and around each data row, so no row
// sees files or log lines of the one before.
class TestAppSettings : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> local_;
  std::unique_ptr<EnvScope> local_env_;
  // The log sink writes into this stream by reference, so the stream has to outlive the sink's
  // use.
  std::ostringstream log_;

  // Joins the names of the set-aside copies with commas. With one copy the result is a plain file
  // name that callers can open; with two it matches no file, so a second copy makes their
  // comparison fail.
  QString corrupt_copies() const {
    const QStringList found =
        QDir(AppSettings::settings_dir()).entryList({u"settings.json.corrupt-*"_s}, QDir::Files);
    return found.join(u',');
  }

 private Q_SLOTS:
  void init() {
    local_ = std::make_unique<QTemporaryDir>();
    // Must come before any call that works out a settings path, or the test would reach the real
    // user's folder.
    local_env_ = std::make_unique<EnvScope>("LOCALAPPDATA", local_->path().toLocal8Bit());
    log_.str({});
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    sink->set_formatter(logging::make_formatter());
    logging::set_sinks({sink}, {});
  }
  void cleanup() {
    // Takes down the logging set up in init first; the variable is then restored before the folder
    // it names is deleted.
    logging::reset();
    local_env_.reset();
    local_.reset();
  }

  void paths() {
    QCOMPARE(AppSettings::path(), local_->path() + u"/Tarvello POS/settings.json"_s);
    QCOMPARE(AppSettings::legacy_paths(),
             QStringList({local_->path() + u"/Brisklane Cloud/settings.json"_s,
                          local_->path() + u"/Brisklane/Brisklane Cloud/settings.json"_s}));
  }

  // The last two columns differ on purpose: a file can be rewritten because keys are missing or an
  // address is refused, while a copy is set aside just for content that cannot be read as a
  // settings object.
  void load_repairs_data() {
    QTest::addColumn<QByteArray>("stored");  // null: no file
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<bool>("set_aside");
    const QByteArray good =
        "{\"api_base_url\": \"https://cloud.example.com/api/v1\", \"theme\": \"LIGHT\", "
        "\"preferred_printer\": \"Front\"}";
    QTest::newRow("missing") << QByteArray() << kDefault << u"SYSTEM"_s << true << false;
    // Blank content counts as having no settings, not as damage, so no copy is kept.
    QTest::newRow("empty") << QByteArray("  \n") << kDefault << u"SYSTEM"_s << true << false;
    QTest::newRow("corrupt") << QByteArray("{\"theme\": \"DARK\",") << kDefault << u"SYSTEM"_s << true
                             << true;
    // Valid JSON of the wrong kind is treated like damage: the defaults apply and the old file is
    // kept as a copy.
    QTest::newRow("not an object") << QByteArray("[1, 2]") << kDefault << u"SYSTEM"_s << true << true;
    QTest::newRow("invalid utf-8") << QByteArray("{\"theme\": \"\xff\xfe\"}") << kDefault << u"SYSTEM"_s
                                   << true << true;
    // Nesting this deep must be refused as unreadable without exhausting the stack; the rest of
    // the file is then lost to the defaults, theme included.
    QTest::newRow("nested 100,000 deep")
        << QByteArray("{\"theme\": ") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}" << kDefault
        << u"SYSTEM"_s << true << true;
    // The 127 arrays sit inside the outer object, which makes 128 levels. This still loads, so the
    // stored DARK theme survives.
    QTest::newRow("nested at the depth limit")
        << QByteArray("{\"theme\": \"DARK\", \"deep\": ") + QByteArray(127, '[') + QByteArray(127, ']') + "}"
        << kDefault << u"DARK"_s << true << false;
    QTest::newRow("partial") << QByteArray("{\"theme\": \"DARK\"}") << kDefault << u"DARK"_s << true << false;
    QTest::newRow("good, untouched") << good << u"https://cloud.example.com/api/v1"_s << u"LIGHT"_s << false
                                     << false;
    // The address is valid and is kept in its normal form instead of giving way to the default,
    // but the changed text still means a rewrite with the marker.
    QTest::newRow("other form")
        << QByteArray("{\"api_base_url\": \"HTTPS://Cloud.Example.com/API/v1/\", \"theme\": \"LIGHT\"}")
        << u"https://cloud.example.com/api/v1"_s << u"LIGHT"_s << true << false;
    // A local address is refused in stored settings even though it is well formed, and the default
    // takes its place.
    QTest::newRow("loopback") << QByteArray("{\"api_base_url\": \"http://127.0.0.1:8000/api/v1\"}")
                              << kDefault << u"SYSTEM"_s << true << false;
    QTest::newRow("not text") << QByteArray("{\"api_base_url\": 42}") << kDefault << u"SYSTEM"_s << true
                              << false;
    QTest::newRow("docs address") << QByteArray("{\"api_base_url\": \"https://cloud.example.com/docs\"}")
                                  << kDefault << u"SYSTEM"_s << true << false;
  }
  void load_repairs() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, api);
    QFETCH(QString, theme);
    QFETCH(bool, rewritten);
    QFETCH(bool, set_aside);
    const QString path = AppSettings::path();
    // A null array means that no file is written; the blank row is not null and does create one.
    if (!stored.isNull()) write_bytes(path, stored);

    const Json loaded = AppSettings::load();
    QCOMPARE(s(loaded["api_base_url"]), api);
    QCOMPARE(s(loaded["theme"]), theme);
    // The marker key appears in the loaded object exactly when a repair took place, so it stands
    // in for the rewritten flag.
    QCOMPARE(loaded.contains("api_url_migration"), rewritten);
    if (rewritten) {
      QCOMPARE(loaded["api_url_migration"].get<std::string>(), kMarker);
      // The repaired object must reach the disk as well, or the next load would repair it again.
      QCOMPARE(read_json(path), loaded);
      QVERIFY(log_.str().find(kReplaced) != std::string::npos);
    } else {
      // A good file is compared byte for byte, so even a save with the same values in another
      // layout would fail here.
      QCOMPARE(read_bytes(path), stored);
      QCOMPARE(loaded["preferred_printer"].get<std::string>(), "Front");
      QVERIFY(log_.str().empty());
    }
    QCOMPARE(!corrupt_copies().isEmpty(), set_aside);
    if (set_aside) {
      // The unreadable file is kept byte for byte, and the log says where.
      QCOMPARE(read_bytes(QDir(AppSettings::settings_dir()).filePath(corrupt_copies())), stored);
      // The name ends in eight digits, a hyphen and six digits; the anchor at the end also rejects
      // a joined list with anything after them.
      QVERIFY(QRegularExpression(u"settings\\.json\\.corrupt-\\d{8}-\\d{6}$"_s)
                  .match(corrupt_copies())
                  .hasMatch());
      QVERIFY(log_.str().find("WARNING brisklane.desktop") != std::string::npos);
    }
  }

  void round_trip() {
    Json values = Json::object();
    values["zeta"] = "Café ☕";
    values["api_base_url"] = "https://cloud.example.com/api/v1";
    values["theme"] = "DARK";
    values["receipt_copies"] = 3;
    AppSettings::save(values);
    const QByteArray text = read_bytes(AppSettings::path());
    QVERIFY(text.contains("\n  \"zeta\": \"Caf\\u00e9 \\u2615\""));
    QCOMPARE(AppSettings::load(), values);  // nothing to repair: the same object, order kept
  }

  // Each call hands over a single key, as separate parts of a program would. All three must be in
  // the file at the end, beside the address from the first load, so a call that wrote just its own
  // key would drop the others.
  void writers_merge() {
    AppSettings::load();
    AppSettings::merge_save({{"theme", "DARK"}});
    AppSettings::merge_save({{"last_successful_connection", "2024-05-01 09:30:12 UTC"}});
    AppSettings::merge_save({{"receipt_copies", 2}});
    const Json stored = read_json(AppSettings::path());
    QCOMPARE(stored["theme"].get<std::string>(), "DARK");
    QCOMPARE(stored["last_successful_connection"].get<std::string>(), "2024-05-01 09:30:12 UTC");
    QCOMPARE(stored["receipt_copies"].get<int>(), 2);
    QCOMPARE(s(stored["api_base_url"]), kDefault);
  }

  // On save, a missing address is filled in and another form is normalised without the marker.
  // Only the refused address, plain http to a remote host, is replaced and marked.
  void save_repairs_address_data() {
    QTest::addColumn<QString>("given");  // empty: key missing
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("marked");
    QTest::newRow("missing") << QString() << kDefault << false;
    QTest::newRow("other form") << u"https://CLOUD.example.com/api/v1/"_s
                                << u"https://cloud.example.com/api/v1"_s << false;
    QTest::newRow("refused") << u"http://cloud.example.com/api/v1"_s << kDefault << true;
  }
  void save_repairs_address() {
    QFETCH(QString, given);
    QFETCH(QString, stored);
    QFETCH(bool, marked);
    Json values = {{"theme", "LIGHT"}};
    if (!given.isEmpty()) values["api_base_url"] = given.toStdString();
    AppSettings::save(values);
    const Json file = read_json(AppSettings::path());
    QCOMPARE(s(file["api_base_url"]), stored);
    // This differs from load, where putting an address into its normal form does set the marker.
    QCOMPARE(file.contains("api_url_migration"), marked);
  }

  void save_failures() {
    // The settings folder cannot be made: the caller gets the error.
    write_bytes(AppSettings::settings_dir(), "a file, not a folder");
    // The error must reach the caller here, whereas the load below has to cope with the same
    // obstacle and still answer.
    QVERIFY_THROWS_EXCEPTION(SettingsWriteError, AppSettings::save({{"theme", "DARK"}}));
    // load still answers with defaults and leaves the obstacle alone.
    QCOMPARE(s(AppSettings::load()["api_base_url"]), kDefault);
    QCOMPARE(read_bytes(AppSettings::settings_dir()), QByteArray("a file, not a folder"));
  }

  // Saving over a file that cannot be read must first move its bytes to a copy; otherwise the new
  // settings would destroy what was left of the old ones.
  void save_keeps_damaged_file() {
    write_bytes(AppSettings::path(), "{broken");
    AppSettings::save({{"theme", "DARK"}});
    QCOMPARE(read_bytes(QDir(AppSettings::settings_dir()).filePath(corrupt_copies())), QByteArray("{broken"));
    QCOMPARE(read_json(AppSettings::path())["theme"].get<std::string>(), "DARK");
  }

  void legacy_migration_data() {
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("own_file");
    QTest::addColumn<QByteArray>("skip");
    QTest::addColumn<QString>("expected_theme");  // empty: nothing copied
    QTest::newRow("first legacy folder") << true << false << false << QByteArray() << u"FIRST"_s;
    // The order of legacy_paths decides: the second folder is looked at when the first has no
    // file.
    QTest::newRow("both: the first wins") << true << true << false << QByteArray() << u"FIRST"_s;
    QTest::newRow("second legacy folder") << false << true << false << QByteArray() << u"SECOND"_s;
    // An existing settings file blocks the takeover, so older settings cannot overwrite newer
    // ones.
    QTest::newRow("own file exists") << true << false << true << QByteArray() << QString();
    QTest::newRow("switched off") << true << true << false << QByteArray("yes") << QString();
    QTest::newRow("no legacy file") << false << false << false << QByteArray() << QString();
  }
  void legacy_migration() {
    QFETCH(bool, first);
    QFETCH(bool, second);
    QFETCH(bool, own_file);
    QFETCH(QByteArray, skip);
    QFETCH(QString, expected_theme);
    EnvScope skip_env("TARVELLO_SKIP_LEGACY_SETTINGS_MIGRATION", skip);
    const QStringList legacy = AppSettings::legacy_paths();
    // The upper-case scheme tells the two steps apart: the migration must copy it unchanged, and
    // the later load must turn it into https.
    const QByteArray first_bytes =
        "{\"api_base_url\": \"HTTPS://cloud.example.com/api/v1\", \"theme\": \"FIRST\"}";
    if (first) write_bytes(legacy[0], first_bytes);
    if (second) write_bytes(legacy[1], "{\"theme\": \"SECOND\"}");
    if (own_file) write_bytes(AppSettings::path(), "{\"theme\": \"OWN\"}");
    const QDateTime old_time = QDateTime::currentDateTime().addDays(-30);
    // Opening for reading and writing can create a file, but just in a folder that exists.
    // write_bytes made folders for the files it wrote, so a legacy file left out of the row stays
    // absent.
    for (const QString &p : legacy) {
      QFile f(p);
      if (f.open(QIODevice::ReadWrite)) f.setFileTime(old_time, QFileDevice::FileModificationTime);
    }

    const bool copied = AppSettings::migrate_legacy_settings();
    QCOMPARE(copied, !expected_theme.isEmpty());
    if (copied) {
      const QString from = expected_theme == u"FIRST"_s ? legacy[0] : legacy[1];
      QCOMPARE(read_bytes(AppSettings::path()), read_bytes(from));
      // The 30-day-old time must come along with the copy; a file simply written anew would carry
      // today's time. Whole seconds are compared, which leaves out finer parts of the time.
      QCOMPARE(QFileInfo(AppSettings::path()).lastModified().toSecsSinceEpoch(), old_time.toSecsSinceEpoch());
      QVERIFY(QFileInfo::exists(from));
      QVERIFY(log_.str().find(
                  "INFO brisklane.desktop Migrated legacy desktop settings to the Tarvello POS settings "
                  "directory.") != std::string::npos);
    }
    // load reads the copy (and repairs its address).
    const Json loaded = AppSettings::load();
    if (copied) {
      QCOMPARE(s(loaded["theme"]), expected_theme);
      // The second legacy file holds no address, so load fills in the default for it.
      QCOMPARE(s(loaded["api_base_url"]),
               expected_theme == u"FIRST"_s ? u"https://cloud.example.com/api/v1"_s : kDefault);
    }
    // Checked after load as well, so neither the copying nor the repair may write back to the
    // legacy file.
    if (first) QCOMPARE(read_bytes(legacy[0]), first_bytes);
  }

  // Equal size together with a check of each default key proves that the result has exactly the
  // default keys. The stored values 2 and 58 replace two defaults, and the unrelated key is left
  // out.
  void receipt_settings_overlay() {
    AppSettings::save({{"receipt_copies", 2}, {"receipt_format", 58}, {"unrelated", true}});
    const Json receipt = AppSettings::receipt_settings();
    QCOMPARE(receipt.size(), AppSettings::RECEIPT_DEFAULTS.size());
    for (auto it = AppSettings::RECEIPT_DEFAULTS.begin(); it != AppSettings::RECEIPT_DEFAULTS.end(); ++it) {
      if (it.key() == "receipt_copies")
        QCOMPARE(receipt[it.key()], Json(2));
      else if (it.key() == "receipt_format")
        QCOMPARE(receipt[it.key()], Json(58));  // as stored, whatever its type
      else
        QCOMPARE(receipt[it.key()], it.value());
    }
    QVERIFY(!receipt.contains("unrelated"));
    QCOMPARE(receipt["receipt_footer_text"].get<std::string>(), "Thank you for your business.");
  }

  // One reading of the receipt switches and copies for every screen that prints.
  void receipt_switches_and_copies_data() {
    QTest::addColumn<QByteArray>("stored");  // the settings object as stored
    QTest::addColumn<bool>("print_at_once");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("copies");
    QTest::newRow("nothing stored: the defaults") << "{}"_ba << true << false << 1;
    // A stored null counts as not stored, so printing at once stays on and the preview stays off.
    QTest::newRow("nulls take the defaults")
        << R"({"print_immediately_after_checkout": null, "show_print_preview": null, "receipt_copies": null})"_ba
        << true << false << 1;
    QTest::newRow("booleans and a whole number")
        << R"({"print_immediately_after_checkout": false, "show_print_preview": true, "receipt_copies": 3})"_ba
        << false << true << 3;
    // The number 1 and the padded text " Yes " both read as on, and the text "2" gives two copies.
    QTest::newRow("1, yes and text copies")
        << R"({"print_immediately_after_checkout": 1, "show_print_preview": " Yes ", "receipt_copies": "2"})"_ba
        << true << true << 2;
    // A float with no fraction is taken as a whole number, so 4.0 gives 4 copies.
    QTest::newRow("\"true\", 0 and a whole float")
        << R"({"print_immediately_after_checkout": "true", "show_print_preview": 0, "receipt_copies": 4.0})"_ba
        << true << false << 4;
    // A stored "no" turns off a switch whose default is on; the default applies to missing or null
    // values, not to texts that are not understood.
    QTest::newRow("other texts are off; copies below 1 or unreadable are 1")
        << R"({"print_immediately_after_checkout": "no", "show_print_preview": "on", "receipt_copies": 0})"_ba
        << false << false << 1;
    // An empty array reads as off instead of taking the default, and 1e300 does not fit an int, so
    // the count falls back to 1 before any conversion could overflow.
    QTest::newRow("copies as an object or a huge number are 1")
        << R"({"print_immediately_after_checkout": [], "receipt_copies": 1e300})"_ba << false << false << 1;
    QTest::newRow("copies as text that is no number are 1")
        << R"({"receipt_copies": "two"})"_ba << true << false << 1;
  }
  void receipt_switches_and_copies() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, print_at_once);
    QFETCH(bool, preview);
    QFETCH(int, copies);
    // This overload takes the stored object directly and fills in the defaults, so the rows need
    // no file.
    const ReceiptSettings settings = AppSettings::receipt_settings(Json::parse(stored.toStdString()));
    QCOMPARE(receipt_setting_on(settings, "print_immediately_after_checkout"), print_at_once);
    QCOMPARE(receipt_setting_on(settings, "show_print_preview"), preview);
    QCOMPARE(receipt_copies(settings), copies);
    // A settings object that lacks the keys reads the same as the filled copy.
    const Json raw = Json::parse(stored.toStdString());
    QCOMPARE(receipt_setting_on(raw, "print_immediately_after_checkout"), print_at_once);
    QCOMPARE(receipt_copies(raw), copies);
  }

  void loopback_mode_uses_environment_only() {
    EnvScope mode("TARVELLO_LOOPBACK_ONLY", "1");
    EnvScope api("API_BASE_URL", "http://127.0.0.1:8000/api/v1");
    EnvScope theme("TARVELLO_TEST_THEME", "DARK");
    // This file would be taken over in a normal run; here it must leave no trace in the loaded
    // object.
    write_bytes(AppSettings::legacy_paths()[0], "{\"theme\": \"LEGACY\"}");
    const Json loaded = AppSettings::load();
    // The whole object is compared, so the address and the theme from the environment are the only
    // two keys allowed.
    QCOMPARE(loaded, Json({{"api_base_url", "http://127.0.0.1:8000/api/v1"}, {"theme", "DARK"}}));
    // With no profile named, saving does nothing but log a line; it neither throws nor creates a
    // file.
    AppSettings::merge_save({{"theme", "LIGHT"}});
    QVERIFY(!QFileInfo::exists(AppSettings::path()));
    QVERIFY(log_.str().find(
                "INFO brisklane.desktop Skipped persistent settings write in isolated loopback mode.") !=
            std::string::npos);
    QCOMPARE(AppSettings::receipt_settings(), AppSettings::receipt_settings(Json::object()));

    // This scope lies over the earlier API_BASE_URL until the function ends. A remote address
    // makes load throw, so this mode does not fall back to the production default.
    EnvScope remote("API_BASE_URL", "https://cloud.example.com/api/v1");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, AppSettings::load());
  }

  // The demo's own profile: its settings are saved and read back there, the server address always
  // comes from the environment, and the user's own settings file is neither read nor written.
  void loopback_mode_keeps_settings_in_its_own_profile() {
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    EnvScope mode("TARVELLO_LOOPBACK_ONLY", "1");
    EnvScope named("TARVELLO_SETTINGS_PROFILE", profile.path().toLocal8Bit());
    EnvScope api("API_BASE_URL", "http://127.0.0.1:8000/api/v1");
    // Built by hand because AppSettings::path now points into the profile and can no longer name
    // the user's own file.
    const QString own = QDir(QDir(local_->path()).filePath(SHORT_PRODUCT_NAME)).filePath(u"settings.json"_s);
    write_bytes(own, "{\"receipt_format\": \"80MM\", \"theme\": \"LIGHT\"}");
    QVERIFY(AppSettings::writes_settings());
    QCOMPARE(AppSettings::path(), QDir(profile.path()).filePath(u"settings.json"_s));
    QCOMPARE(AppSettings::receipt_settings()["receipt_format"], Json("80MM"));  // the default, not the user's

    AppSettings::merge_save({{"receipt_format", "A4"}, {"default_receipt_printer", "PDF"}});
    const Json loaded = AppSettings::load();
    QCOMPARE(loaded["receipt_format"], Json("A4"));
    QCOMPARE(loaded["default_receipt_printer"], Json("PDF"));
    QCOMPARE(loaded["api_base_url"], Json("http://127.0.0.1:8000/api/v1"));
    // load adds the address from the environment to what it returns, while the file must not hold
    // it; a stored copy could disagree with the variable later.
    QVERIFY(!QString::fromUtf8(read_bytes(AppSettings::path())).contains(u"api_base_url"_s));
    QCOMPARE(read_bytes(own), QByteArray("{\"receipt_format\": \"80MM\", \"theme\": \"LIGHT\"}"));

    // The loopback mode is still on, so this shows that it is the named profile that allows
    // saving.
    EnvScope none("TARVELLO_SETTINGS_PROFILE", QByteArray());
    QVERIFY(!AppSettings::writes_settings());
  }

  // The two results differ by row because one reader accepts fractions and the other wants whole
  // numbers; each has its own fallback, 10.0 and 30.
  void seconds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<int>("recheck");
    QTest::newRow("whole") << u"15"_s << 15.0 << 15;
    QTest::newRow("padded") << u" 5 "_s << 5.0 << 5;
    // 2.5 is a good timeout, but as a whole number of seconds it is refused and gives 30, not a
    // rounded 2 or 3.
    QTest::newRow("fraction") << u"2.5"_s << 2.5 << 30;
    // Zero falls back like a negative value, so neither reader returns a duration of no length.
    QTest::newRow("zero") << u"0"_s << 10.0 << 30;
    QTest::newRow("negative") << u"-4"_s << 10.0 << 30;
    QTest::newRow("not a number") << u"ten"_s << 10.0 << 30;
    // A number parser can accept "inf", so a check that the value is above zero would not be
    // enough; it must be finite too.
    QTest::newRow("infinite") << u"inf"_s << 10.0 << 30;
    QTest::newRow("empty") << QString() << 10.0 << 30;
  }
  void seconds() {
    QFETCH(QString, text);
    QFETCH(double, timeout);
    QFETCH(int, recheck);
    QCOMPARE(seconds_from_text(text, 10.0), timeout);
    QCOMPARE(whole_seconds_from_text(text, 30), recheck);
  }
};

POS_TEST_GUILESS_MAIN(TestAppSettings)
}  // namespace test_app_settings
#include "test_app_settings.moc"
