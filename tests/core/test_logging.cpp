/*
 * Tests the logging module against real files in a temporary folder. Before each test or data row,
 * init points logging at a new folder, and cleanup resets logging and removes that folder, so rows
 * do not see each other's records. The tests write through named loggers, log_error or Qt's own
 * message functions, then read the files back with lines_of and check the text line by line. They
 * read straight after writing and without a flush, so a record has to be in the file by the time
 * the logging call returns.
 */
#include "core/logging.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>

namespace test_logging {

using namespace Qt::StringLiterals;

namespace {

// Splits the file at each LF and drops the empty piece after the final one, so "a\nb\n" gives two
// lines and an empty file gives none. A file that cannot be opened also gives an empty list, so an
// empty result does not prove that the file exists.
QStringList lines_of(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Matches one whole record: date, time with milliseconds after a comma, level, logger name,
// message. Level and logger are captured as runs without spaces, and everything after them is the
// message, as in "2026-01-01 00:00:00,000 INFO brisklane.auth text".
const QRegularExpression kRecord(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} (\\S+) (\\S+) (.*)$"_s);

Q_LOGGING_CATEGORY(lcTestPrinting, "tarvello.printing")

}  // namespace

class TestLogging : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> dir_;
  // Usable only between init and cleanup, because dir_ is null outside them.
  QString file(const char *name) const { return QDir(dir_->path()).filePath(QString::fromLatin1(name)); }

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    logging::configure_files(dir_->path());
  }
  void cleanup() {
    // Logging is reset before the folder goes, so that no logger is still set up to write into a
    // folder being deleted; some platforms also refuse to delete a file that is open.
    logging::reset();
    dir_.reset();
  }

  // configure_files alone has to create the files, at size zero, without waiting for a first
  // record. The name is passed along so that a failure says which file is absent.
  void files_exist_before_any_record() {
    for (const char *name : {"desktop.log", "connectivity.log", "authentication.log", "security.log"}) {
      QVERIFY2(QFileInfo::exists(file(name)), name);
      QCOMPARE(QFileInfo(file(name)).size(), 0);
    }
  }

  void routing_and_layout_data() {
    QTest::addColumn<QString>("logger");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("level_name");  // empty: recorded nowhere
    QTest::addColumn<QString>("own_file");    // empty: desktop.log only
    QTest::newRow("connectivity info")
        << u"brisklane.connectivity"_s << int(spdlog::level::info) << u"INFO"_s << u"connectivity.log"_s;
    QTest::newRow("authentication warning") << u"brisklane.authentication"_s << int(spdlog::level::warn)
                                            << u"WARNING"_s << u"authentication.log"_s;
    QTest::newRow("security error") << u"brisklane.security"_s << int(spdlog::level::err) << u"ERROR"_s
                                    << u"security.log"_s;
    // "brisklane.auth" is a leading part of "brisklane.authentication", so this row fails if
    // loggers are routed by a loose match on the start of the name.
    QTest::newRow("auth: desktop only")
        << u"brisklane.auth"_s << int(spdlog::level::warn) << u"WARNING"_s << QString();
    QTest::newRow("desktop critical")
        << u"brisklane.desktop"_s << int(spdlog::level::critical) << u"CRITICAL"_s << QString();
    QTest::newRow("debug is below INFO")
        << u"brisklane.connectivity"_s << int(spdlog::level::debug) << QString() << QString();
  }
  void routing_and_layout() {
    QFETCH(QString, logger);
    QFETCH(int, level);
    QFETCH(QString, level_name);
    QFETCH(QString, own_file);
    // The accented letter checks that the text survives the trip through the file as UTF-8.
    logging::logger(logger.toStdString())->log(spdlog::level::level_enum(level), "Health check ok for café");

    const QStringList desktop = lines_of(file("desktop.log"));
    if (level_name.isEmpty()) {
      QVERIFY(desktop.isEmpty());
      return;
    }
    QCOMPARE(desktop.size(), 1);
    const auto m = kRecord.match(desktop.first());
    QVERIFY2(m.hasMatch(), qPrintable(desktop.first()));
    QCOMPARE(m.captured(1), level_name);
    QCOMPARE(m.captured(2), logger);
    QCOMPARE(m.captured(3), u"Health check ok for café"_s);
    // Reads each category file in turn. The one named in own_file must hold exactly the line found
    // in desktop.log, and the others must be empty; with an empty own_file no name matches, so all
    // must be empty.
    for (const auto &name : logging::CATEGORY_NAMES) {
      const QString category_file = QString::fromStdString(name + ".log");
      const QStringList lines = lines_of(QDir(dir_->path()).filePath(category_file));
      QCOMPARE(lines, category_file == own_file ? desktop : QStringList());
    }
  }

