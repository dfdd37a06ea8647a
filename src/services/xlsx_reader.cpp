/*
 * Reads one worksheet of an XLSX file and hands its rows to a callback as Json cells. read_sheet
 * opens the zip archive, follows the package relationships to the workbook and picks a sheet. It
 * then loads the shared strings and the date kinds of the styles, which must come before the sheet
 * because cells refer to both by index. The sheet itself is parsed while it is being inflated, so
 * rows go out before its end has been checked: damage found later still throws after earlier rows
 * were delivered.
 */
#include "services/xlsx_reader.h"

#include "core/validation_error.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <minizip/unzip.h>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace xlsx_reader {
namespace {

constexpr int MAX_COLUMNS = 16384;    // column XFD
constexpr qint64 MAX_ROWS = 1048576;  // the sheet's last row
constexpr qsizetype CHUNK = 64 * 1024;

// ---- minizip over QFile, so every path the platform accepts opens ----

voidpf open_file(voidpf, const void *filename, int) {
  // `filename` is the QString whose address was given to unzOpen2_64, not a C string. The new
  // QFile belongs to the minizip stream until close_file deletes it.
  auto *file = new QFile(*static_cast<const QString *>(filename));
  if (!file->open(QIODevice::ReadOnly)) {
    delete file;
    return nullptr;
  }
  return file;
}
uLong read_file(voidpf, voidpf stream, void *buf, uLong size) {
  const qint64 got = static_cast<QFile *>(stream)->read(static_cast<char *>(buf), qint64(size));
  // The return type cannot carry -1, so a failed read counts as zero bytes and file_error reports
  // the failure.
  return got < 0 ? 0 : uLong(got);
}
uLong write_file(voidpf, voidpf, const void *, uLong) { return 0; }
ZPOS64_T tell_file(voidpf, voidpf stream) { return ZPOS64_T(static_cast<QFile *>(stream)->pos()); }
long seek_file(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto *file = static_cast<QFile *>(stream);
  qint64 base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    base = file->pos();
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    base = file->size();
  // ZLIB_FILEFUNC_SEEK_SET leaves `base` at 0. minizip expects 0 for success, the reverse of
  // QFile's bool.
  return file->seek(base + qint64(offset)) ? 0 : -1;
}
int close_file(voidpf, voidpf stream) {
  delete static_cast<QFile *>(stream);
  return 0;
}
int file_error(voidpf, voidpf stream) {
  return static_cast<QFile *>(stream)->error() == QFileDevice::NoError ? 0 : 1;
}

// ---- the archive: an index of entries, size caps before and while inflating ----

class Archive {
 public:
  explicit Archive(const QString &path) : path_(path), display_(QFileInfo(path).fileName()) {
    if (!QFileInfo::exists(path)) throw ValidationError(u"The file %1 does not exist."_s.arg(path));
    zlib_filefunc64_def io{};
    io.zopen64_file = open_file;
    io.zread_file = read_file;
    io.zwrite_file = write_file;
    io.ztell64_file = tell_file;
    io.zseek64_file = seek_file;
    io.zclose_file = close_file;
    io.zerror_file = file_error;
    // minizip passes this pointer through to open_file untouched, which is why it can be a
    // QString.
    zip_ = unzOpen2_64(&path_, &io);
    if (!zip_) {
      // A null handle means either that the file would not open or that it is no zip archive.
      // Opening it once more tells the two apart and yields the system's reason.
      QFile probe(path);
      if (!probe.open(QIODevice::ReadOnly))
        throw ValidationError(u"The file %1 cannot be opened: %2"_s.arg(path, probe.errorString()));
      throw not_workbook();
    }
    // A throwing constructor runs no destructor: close the archive here or its handle and file leak.
    try {
      index();
    } catch (...) {
      unzClose(zip_);
      throw;
    }
  }
  ~Archive() { unzClose(zip_); }
  // A copy would close the same minizip handle a second time.
  Archive(const Archive &) = delete;
  Archive &operator=(const Archive &) = delete;

