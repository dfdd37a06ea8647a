// Files that broke the readers (tests/data/hostile), and mutated copies of valid workbooks and CSV
// files: every one is read or refused with the reader's own error, nothing else.
#include "core/validation_error.h"
#include "pos_build_paths.h"
#include "services/spreadsheet_import_service.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

#include <minizip/zip.h>
#include <xlsxwriter.h>
#include <QTemporaryDir>

#include <random>

namespace test_spreadsheet_hostile {

using namespace Qt::StringLiterals;
using test_support::validation_failure;

namespace {

QString hostile(const QString &name) { return QStringLiteral(POS_TEST_DATA_DIR "/hostile/") + name; }

// Declares the default namespace and the "r" prefix. The workbook part needs the prefix for its
// r:id attribute.
const QByteArray SHEET_NS =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The parts of a small hand-made workbook: shared and inline strings, styles with dates, a formula.
std::vector<std::pair<const char *, QByteArray>> workbook_parts() {
  // The order matters to the callers: the worksheet must stay last, because limits() replaces the
  // last part and the fuzz test favours it, and the first two parts are left alone by the fuzz
  // test. Cell styles count from 0 in cellXfs, so s="1" is a date, s="2" the custom date and time
  // format, and s="3" a time. Some cells and one row have no position of their own and follow on
  // from the one before.
  return {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook " + SHEET_NS +
           "><workbookPr date1904=\"0\"/><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
           "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
       "Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
       "Target=\"sharedStrings.xml\"/>"
       "<Relationship Id=\"rId3\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
       "Target=\"styles.xml\"/>"
       "</Relationships>"},
      {"xl/sharedStrings.xml",
       "<?xml version=\"1.0\"?><sst " + SHEET_NS +
           "><si><t>code</t></si><si><r><t>na</t></r><r><t>me</t></r><rPh><t>x</t></rPh></si>"
           "<si><t>Caf\xC3\xA9 _x000D_</t></si></sst>"},
      {"xl/styles.xml",
       "<?xml version=\"1.0\"?><styleSheet " + SHEET_NS +
           "><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm\"/></numFmts>"
           "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"21\"/>"
           "</cellXfs></styleSheet>"},
      {"xl/worksheets/sheet1.xml",
       "<?xml version=\"1.0\"?><worksheet " + SHEET_NS +
           "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
           "<c r=\"C1\" t=\"inlineStr\"><is><t>when</t></is></c><c "
           "t=\"inlineStr\"><is><t>qty</t></is></c></row>"
           "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"b\"><v>1</v></c><c r=\"C2\" "
           "s=\"2\"><v>45351.5</v></c>"
           "<c r=\"D2\"><f>1+2</f><v>3</v></c></row><row><c s=\"1\"><v>60</v></c><c t=\"e\"><v>#N/A</v></c>"
           "<c s=\"3\"><v>0.25</v></c><c t=\"str\"><v>-12.5</v></c></row>"
           "<row r=\"9\"><c r=\"XFD9\"><v>7</v></c></row></sheetData></worksheet>"},
  };
}

// Returns nothing because QVERIFY leaves the function with a plain return if the archive cannot be
// created.
void write_zip(const QString &path, const std::vector<std::pair<const char *, QByteArray>> &parts) {
  zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  QVERIFY(zip);
  for (const auto &[name, content] : parts) {
    // A zeroed entry header gives every part the same date, so the archive's bytes do not depend
    // on when it was written.
    zip_fileinfo info{};
    // The fastest compression is enough, as the fuzz test writes thousands of these archives and
    // their size does not matter.
    zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED, 0);
    zipWriteInFileInZip(zip, content.constData(), unsigned(content.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

using test_support::write_file;

// A file that cannot be opened gives an empty array, so callers have to check for that.
QByteArray read_file(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Small random edits: a byte changed, a token of the format put in, a stretch dropped or repeated.
class Mutator {
 public:
  // The fixed seed makes a run repeatable with the same standard library. A failing input is found
  // again by running the loop from its start, since every pick moves the generator on.
  Mutator(unsigned seed, std::vector<QByteArray> tokens) : random_(seed), tokens_(std::move(tokens)) {}

  // Works on its own copy, so the caller's seed data stays intact for the next round.
  QByteArray mutate(QByteArray data) {
    // One to four edits, each applied to the result of the one before.
    const int edits = 1 + pick(4);
    for (int k = 0; k < edits; ++k) {
      // Empty data can come up after a removal. It is handled apart because pick(0) would ask for
      // a range that ends before it begins; inserting at 0 still works.
      const int at = data.isEmpty() ? 0 : pick(int(data.size()));
      switch (pick(5)) {
        case 0:
          if (!data.isEmpty()) data[at] = char(pick(256));
          break;
        case 1:
        case 2:
          // Two of the five cases lead here, so tokens go in more often than any other edit. The
          // token list must not be empty.
          data.insert(at, tokens_[size_t(pick(int(tokens_.size())))]);
          break;
        case 3:
          // Takes out 1 to 16 bytes; a stretch that runs past the end is cut short there.
          data.remove(at, 1 + pick(16));
          break;
        default:
          // Repeats up to 64 bytes in place, which can double a tag, an attribute or a piece of an
          // archive header.
          data.insert(at, data.mid(at, 1 + pick(64)));
          break;
      }
    }
    return data;
  }
  // Gives 0 to n - 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
  std::vector<QByteArray> tokens_;
};

// Reads `path` as a preview: the reader's own error is fine, any other failure is a fault.
QString read_or_refuse(const QString &path) {
  try {
    // The rows are thrown away: what matters is how the call ends.
    SpreadsheetImportService::read_preview(path);
    return {};
  } catch (const ValidationError &) {
    // An empty text means no fault, whether the file was read or refused. This handler must stay
    // ahead of the general one below, or a refusal could be reported as a fault.
    return {};
  } catch (const std::exception &error) {
    return QString::fromUtf8(error.what());
  }
}

}  // namespace

// Tests the spreadsheet reader in three ways: stored files with a known outcome, small sheets at
// the edges of the format, and seeded random damage. All of them go through read_preview(). The
// tests share dir_, which removes its files when the object is destroyed, and they use separate
// file names inside it.
class TestSpreadsheetHostile : public QObject {
  Q_OBJECT

  // Thousands of small files are written and read: in memory where the system offers it.
  QTemporaryDir dir_{QFileInfo(u"/dev/shm"_s).isWritable() ? u"/dev/shm/pos-hostile-XXXXXX"_s
                                                           : QDir::tempPath() + u"/pos-hostile-XXXXXX"_s};

 private Q_SLOTS:
  // If this fails, Qt Test skips the other tests, so they can rely on the directory.
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void reproducers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");  // empty: the file reads
    QTest::addColumn<QString>("expected");
    QTest::newRow("a row inside a cell")
        << u"xlsx_row_nested_in_cell.xlsx"_s
        << u"The spreadsheet xlsx_row_nested_in_cell.xlsx is damaged and cannot be read."_s << QString();
    QTest::newRow("a row number past the last row")
        << u"xlsx_row_number_overflow.xlsx"_s
        << u"The spreadsheet xlsx_row_number_overflow.xlsx is damaged and cannot be read."_s << QString();
    // In the 1904 system, 9999-12-31 is day 2957003. The next day has no four-digit year, so it is
    // returned as the plain number 2957004.0 and the file still reads.
    QTest::newRow("1904 dates: the last day, then past it")
        << u"xlsx_1904_year_past_9999.xlsx"_s << QString()
        << uR"([{"last":"9999-12-31","past":2957004.0}])"_s;
    // Refused for its size, not as damaged. The CSV row below expects the same message, so the
    // limit holds for both readers.
    QTest::newRow("xlsx: a wide heading over many rows")
        << u"xlsx_wide_heading_many_rows.xlsx"_s << u"The spreadsheet is too large to read."_s << QString();
    QTest::newRow("csv: a wide heading over many rows")
        << u"csv_wide_heading_many_rows.csv"_s << u"The spreadsheet is too large to read."_s << QString();
  }
  void reproducers() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    Json rows;
    // validation_failure() gives an empty text when nothing was thrown, which is what rows for
    // readable files expect. The rows are handed out through the captured variable.
    QCOMPARE(validation_failure([&] { rows = SpreadsheetImportService::read_preview(hostile(name)); }),
             message);
    // Comparing dumped text keeps 2957004.0 apart from 2957004, which the JSON library treats as
    // equal. Parsing the expected text first gives both sides the same formatting.
    if (message.isEmpty())
      QCOMPARE(QString::fromStdString(rows.dump()),
               QString::fromStdString(Json::parse(expected.toStdString()).dump()));
  }

  void limits_data() {
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("expected");  // empty: refused as damaged
    // A single heading "a" in row 1, placed in the first column because the cell has no position.
    const QByteArray heading = "<row r=\"1\"><c t=\"inlineStr\"><is><t>a</t></is></c></row>";
    // A sheet ends at row 1048576. The empty rows before it produce no records, so the result has
    // one.
    QTest::newRow("the last row") << heading + "<row r=\"1048576\"><c><v>1</v></c></row>"
                                  << uR"([{"a":1}])"_s;
    QTest::newRow("past the last row") << heading + "<row r=\"1048577\"><c><v>1</v></c></row>" << QString();
    // The second row has no number and takes the next one, 1048577, so the limit must hold for
    // counted rows as well as for written numbers.
    QTest::newRow("a row after the last row")
        << heading + "<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>2</v></c></row>" << QString();
    QTest::newRow("row zero") << "<row r=\"0\"><c><v>1</v></c></row>" + heading << QString();
    // The whole attribute must be a number; reading the leading 2 and ignoring the rest would
    // accept the row.
    QTest::newRow("a row number that is no number")
        << heading + "<row r=\"2x\"><c><v>1</v></c></row>" << QString();
    // XFD is the last column, number 16384. No heading stands above it, so its value is dropped,
    // but the row still counts and gives a null for "a".
    QTest::newRow("the last column") << heading + "<row><c r=\"XFD2\"><v>1</v></c></row>"
                                     << uR"([{"a":null}])"_s;
    QTest::newRow("past the last column") << heading + "<row><c r=\"XFE2\"><v>1</v></c></row>" << QString();
    // The cell without a position would land in column 16385.
    QTest::newRow("a cell after the last column")
        << heading + "<row><c r=\"XFD2\"><v>1</v></c><c><v>2</v></c></row>" << QString();
    // From here on the XML itself is well formed and just the nesting is wrong, so an XML parser
    // alone would let these sheets through.
    QTest::newRow("a cell inside a cell") << heading + "<row><c><c><v>1</v></c></c></row>" << QString();
    QTest::newRow("a cell outside a row") << heading + "<c><v>1</v></c>" << QString();
    QTest::newRow("a value outside a cell") << heading + "<row><v>1</v></row>" << QString();
    QTest::newRow("a value inside a value") << heading + "<row><c><v><v>1</v></v></c></row>" << QString();
    QTest::newRow("inline text inside a value")
        << heading + "<row><c><v><is><t>1</t></is></v></c></row>" << QString();
    // Closes and reopens the element that limits() puts around the rows, leaving two of them side
    // by side.
    QTest::newRow("a second sheetData") << heading + "</sheetData><sheetData>" << QString();
  }
  void limits() {
    QFETCH(QByteArray, rows);
    QFETCH(QString, expected);
    auto parts = workbook_parts();
    // Replaces the worksheet, which is the last part; the other parts stay valid, so a refusal
    // comes from these rows.
    parts.back().second =
        "<?xml version=\"1.0\"?><worksheet " + SHEET_NS + "><sheetData>" + rows + "</sheetData></worksheet>";
    // The file name appears in the message compared below, so both must be changed together.
    const QString path = dir_.filePath(u"limits.xlsx"_s);
    QFile::remove(path);
    write_zip(path, parts);
    Json rows_read;
    const QString failure =
        validation_failure([&] { rows_read = SpreadsheetImportService::read_preview(path); });
    if (expected.isEmpty()) {
      QCOMPARE(failure, u"The spreadsheet limits.xlsx is damaged and cannot be read."_s);
    } else {
      // Checked before the content, so that an unexpected refusal shows its message and not merely
      // a difference in the rows.
      QCOMPARE(failure, QString());
      QCOMPARE(QString::fromStdString(rows_read.dump()), expected);
    }
  }

  void seeds_read() {
    // The fuzz seeds are valid: what they read is known.
    const QString path = dir_.filePath(u"seed.xlsx"_s);
    write_zip(path, workbook_parts());
    // How the values come about: 45351.5 is noon on 2024-02-29, 60 counted from 1899-12-30 is
    // 1900-02-28, and 0.25 of a day is 06:00. The heading "name" is joined from two text runs
    // without the phonetic "x", "_x000D_" becomes a carriage return, and the formula gives its
    // stored result 3. Row 9 has its value outside the headings and yields nulls.
    QCOMPARE(QString::fromStdString(SpreadsheetImportService::read_preview(path).dump()),
             uR"([{"code":"Café \r","name":true,"when":"2024-02-29T12:00:00","qty":3},)"
             uR"({"code":"1900-02-28","name":"#N/A","when":"06:00:00","qty":"-12.5"},)"
             uR"({"code":null,"name":null,"when":null,"qty":null}])"_s);
  }

  void fuzz_xlsx_parts() {
    // Mutated parts in a sound archive reach the XML readers.
    const auto seed = workbook_parts();
    // Tokens that random bytes would rarely form: unmatched tags, positions and style numbers out
    // of range, entity declarations and broken UTF-8. The value 2958465.9999999999 rounds to
    // 2958466 as a double, one day past 9999-12-31.
    Mutator mutator(20261216, {"<row>",
                               "</row>",
                               "<row r=\"1048577\">",
                               "<c>",
                               "</c>",
                               "<c r=\"XFE1\">",
                               "<c t=\"s\">",
                               "<c t=\"inlineStr\">",
                               "<v>",
                               "</v>",
                               "<v>99999999999999999999</v>",
                               "<is>",
                               "</is>",
                               "<t>",
                               "</t>",
                               "<si>",
                               "</si>",
                               "<sheetData>",
                               "</sheetData>",
                               "<xf numFmtId=\"14\"/>",
                               " s=\"2147483647\"",
                               " s=\"-1\"",
                               " r=\"9223372036854775807\"",
                               "&amp;",
                               "&#0;",
                               "<![CDATA[",
                               "]]>",
                               "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>",
                               "&a;",
                               "_x0000_",
                               "\xC3",
                               "\xFF",
                               "\"",
                               "<v>2958465.9999999999</v>",
                               "<v>-1e308</v>",
                               "<v>nan</v>"});
    const QString path = dir_.filePath(u"fuzz-parts.xlsx"_s);
    for (int i = 0; i < 3000; ++i) {
      // A fresh copy each round, so damage does not pile up and a failure comes from that round's
      // edits alone.
      auto parts = seed;
      // Mostly the sheet, sometimes the shared strings, styles, workbook or relationships.
      const size_t which =
          mutator.pick(3) ? parts.size() - 1 : size_t(2 + mutator.pick(int(parts.size()) - 2));
      // Two times in three the last of the seven parts is chosen. Otherwise the index is 2 to 6,
      // so the content types and the package relationships are never damaged and the readers can
      // still find the workbook.
      parts[which].second = mutator.mutate(parts[which].second);
      QFile::remove(path);
      write_zip(path, parts);
      const QString fault = read_or_refuse(path);
      if (!fault.isEmpty())
        QFAIL(qPrintable(u"input %1 (%2): %3"_s.arg(i).arg(QString::fromLatin1(parts[which].first), fault)));
    }
  }

  void fuzz_xlsx_archives() {
    // Mutated archive bytes: the unzip layer, CRC checks and truncated streams.
    std::vector<QByteArray> seeds;
    const QString made = dir_.filePath(u"seed-parts.xlsx"_s);
    write_zip(made, workbook_parts());
    seeds.push_back(read_file(made));
    // A second seed from a spreadsheet library, so that the archive layout is not just the one
    // write_zip() produces.
    const QString lxw = dir_.filePath(u"seed-lxw.xlsx"_s);
    lxw_workbook *book = workbook_new(QFile::encodeName(lxw).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
    lxw_format *date = workbook_add_format(book);
    // A date is stored as a number; without this format the cell would be an ordinary number to a
    // reader.
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(sheet, 0, 0, "code", nullptr);
    worksheet_write_string(sheet, 0, 1, "received", nullptr);
    worksheet_write_string(sheet, 1, 0, "A-1", nullptr);
    lxw_datetime day{2024, 2, 29, 0, 0, 0};
    worksheet_write_datetime(sheet, 1, 1, &day, date);
    worksheet_write_number(sheet, 2, 1, 12.5, nullptr);
    // Closing writes the file and frees the workbook with its sheets and formats, so the file can
    // be read back from here on and those pointers must not be used again.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    seeds.push_back(read_file(lxw));
    // An empty seed would leave little but inserted tokens to test.
    for (const QByteArray &s : seeds) QVERIFY(!s.isEmpty());

    // The first three tokens are ZIP record signatures: local file header, central directory entry
    // and end of central directory. The lengths are given so that zero bytes are kept and nothing
    // is measured as a C string.
    Mutator mutator(1216,
                    {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4), QByteArray("PK\x05\x06", 4),
                     QByteArray(4, '\xFF'), QByteArray(4, '\0'), QByteArray(8, '\x7F')});
    const QString path = dir_.filePath(u"fuzz-archive.xlsx"_s);
    for (int i = 0; i < 2000; ++i) {
      // Even rounds damage the hand-made archive, odd rounds the library's.
      QVERIFY(write_file(path, mutator.mutate(seeds[size_t(i) % seeds.size()])));
      const QString fault = read_or_refuse(path);
      if (!fault.isEmpty()) QFAIL(qPrintable(u"input %1: %2"_s.arg(i).arg(fault)));
    }
  }

  void fuzz_csv() {
    // The seeds cover quoted commas and doubled quotes, a byte order mark with a line break inside
    // quotes, and repeated headings with rows shorter and longer than the heading.
    const std::vector<QByteArray> seeds = {
        "code,name,qty\r\nA-1,\"Caf\xC3\xA9, \"\"best\"\"\",3\r\nB-2,plain,\r\n\r\n,,\r\n",
        "\xEF\xBB\xBFsku,note\n\"multi\nline\",x\ny,\"\"\n",
        "a,a,b\n1,2,3\n4\n5,6,7,8\n",
    };
    // Besides CSV punctuation there are sequences UTF-8 forbids: an overlong form, a surrogate and
    // a code point past U+10FFFF. The null byte needs the length form, because as a C string it
    // would be empty.
    Mutator mutator(
        4180, {"\"", "\"\"", ",", "\n", "\r", "\r\n", "\xEF\xBB\xBF", "\xC3", "\xC0\xAF", "\xED\xA0\x80",
               "\xF4\x90\x80\x80", "\xFF", QByteArray(1, '\0'), ",,,,,,,,,,,,,,,,", "\n\n\n\n"});
    const QString path = dir_.filePath(u"fuzz.csv"_s);
    for (int i = 0; i < 3000; ++i) {
      QVERIFY(write_file(path, mutator.mutate(seeds[size_t(i) % seeds.size()])));
      const QString fault = read_or_refuse(path);
      if (!fault.isEmpty()) QFAIL(qPrintable(u"input %1: %2"_s.arg(i).arg(fault)));
    }
  }
};

POS_TEST_GUILESS_MAIN(TestSpreadsheetHostile)
}  // namespace test_spreadsheet_hostile
#include "test_spreadsheet_hostile.moc"