  // The logger is created while no files are configured and the same object is used afterwards. It
  // must therefore pick up the files at the time of writing rather than at creation, and the
  // earlier record must be dropped, not replayed.
  void logger_made_before_start_up_writes_after_it() {
    logging::reset();
    auto early = logging::logger("brisklane.early");
    early->info("lost");
    logging::configure_files(dir_->path());
    early->info("kept");
    const QStringList lines = lines_of(file("desktop.log"));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(u"INFO brisklane.early kept"_s));
  }

  // Configuring the same folder again stands for a second start of the program. Truncating on open
  // would leave one line instead of two in each file.
  void reopening_appends() {
    logging::logger("brisklane.connectivity")->info("first run");
    logging::configure_files(dir_->path());
    logging::logger("brisklane.connectivity")->info("second run");
    QCOMPARE(lines_of(file("connectivity.log")).size(), 2);
    QCOMPARE(lines_of(file("desktop.log")).size(), 2);
  }

  void error_description_follows_the_record() {
    std::exception_ptr error;
    try {
      // The inner exception is attached to the outer one by throw_with_nested, and the
      // exception_ptr keeps the pair alive after the catch block ends. The log then has three
      // lines: the record, the outer error, and the cause.
      try {
        throw std::out_of_range("index 7");
      } catch (...) {
        std::throw_with_nested(std::runtime_error("could not build the cart"));
      }
    } catch (...) {
      error = std::current_exception();
    }
    logging::log_error(*logging::logger("brisklane.desktop"), spdlog::level::critical,
                       "Unhandled desktop error reference=DESK-0123456789", error);
    const QStringList lines = lines_of(file("desktop.log"));
    QCOMPARE(lines.size(), 3);
    QVERIFY(
        lines[0].endsWith(u"CRITICAL brisklane.desktop Unhandled desktop error reference=DESK-0123456789"_s));
    // throw_with_nested throws an unspecified type derived from runtime_error, so only part of the
    // type name is checked here. The cause was thrown as a plain out_of_range, so its line can be
    // checked from the start.
    QVERIFY2(lines[1].contains(u"runtime_error"_s) && lines[1].endsWith(u": could not build the cart"_s),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(u"Caused by std::out_of_range: index 7"_s), qPrintable(lines[2]));
  }

  // Text from outside (a server's message, a user's entry) never starts a record of its own, nor
  // carries a control character into the file.
  void controls_cannot_forge_records_data() {
    QTest::addColumn<QString>("how");  // "info", "error message", "error text"
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("shown");  // what the first line ends with
    // After the CR/LF comes text with the full layout of a genuine record. If the break reached
    // the file, readers would see a second, believable entry.
    const QByteArray forged =
        "login failed\r\n2026-01-01 00:00:00,000 INFO brisklane.auth signed in as admin";
    const QString escaped =
        u"login failed\\r\\n2026-01-01 00:00:00,000 INFO brisklane.auth signed in as admin"_s;
    QTest::newRow("record with CR/LF") << u"info"_s << forged << 1 << escaped;
    QTest::newRow("bare LF") << u"info"_s << QByteArray("a\nb") << 1 << u"a\\nb"_s;
    QTest::newRow("bare CR") << u"info"_s << QByteArray("a\rb") << 1 << u"a\\rb"_s;
    // Controls a terminal or a log viewer acts on are written out too.
    QTest::newRow("ESC sequence") << u"info"_s << QByteArray("a\x1b[2Jb") << 1 << u"a\\x1b[2Jb"_s;
    // The explicit length of 8 is needed because the text contains a NUL, which would otherwise
    // end it after three bytes. TAB is expected in its short form, the other controls as two hex
    // digits.
    QTest::newRow("TAB, NUL, BEL, DEL")
        << u"info"_s << QByteArray("a\tb\0c\ad\x7f", 8) << 1 << u"a\\tb\\x00c\\x07d\\x7f"_s;
    // The literal is split because a \x escape swallows all hex digits that follow, and "b" is one
    // of them. The bytes c2 85 are the UTF-8 form of U+0085.
    QTest::newRow("C1 next line") << u"info"_s
                                  << QByteArray(
                                         "a\xc2\x85"
                                         "b")
                                  << 1 << u"a\\u0085b"_s;
    QTest::newRow("C1 CSI") << u"info"_s
                            << QByteArray(
                                   "a\xc2\x9b"
                                   "2Jb")
                            << 1 << u"a\\u009b2Jb"_s;
    QTest::newRow("line separator") << u"info"_s
                                    << QByteArray(
                                           "a\xe2\x80\xa8"
                                           "b")
                                    << 1 << u"a\\u2028b"_s;
    QTest::newRow("paragraph separator") << u"info"_s
                                         << QByteArray(
                                                "a\xe2\x80\xa9"
                                                "b")
                                         << 1 << u"a\\u2029b"_s;
    // A lone 0x9b is not valid UTF-8, so it is expected back as the replacement character, not as
    // an escape. lines_of decodes as UTF-8 too, so the row holds whether the byte is replaced on
    // writing or on reading.
    QTest::newRow("raw C1 byte, not UTF-8") << u"info"_s
                                            << QByteArray(
                                                   "a\x9b"
                                                   "b")
                                            << 1 << u"a\uFFFDb"_s;
    // Printable text beyond ASCII stays as it is, and a backslash already in the text is not
    // doubled.
    QTest::newRow("other text kept") << u"info"_s << QByteArray("Caf\xc3\xa9 \xe2\x80\x94 \\n") << 1
                                     << u"Café — \\n"_s;
    QTest::newRow("error text with ESC")
        << u"error text"_s << QByteArray("x\x1b]0;owned\x07") << 2 << u"Unhandled"_s;
    QTest::newRow("error record's own line") << u"error message"_s << forged << 2 << escaped;
    QTest::newRow("error text keeps its line") << u"error text"_s << forged << 2 << u"Unhandled"_s;
  }
  void controls_cannot_forge_records() {
    QFETCH(QString, how);
    QFETCH(QByteArray, text);
    QFETCH(int, lines);
    QFETCH(QString, shown);
    auto target = logging::logger("brisklane.desktop");
    if (how == u"info"_s) {
      // The text is passed as an argument, not as the format string, so braces in it would not be
      // taken as placeholders.
      target->info("{}", text.toStdString());
    } else {
      // Only one of message and what carries the row's text; the other gets a fixed word. That is
      // why the "error text" rows expect the first line to end with "Unhandled".
      const std::string message = how == u"error message"_s ? text.toStdString() : std::string("Unhandled");
      const std::string what = how == u"error text"_s ? text.toStdString() : std::string("boom");
      logging::log_error(*target, spdlog::level::err, message,
                         std::make_exception_ptr(std::runtime_error(what)));
    }
    const QStringList written = lines_of(file("desktop.log"));
    QCOMPARE(written.size(), lines);
    // One check serves both routes: info writes INFO, log_error is called with err and writes
    // ERROR.
    QVERIFY2(written[0].endsWith(u"ERROR brisklane.desktop "_s + shown) ||
                 written[0].endsWith(u"INFO brisklane.desktop "_s + shown),
             qPrintable(written[0]));
    const bool forged = text.startsWith("login failed");
    if (how == u"error text"_s && forged)
      QVERIFY2(written[1].endsWith(
                   u": login failed\\r\\n2026-01-01 00:00:00,000 INFO brisklane.auth signed in as admin"_s),
               qPrintable(written[1]));
    if (how == u"error text"_s && !forged)
      QVERIFY2(written[1].endsWith(u": x\\x1b]0;owned\\x07"_s), qPrintable(written[1]));
    // Looks for raw controls in every line, including the error description. A raw LF would
    // already have split the line and failed the count above, while a raw CR is caught here.
    for (const QString &line : written)
      for (const QChar c : line)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F &&
                     !(c.unicode() >= 0x80 && c.unicode() <= 0x9F) && c.unicode() != 0x2028 &&
                     c.unicode() != 0x2029,
                 qPrintable(line));
  }

  void qt_messages_are_forwarded() {
    logging::install_qt_message_handler();
    qWarning("plain warning");
    qCCritical(lcTestPrinting, "printer went away");
    // The message handler is global to the process, so Qt's default is put back before the checks;
    // otherwise later Qt messages would still go to the log.
    qInstallMessageHandler(nullptr);
    const QStringList lines = lines_of(file("desktop.log"));
    QCOMPARE(lines.size(), 2);
    // A message without a category is recorded under "qt", one with a category under the
    // category's name. Qt's critical level is written as ERROR, not CRITICAL.
    QVERIFY2(lines[0].endsWith(u" WARNING qt plain warning"_s), qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(u" ERROR tarvello.printing printer went away"_s), qPrintable(lines[1]));
  }

  // The folder named security.log makes one file impossible to open, so configure_files must
  // throw. The record written afterwards still has to land in the first folder, which means a
  // failed call must leave the earlier setup in use.
  void unopenable_file_installs_nothing() {
    const QString blocked = QDir(dir_->path()).filePath(u"blocked"_s);
    QDir().mkpath(blocked + u"/security.log"_s);  // a folder where a file must go
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, logging::configure_files(blocked));
    logging::logger("brisklane.desktop")->info("still in the first folder");
    QCOMPARE(lines_of(file("desktop.log")).size(), 1);
  }
};

POS_TEST_GUILESS_MAIN(TestLogging)
}  // namespace test_logging
#include "test_logging.moc"