  const QString &display() const { return display_; }
  ValidationError not_workbook() const {
    return ValidationError(u"The file %1 is not an XLSX workbook."_s.arg(display_));
  }
  ValidationError damaged() const {
    return ValidationError(u"The spreadsheet %1 is damaged and cannot be read."_s.arg(display_));
  }

  // The stored name of a part, matched exactly or, failing that, in any letter case; empty when absent.
  QString find(const QString &name) const {
    if (entries_.contains(name)) return name;
    // Gives an empty string for an unknown name. If two stored names differ only in letter case,
    // the one indexed last answers here.
    return folded_.value(name.toLower());
  }

  // Inflates a part chunk by chunk into `sink`.
  template <typename Sink>
  void stream(const QString &name, Sink &&sink) {
    const auto it = entries_.find(find(name));
    // A missing part is damage at this point, so callers for which a part is optional ask find()
    // first.
    if (it == entries_.end()) throw damaged();
    unz64_file_pos pos = it->pos;
    if (unzGoToFilePos64(zip_, &pos) != UNZ_OK || unzOpenCurrentFile(zip_) != UNZ_OK) throw damaged();
    // Closes the entry when a read error, a limit or the sink itself throws. The archive has a
    // single current entry, so a sink must not start another stream() on the same Archive.
    struct Closer {
      unzFile zip;
      bool open = true;
      ~Closer() {
        if (open) unzCloseCurrentFile(zip);
      }
    } closer{zip_};
    QByteArray buffer(CHUNK, Qt::Uninitialized);
    qint64 entry_bytes = 0;
    for (;;) {
      const int got = unzReadCurrentFile(zip_, buffer.data(), unsigned(buffer.size()));
      if (got < 0) throw damaged();
      if (got == 0) break;
      entry_bytes += got;
      inflated_ += got;
      // Counts the bytes really produced, because the sizes checked in index() are only what the
      // archive declares. `inflated_` runs on over all parts read, and a part read twice counts
      // twice.
      if (entry_bytes > MAX_ENTRY_BYTES || inflated_ > MAX_TOTAL_BYTES) throw too_large();
      sink(buffer.constData(), qsizetype(got));
    }
    // Cleared first so that Closer does not close again; the explicit call is needed for its
    // return code. The checksum can only be judged after the last byte, when the sink already has
    // all the data.
    closer.open = false;
    if (unzCloseCurrentFile(zip_) != UNZ_OK) throw damaged();  // CRC mismatch among others
  }

  QByteArray read_all(const QString &name) {
    QByteArray all;
    stream(name, [&](const char *data, qsizetype size) { all.append(data, size); });
    return all;
  }

 private:
  struct Entry {
    unz64_file_pos pos;
  };

  // Walks the archive's directory once, noting each entry's position so that stream() can jump
  // straight to it, and refuses oversized archives before anything is inflated.
  void index() {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip_, &global) != UNZ_OK) throw not_workbook();
    quint64 declared = 0;
    int status = unzGoToFirstFile(zip_);
    while (status == UNZ_OK) {
      unz_file_info64 info{};
      char name[1024];
      if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw damaged();
      // Checking the single size before adding it keeps `declared` from wrapping around: the sum
      // is within its limit before each addition, and so is the number added.
      if (info.uncompressed_size > quint64(MAX_ENTRY_BYTES)) throw too_large();
      declared += info.uncompressed_size;
      if (declared > quint64(MAX_TOTAL_BYTES)) throw too_large();
      Entry entry{};
      if (unzGetFilePos64(zip_, &entry.pos) != UNZ_OK) throw damaged();
      // size_filename is the full length of the name even when the buffer held less, so a longer
      // name is cut to the 1023 bytes that were copied.
      const QString key =
          QString::fromUtf8(name, qsizetype(qMin<uLong>(info.size_filename, sizeof name - 1)));
      entries_.insert(key, entry);
      folded_.insert(key.toLower(), key);
      status = unzGoToNextFile(zip_);
    }
    // Only the end-of-list status shows that the whole directory was walked; any other means it
    // broke off.
    if (status != UNZ_END_OF_LIST_OF_FILE) throw damaged();
  }

  QString path_;
  QString display_;
  unzFile zip_ = nullptr;
  QHash<QString, Entry> entries_;
  // Lower-case name to stored name, the second lookup of find().
  QHash<QString, QString> folded_;
  qint64 inflated_ = 0;
};

// ---- XML helpers ----

// Runs `on_token` over every token of a part while it is being inflated.
template <typename Handler>
void parse_part(Archive &zip, const QString &name, Handler &&on_token) {
  // The parser is fed one chunk at a time, and `drain` takes every token the data so far allows.
  // Tokens and their text survive chunk borders because the same reader keeps its state between
  // calls.
  QXmlStreamReader xml;
  auto drain = [&](bool final_chunk) {
    for (;;) {
      const auto token = xml.readNext();
      if (token == QXmlStreamReader::Invalid) {
        // Running out of data in the middle of the document is normal while chunks are still to
        // come. After the last one it means the part is cut short.
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !final_chunk) return;
        throw zip.damaged();
      }
      if (token == QXmlStreamReader::EndDocument) return;
      on_token(xml);
    }
  };
  bool done = false;
  zip.stream(name, [&](const char *data, qsizetype size) {
    // Data after the document's end is not parsed, but stream() still inflates it, so the size
    // limits and the checksum cover the whole entry.
    if (done) return;
    xml.addData(QByteArray(data, size));
    drain(false);
    done = xml.tokenType() == QXmlStreamReader::EndDocument;
  });
  if (!done) drain(true);
}

// The attribute of that local name, whatever its prefix (relationship ids carry one). The reader
// builds a fresh attribute list on every attributes() call: take it once per element.
QStringView attribute(const QXmlStreamAttributes &attributes, QStringView local, bool namespaced = false) {
  // The result points into the attribute list and is valid only while that list lives.
  for (const QXmlStreamAttribute &a : attributes)
    if (a.name() == local && (!namespaced || !a.namespaceUri().isEmpty())) return a.value();
  return {};
}
QString attribute_text(const QXmlStreamReader &xml, QStringView local, bool namespaced = false) {
  // Copies the value, because the list fetched here is gone on return.
  return attribute(xml.attributes(), local, namespaced).toString();
}

struct Relationship {
  QString id;
  QString type;
  QString target;
};

// Keeps the trailing slash so that a relative name can be appended directly: "xl/workbook.xml"
// gives "xl/", and a part at the top level gives an empty string.
QString folder_of(const QString &part) {
  const qsizetype slash = part.lastIndexOf(u'/');
  return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target as an archive path: absolute ("/xl/...") or relative to the source's folder.
QString resolve(const QString &folder, const QString &target) {
  // From "xl/", the target "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and
  // "../docs/a.xml" becomes "docs/a.xml". A ".." at the top level is dropped.
  const QString joined = target.startsWith(u'/') ? target.mid(1) : folder + target;
  QStringList parts;
  for (const QString &segment : joined.split(u'/', Qt::SkipEmptyParts)) {
    if (segment == u".") continue;
    if (segment == u"..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(segment);
  }
  return parts.join(u'/');
}

std::vector<Relationship> relationships(Archive &zip, const QString &part) {
  std::vector<Relationship> rels;
  // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels". An empty part name
  // gives "_rels/.rels", those of the package itself.
  const QString rels_part = folder_of(part) + u"_rels/"_s + part.mid(folder_of(part).size()) + u".rels"_s;
  if (zip.find(rels_part).isEmpty()) return rels;
  parse_part(zip, rels_part, [&](QXmlStreamReader &xml) {
    if (!xml.isStartElement() || xml.name() != u"Relationship") return;
    const QXmlStreamAttributes attributes = xml.attributes();
    // External targets are addresses outside the archive, so resolving them to a part name would
    // be meaningless. Without the attribute a target is internal.
    if (attribute(attributes, u"TargetMode") != u"External")
      rels.push_back({attribute(attributes, u"Id").toString(), attribute(attributes, u"Type").toString(),
                      attribute(attributes, u"Target").toString()});
  });
  return rels;
}

QString target_of_type(const std::vector<Relationship> &rels, QStringView type_suffix,
                       const QString &folder) {
  // Compares only the end of the type, since the transitional and strict forms of the format use
  // different address prefixes. The first match wins; an empty result lets the caller treat the
  // part as absent.
  for (const Relationship &rel : rels)
    if (rel.type.endsWith(type_suffix)) return resolve(folder, rel.target);
  return {};
}

// ---- dates from number formats ----

enum class DateKind { None, Date, Time, DateTime };

// Built-in ids have no format code in the file, so their kind has to be known here. For example,
// 14 is a date, 22 a date with time, and 0 no date at all.
DateKind builtin_kind(int id) {
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
    return DateKind::Date;
  if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47)) return DateKind::Time;
  if (id == 22) return DateKind::DateTime;
  return DateKind::None;
}

// Looks at the first section of a format code with literals, colours and locales taken out.
DateKind custom_kind(const QString &code) {
  // `plain` collects the letters that can be date or time codes. "yyyy\-mm\-dd" leaves "yyyymmdd",
  // a Date; "[h]:mm" sets `elapsed` and leaves ":mm", a Time; "0.00" has no such letter and gives
  // None.
  QString plain;
  bool elapsed = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == u';') break;
    if (c == u'"') {
      const qsizetype close = code.indexOf(u'"', i + 1);
      if (close < 0) break;
      i = close;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      // Each of these characters takes the next one as a literal, a width or a fill, so that one
      // must not count as a code.
      ++i;
    } else if (c == u'[') {
      const qsizetype close = code.indexOf(u']', i + 1);
      if (close < 0) break;
      const QString inside = code.mid(i + 1, close - i - 1).toLower();
      // Brackets holding nothing but h, m or s are elapsed time, such as [hh]. Others, such as
      // [Red], are skipped whole, so the "d" in them does not suggest a day.
      if (!inside.isEmpty() && (inside.count(u'h') == inside.size() || inside.count(u'm') == inside.size() ||
                                inside.count(u's') == inside.size()))
        elapsed = true;
      i = close;
    } else {
      plain.append(c.toLower());
    }
  }
  plain.remove(u"am/pm"_s).remove(u"a/p"_s);
  const bool has_time = elapsed || plain.contains(u'h') || plain.contains(u's');
  // "m" is a month or a minute depending on its company. Alone, as in "mmm", it makes a date; in
  // "mm:ss" the "s" has already made it a time.
  const bool has_date = plain.contains(u'd') || plain.contains(u'y') || (!has_time && plain.contains(u'm'));
  if (has_date && has_time) return DateKind::DateTime;
  if (has_date) return DateKind::Date;
  if (has_time) return DateKind::Time;
  return DateKind::None;
}

// The result is indexed by a cell's `s` attribute, which is a position in cellXfs. Without a
// styles part it is empty and no number becomes a date.
std::vector<DateKind> style_kinds(Archive &zip, const QString &part) {
  std::vector<DateKind> kinds;
  if (part.isEmpty() || zip.find(part).isEmpty()) return kinds;
  QHash<int, QString> custom;
  std::vector<int> xf_formats;
  bool in_cell_xfs = false;
  parse_part(zip, part, [&](QXmlStreamReader &xml) {
    if (xml.isStartElement()) {
      if (xml.name() == u"numFmt") {
        const QXmlStreamAttributes attributes = xml.attributes();
        custom.insert(attribute(attributes, u"numFmtId").toInt(),
                      attribute(attributes, u"formatCode").toString());
      } else if (xml.name() == u"cellXfs") {
        in_cell_xfs = true;
      } else if (in_cell_xfs && xml.name() == u"xf") {
        xf_formats.push_back(attribute_text(xml, u"numFmtId").toInt());
      }
    } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
      in_cell_xfs = false;
    }
  });
  kinds.reserve(xf_formats.size());
  for (const int id : xf_formats) {
    const auto it = custom.constFind(id);
    // A format code written in the workbook takes precedence over the built-in meaning of the same
    // id.
    kinds.push_back(it != custom.cend() ? custom_kind(*it) : builtin_kind(id));
  }
  return kinds;
}

Json serial_to_date(double serial, DateKind kind, bool date1904) {
  // Past 9999-12-31 in the workbook's own date system stays a number.
  const double end = date1904 ? 2957004.0 : 2958466.0;
  // Written as a negated comparison so that NaN is turned away together with negative numbers.
  if (!(serial >= 0.0) || serial >= end) return serial;
  // Rounds to whole milliseconds before splitting, so a fraction just short of midnight carries
  // into the day as well. 45292.5 gives day 45292 and 43200000 ms, that is 2024-01-01T12:00:00.
  const qint64 total_ms = std::llround(serial * 86400000.0);
  const qint64 days = total_ms / 86400000;
  const int ms = int(total_ms % 86400000);
  QDate base;
  if (date1904)
    base = QDate(1904, 1, 1);
  else if (days < 60)
    base = QDate(1899, 12, 31);  // serials before the phantom 1900-02-29
  else
    base = QDate(1899, 12, 30);
  const QDate day = base.addDays(days);
  if (day.year() > 9999) return serial;  // a last moment rounded up into the next day
  char text[32];
  const int h = ms / 3600000, m = ms / 60000 % 60, sec = ms / 1000 % 60, milli = ms % 1000;
  int length = 0;
  switch (kind) {
    case DateKind::Date:
      length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year(), day.month(), day.day());
      break;
    case DateKind::Time:
      length = std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, sec);
      break;
    default:
      length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", day.year(), day.month(),
                             day.day(), h, m, sec);
  }
  std::string out(text, size_t(length));
  // Milliseconds are added only when there are some, so whole seconds keep the shorter form.
  if (kind != DateKind::Date && milli) {
    std::snprintf(text, sizeof text, ".%03d", milli);
    out += text;
  }
  return out;
}

// Spreadsheet text escapes characters XML cannot carry as _xHHHH_ (a carriage return is _x000D_,
// a literal "_x" before four hex digits is written _x005F_x...).
QString unescape_text(const QString &text) {
  if (!text.contains(u"_x")) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // An escape is seven characters long and must fit completely. If the middle is not a hex
    // number, the underscore is copied as ordinary text.
    if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
      bool ok = false;
      const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
      if (ok) {
        out.append(QChar(code));
        // With the loop's own step this passes all seven characters. The decoded character is not
        // looked at again, so "_x005F_x000D_" ends up as the literal text "_x000D_".
        i += 6;
        continue;
      }
    }
    out.append(text[i]);
  }
  return out;
}

// ---- cells ----

int column_of(QStringView ref) {
  // Reads the letters as base 26 with A as 1 and returns a zero-based column: "AB12" is 1 * 26 + 2
  // = 28, so 27. The row digits are ignored; a reference without leading letters gives -1.
  int column = 0;
  qsizetype i = 0;
  for (; i < ref.size() && ref[i].isLetter(); ++i) {
    const char16_t c = ref[i].toUpper().unicode();
    if (c < u'A' || c > u'Z') return -1;
    column = column * 26 + (c - u'A' + 1);
    // Tested inside the loop so that a long run of letters cannot overflow the int.
    if (column > MAX_COLUMNS) return -1;
  }
  return i == 0 ? -1 : column - 1;
}

Json number_value(const QString &text, bool &ok) {
  const QString trimmed = text.trimmed();
  bool integral = !trimmed.isEmpty();
  for (qsizetype i = 0; i < trimmed.size() && integral; ++i)
    integral = trimmed[i].isDigit() || (i == 0 && trimmed[i] == u'-' && trimmed.size() > 1);
  // Whole numbers stay 64-bit integers, because a double would lose digits of long ones:
  // 9007199254740993 would end in 2. Those too big for 64 bits go on to the double below.
  if (integral) {
    const qlonglong whole = trimmed.toLongLong(&ok);
    if (ok) return whole;
  }
  const double real = trimmed.toDouble(&ok);
  ok = ok && std::isfinite(real);
  return real;
}

enum class CellType { Number, Shared, Inline, Text, Boolean };

CellType cell_type(QStringView t) {
  if (t == u"s") return CellType::Shared;
  if (t == u"inlineStr") return CellType::Inline;
  if (t == u"b") return CellType::Boolean;
  if (t == u"str" || t == u"e" || t == u"d") return CellType::Text;  // formula text, error, ISO date
  return CellType::Number;
}

// A state machine fed by parse_part: start() opens a level, text() collects characters, and end()
// converts the finished cell or passes on the finished row. The strings, kinds and handler are
// held by reference and must outlive it.
struct SheetReader {
  SheetReader(Archive &zip_, const std::vector<std::string> &shared_, const std::vector<DateKind> &kinds_,
              bool date1904_, const RowHandler &on_row_)
      : zip(zip_), shared(shared_), kinds(kinds_), date1904(date1904_), on_row(on_row_) {}

  Archive &zip;
  const std::vector<std::string> &shared;
  const std::vector<DateKind> &kinds;
  bool date1904;
  const RowHandler &on_row;

  bool in_data = false;
  bool data_seen = false;  // a sheet has one sheetData
  bool in_row = false;
  bool in_cell = false;
  bool in_value = false;
  bool in_inline = false;
  bool in_text = false;
  bool in_phonetic = false;
  qint64 row_number = 0;
  int column = -1;
  CellType type = CellType::Number;
  int style = 0;
  QString value;
  QString inline_text;
  bool has_value = false;
  bool has_inline = false;
  // The current row by zero-based column; columns the file leaves out hold an empty Json.
  std::vector<Json> cells;

  // Rows sit in sheetData, cells in rows, values in cells: anything nested otherwise is damage, as
  // are row and column numbers past the sheet's limits.
  void start(QXmlStreamReader &xml) {
    const QStringView name = xml.name();
    if (name == u"sheetData") {
      if (in_data || data_seen) throw zip.damaged();
      in_data = data_seen = true;
    } else if (!in_data) {
      return;
    } else if (name == u"row") {
      if (in_row) throw zip.damaged();
      const QXmlStreamAttributes attributes = xml.attributes();
      const QStringView r = attribute(attributes, u"r");
      // A row without a number follows the one before it. A stated number is checked against the
      // limits but not against earlier rows, so the handler may see rows out of order or repeated.
      qint64 number = row_number + 1;
      if (!r.isEmpty()) {
        bool ok = false;
        number = r.toLongLong(&ok);
        if (!ok) throw zip.damaged();
      }
      if (number < 1 || number > MAX_ROWS) throw zip.damaged();
      row_number = number;
      cells.clear();
      column = -1;
      in_row = true;
    } else if (name == u"c") {
      if (!in_row || in_cell) throw zip.damaged();
      const QXmlStreamAttributes attributes = xml.attributes();
      const QStringView r = attribute(attributes, u"r");
      // A cell without a reference sits to the right of the previous one, and in column 0 at the
      // start of a row, since `column` was reset to -1.
      const int at = r.isEmpty() ? column + 1 : column_of(r);
      if (at < 0 || at >= MAX_COLUMNS) throw zip.damaged();
      column = at;
      type = cell_type(attribute(attributes, u"t"));
      // A missing attribute converts to 0, which selects the first style.
      style = attribute(attributes, u"s").toInt();
      value.clear();
      inline_text.clear();
      has_value = has_inline = false;
      in_cell = true;
    } else if (!in_cell) {
      if (name == u"v" || name == u"is" || name == u"t") throw zip.damaged();
    } else if (name == u"v") {
      if (in_value || in_inline) throw zip.damaged();
      in_value = true;
    } else if (name == u"is") {
      if (in_value || in_inline) throw zip.damaged();
      in_inline = true;
    } else if (in_inline && name == u"rPh") {
      in_phonetic = true;
    } else if (in_inline && name == u"t") {
      if (in_text) throw zip.damaged();
      in_text = true;
    }
  }

  void end(QXmlStreamReader &xml) {
    const QStringView name = xml.name();
    if (!in_data) return;
    if (name == u"sheetData") {
      in_data = false;
    } else if (name == u"v" && in_value) {
      in_value = false;
      has_value = true;
    } else if (name == u"t") {
      in_text = false;
    } else if (name == u"rPh") {
      in_phonetic = false;
    } else if (name == u"is" && in_inline) {
      in_inline = false;
      has_inline = true;
    } else if (name == u"c" && in_cell) {
      in_cell = false;
      // The list grows only to the rightmost cell seen: a row with just A and D has four entries,
      // two of them empty. If a column appears twice, the later cell replaces the earlier.
      if (cells.size() <= size_t(column)) cells.resize(size_t(column) + 1);
      cells[size_t(column)] = cell_value();
    } else if (name == u"row" && in_row) {
      in_row = false;
      // A row without cells is passed on with an empty list. Rows absent from the file are not
      // reported; the gap shows only in the row number.
      on_row(row_number, cells);
    }
  }

  void text(QXmlStreamReader &xml) {
    // The parser may deliver one text in several pieces, for instance at chunk borders, hence
    // appending. Phonetic hints are left out, as they are not part of the visible text.
    if (in_value)
      value.append(xml.text());
    else if (in_text && !in_phonetic)
      inline_text.append(xml.text());
  }

  Json cell_value() const {
    // A cell that has inline text but no declared type is also read as text.
    if (type == CellType::Inline || (type == CellType::Number && has_inline))
      return has_inline ? Json(unescape_text(inline_text).toStdString()) : Json();
    if (!has_value) return {};
    if (type == CellType::Shared) {
      bool ok = false;
      const qlonglong index = value.trimmed().toLongLong(&ok);
      // Covers a shared cell in a workbook without a string table as well: the table is then empty
      // and no index is valid.
      if (!ok || index < 0 || index >= qlonglong(shared.size())) throw zip.damaged();
      return shared[size_t(index)];
    }
    if (type == CellType::Text) return unescape_text(value).toStdString();
    if (type == CellType::Boolean) return value.trimmed() == u"1" || value.trimmed() == u"true";
    if (value.trimmed().isEmpty()) return {};
    bool ok = false;
    Json number = number_value(value, ok);
    // What does not parse as a number is kept as its original text rather than rejected.
    if (!ok) return value.toStdString();
    // A style index outside the table means no date format, and the number stays a number.
    const DateKind kind = style >= 0 && size_t(style) < kinds.size() ? kinds[size_t(style)] : DateKind::None;
    if (kind != DateKind::None) return serial_to_date(number.get<double>(), kind, date1904);
    return number;
  }
};

std::vector<std::string> shared_strings(Archive &zip, const QString &part) {
  std::vector<std::string> strings;
  if (part.isEmpty() || zip.find(part).isEmpty()) return strings;
  QString current;
  bool in_item = false;
  bool in_text = false;
  bool in_phonetic = false;
  parse_part(zip, part, [&](QXmlStreamReader &xml) {
    if (xml.isStartElement()) {
      const QStringView name = xml.name();
      if (name == u"si") {
        in_item = true;
        current.clear();
      } else if (in_item && name == u"rPh") {
        in_phonetic = true;
      } else if (in_item && name == u"t") {
        in_text = true;
      }
    } else if (xml.isEndElement()) {
      const QStringView name = xml.name();
      if (name == u"si") {
        in_item = false;
        // One entry for each item, even an empty one, since cells refer to strings by position.
        // The runs of a formatted text have been joined by now, so an escape is decoded in the
        // whole string.
        strings.push_back(unescape_text(current).toStdString());
      } else if (name == u"rPh") {
        in_phonetic = false;
      } else if (name == u"t") {
        in_text = false;
      }
    } else if (xml.isCharacters() && in_text && !in_phonetic) {
      current.append(xml.text());
    }
  });
  return strings;
}

}  // namespace

void read_sheet(const QString &path, const RowHandler &on_row) {
  Archive zip(path);

  // The usual location, kept when the package declares no main document.
  QString workbook = u"xl/workbook.xml"_s;
  if (!zip.find(u"_rels/.rels"_s).isEmpty()) {
    const QString declared = target_of_type(relationships(zip, u""_s), u"/officeDocument", QString());
    if (!declared.isEmpty()) workbook = declared;
  }
  // Switches to the spelling stored in the archive, from which the folder and the relationships
  // part are derived below.
  workbook = zip.find(workbook);
  if (workbook.isEmpty()) throw zip.not_workbook();

  struct Sheet {
    QString name;
    QString rel_id;
  };
  std::vector<Sheet> sheets;
  bool date1904 = false;
  parse_part(zip, workbook, [&](QXmlStreamReader &xml) {
    if (!xml.isStartElement()) return;
    if (xml.name() == u"sheet") {
      const QXmlStreamAttributes attributes = xml.attributes();
      sheets.push_back(
          {attribute(attributes, u"name").toString(), attribute(attributes, u"id", true).toString()});
    } else if (xml.name() == u"workbookPr") {
      const QString flag = attribute_text(xml, u"date1904");
      date1904 = flag == u"1" || flag == u"true";
    }
  });
  if (sheets.empty()) throw ValidationError(u"The spreadsheet does not contain a header row."_s);

  // A sheet called "data", in any letter case and with spaces around it ignored, is preferred;
  // otherwise the first one listed in the workbook is read.
  const Sheet *chosen = &sheets.front();
  for (const Sheet &sheet : sheets) {
    if (sheet.name.trimmed().compare(u"data", Qt::CaseInsensitive) == 0) {
      chosen = &sheet;
      break;
    }
  }

  const QString folder = folder_of(workbook);
  const std::vector<Relationship> rels = relationships(zip, workbook);
  QString sheet_part;
  for (const Relationship &rel : rels)
    if (rel.id == chosen->rel_id) sheet_part = resolve(folder, rel.target);
  // The sheet is the one part here that cannot be missing; without shared strings or styles
  // reading goes on with empty tables.
  if (sheet_part.isEmpty() || zip.find(sheet_part).isEmpty()) throw zip.damaged();

  const std::vector<std::string> shared =
      shared_strings(zip, target_of_type(rels, u"/sharedStrings", folder));
  const std::vector<DateKind> kinds = style_kinds(zip, target_of_type(rels, u"/styles", folder));

  SheetReader reader(zip, shared, kinds, date1904, on_row);
  parse_part(zip, sheet_part, [&](QXmlStreamReader &xml) {
    if (xml.isStartElement())
      reader.start(xml);
    else if (xml.isEndElement())
      reader.end(xml);
    else if (xml.isCharacters())
      reader.text(xml);
  });
}

// Raised for declared sizes in index() and for bytes really inflated in stream(), so both limits
// give the user the same message.
ValidationError too_large() { return ValidationError(u"The spreadsheet is too large to read."_s); }

}  // namespace xlsx_reader
