#include "services/document_render_service.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <functional>
#include <vector>

#include "core/datetime_display.h"
#include "services/pdf_font.h"

using namespace Qt::StringLiterals;

namespace {

// ---- record access ----------------------------------------------------------------------------

const Json kNull;

// The value of `key`, or `fallback` when the record has no such key (null stays null).
Json value_of(const Json &record, const char *key, const Json &fallback = kNull) {
  if (record.is_object()) {
    const auto it = record.find(key);
    if (it != record.end()) return *it;
  }
  return fallback;
}

// `first`, else `second` when the record has no `first` key at all.
Json value_else(const Json &record, const char *first, const char *second, const Json &fallback) {
  if (record.is_object() && record.contains(first)) return record.at(first);
  return value_of(record, second, fallback);
}

// The first of the keys whose text is non-empty.
QString first_document_text(const Json &record, std::initializer_list<const char *> keys) {
  for (const char *k : keys) {
    const QString t = DocumentRenderService::text(value_of(record, k));
    if (!t.isEmpty()) return t;
  }
  return {};
}

QString document_text_of(const Json &record, const char *key, const QString &fallback = {}) {
  if (record.is_object() && record.contains(key)) return DocumentRenderService::text(record.at(key));
  return fallback;
}

bool is_zero_text(const QString &t) {
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok && v == 0.0;
}

// ---- text flow ----------------------------------------------------------------------------------

struct Run {
  QString text;
  bool bold = false;
};

// The writer's standard paragraph styles.
struct Styles {
  static QFont body() { return helvetica(9); }
  static QFont title() { return helvetica(18, true); }
  static QFont heading2() { return helvetica(14, true); }
  static QFont heading3() { return helvetica(12, true); }
};

constexpr int kDpi = 720;
// Lengths in text formats (margins, padding, borders, column widths, images) are 96-dpi units that
// the layout scales to its paint device; page and text widths are device pixels.
constexpr double kFormatDpi = 96.0;
double device_mm(double millimetres) { return millimetres * kDpi / 25.4; }

// Builds a QTextDocument element by element. Values go in through insertText only, so nothing in
// a record is ever read as markup.
class Flow {
 public:
  // One edit block for the whole build: the layout runs once at the end instead of after every
  // inserted cell.
  explicit Flow(QTextDocument &doc) : doc_(doc), cursor_(&doc) { cursor_.beginEditBlock(); }
  void finish() { cursor_.endEditBlock(); }

  static double pt(double points) { return points * kFormatDpi / 72.0; }
  static double mm(double millimetres) { return millimetres * kFormatDpi / 25.4; }

  void space(double points) {
    // A margin on the block after a table is lost in the layout; the table keeps it instead.
    if (after_table_ && last_table_) {
      QTextTableFormat f = last_table_->format();
      f.setBottomMargin(f.bottomMargin() + pt(points));
      last_table_->setFormat(f);
      return;
    }
    pending_ += pt(points);
  }

  void paragraph(const QList<Run> &runs, const QFont &font = Styles::body(), Qt::Alignment align = Qt::AlignLeft) {
    QTextBlockFormat bf;
    bf.setAlignment(align);
    bf.setBottomMargin(pt(2));
    QTextCharFormat cf;
    cf.setFont(font);
    begin_block(bf, cf);
    for (const Run &r : runs) {
      QTextCharFormat rf = cf;
      if (r.bold) rf.setFontWeight(QFont::Bold);
      cursor_.insertText(r.text, rf);
    }
  }

  void line(const QString &text, const QFont &font = Styles::body()) { paragraph({{text, false}}, font); }

  void image(const QImage &image, const QSizeF &box_mm) {
    const QSizeF box(mm(box_mm.width()), mm(box_mm.height()));
    const QSizeF fitted = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio);
    // Printing needs no more than about 300 dpi of the box; a huge logo would only swell the file.
    QImage stored = image;
    const QSize enough = (fitted * (300.0 / kFormatDpi)).toSize().expandedTo(QSize(1, 1));
    if (image.width() > enough.width() * 2)
      stored = image.scaled(enough, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QUrl name(u"tarvello-logo-%1"_s.arg(++images_));
    doc_.addResource(QTextDocument::ImageResource, name, QVariant(stored));
    QTextBlockFormat bf;
    bf.setAlignment(Qt::AlignHCenter);
    bf.setBottomMargin(pt(2));
    begin_block(bf, QTextCharFormat());
    QTextImageFormat f;
    f.setName(name.toString());
    f.setWidth(fitted.width());
    f.setHeight(fitted.height());
    cursor_.insertImage(f);
  }

  QTextTable *table(int rows, int columns, QTextTableFormat format) {
    if (pending_ > 0) {
      format.setTopMargin(format.topMargin() + pending_);
      pending_ = 0;
    }
    if (!started_) started_ = true;
    last_table_ = cursor_.insertTable(rows, columns, format);
    return last_table_;
  }

  // After a table is filled: continue in the block that follows it.
  void end_table() {
    cursor_.movePosition(QTextCursor::End);
    after_table_ = true;
  }

  static void cell_text(QTextTable *t, int row, int col, const QList<Run> &runs, const QTextCharFormat &cf,
                        const QTextBlockFormat &bf) {
    // The block char format of a cell's first block is the cell's own format (background,
    // borders), so only the inserted text carries `cf`.
    QTextCursor c = t->cellAt(row, col).firstCursorPosition();
    c.setBlockFormat(bf);
    for (const Run &r : runs) {
      QTextCharFormat rf = cf;
      if (r.bold) rf.setFontWeight(QFont::Bold);
      c.insertText(r.text, rf);
    }
  }

 private:
  void begin_block(QTextBlockFormat bf, const QTextCharFormat &cf) {
    if (pending_ > 0) {
      bf.setTopMargin(bf.topMargin() + pending_);
      pending_ = 0;
    }
    if (!started_ || after_table_) {
      cursor_.setBlockFormat(bf);
      cursor_.setBlockCharFormat(cf);
      started_ = true;
      after_table_ = false;
    } else {
      cursor_.insertBlock(bf, cf);
    }
  }

  QTextDocument &doc_;
  QTextCursor cursor_;
  double pending_ = 0;
  bool started_ = false;
  bool after_table_ = false;
  QTextTable *last_table_ = nullptr;
  int images_ = 0;
};

QImage read_logo(const QString &logo_path) {
  if (logo_path.trimmed().isEmpty() || !QFileInfo(logo_path).isFile()) return {};
  QImageReader reader(logo_path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull())
    throw DocumentError(u"The logo image %1 could not be read: %2"_s.arg(logo_path, reader.errorString()));
  return image;
}

// One PDF written through a save file, so a failed render never leaves half a document behind.
class PdfOutput {
 public:
  explicit PdfOutput(const QString &path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly))
      throw DocumentError(u"Unable to write the PDF %1: %2"_s.arg(path, file_.errorString()));
    writer_ = std::make_unique<QPdfWriter>(&file_);
    writer_->setResolution(kDpi);
    writer_->setCreator(u"Tarvello - POS"_s);
  }

  QPdfWriter &writer() { return *writer_; }

  void set_page(const QPageSize &size, QPageLayout::Orientation orientation) {
    writer_->setPageLayout(QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  }

  // Hands a painter on the first page to `draw`, which turns pages with the given function.
  void paint_pages(const std::function<void(QPainter &, const std::function<void()> &)> &draw) {
    QPainter painter;
    if (!painter.begin(writer_.get())) {
      file_.cancelWriting();
      throw DocumentError(u"Unable to write the PDF %1."_s.arg(file_.fileName()));
    }
    draw(painter, [this, &painter] {
      painter.save();
      writer_->newPage();
      painter.restore();
    });
    painter.end();
    writer_.reset();
    if (!file_.commit())
      throw DocumentError(u"Unable to write the PDF %1: %2"_s.arg(file_.fileName(), file_.errorString()));
  }

  // Paints the document page by page inside `margins` (device pixels); `decorate` adds per-page
  // furniture such as footers.
  void paint(QTextDocument &doc, const QMarginsF &margins,
             const std::function<void(QPainter &, const QRectF &page, int number)> &decorate = {}) {
    const QRectF page(QPointF(0, 0), QSizeF(writer_->width(), writer_->height()));
    const double body_height = page.height() - margins.top() - margins.bottom();
    const int pages = std::max(1, doc.pageCount());
    QPainter painter;
    if (!painter.begin(writer_.get())) {
      file_.cancelWriting();
      throw DocumentError(u"Unable to write the PDF %1."_s.arg(file_.fileName()));
    }
    for (int i = 0; i < pages; ++i) {
      if (i > 0) writer_->newPage();
      painter.save();
      painter.translate(margins.left(), margins.top() - i * body_height);
      // The clip spans the whole paper width: a table may stand out beyond the margins.
      doc.drawContents(&painter, QRectF(-margins.left(), i * body_height, page.width(), body_height));
      painter.restore();
      if (decorate) decorate(painter, page, i + 1);
    }
    painter.end();
    writer_.reset();
    if (!file_.commit())
      throw DocumentError(u"Unable to write the PDF %1: %2"_s.arg(file_.fileName(), file_.errorString()));
  }

 private:
  QSaveFile file_;
  std::unique_ptr<QPdfWriter> writer_;
};

void prepare(QTextDocument &doc, QPdfWriter &writer) {
  doc.documentLayout()->setPaintDevice(&writer);
  doc.setDocumentMargin(0);
  doc.setDefaultFont(Styles::body());
  doc.setUndoRedoEnabled(false);
}

}  // namespace

QString DocumentRenderService::text(const Json &value) {
  if (value.is_null()) return {};
  QString s = value.is_string() ? QString::fromStdString(value.get_ref<const std::string &>())
                                : QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  s.remove(QChar(0));
  return s;
}

QString DocumentRenderService::key_title(const QString &key) {
  QStringList words = QString(key).replace(u'_', u' ').split(u' ');
  for (QString &w : words)
    if (!w.isEmpty()) w = w.left(1).toUpper() + w.mid(1).toLower();
  return words.join(u' ');
}

QStringList DocumentRenderService::a4_columns(const Json &lines) {
  QStringList columns;
  if (lines.is_array() && !lines.empty() && lines.front().is_object()) {
    for (const auto &[key, value] : lines.front().items()) {
      const QString k = QString::fromStdString(key);
      if (k == u"reference"_s || k.endsWith(u"_reference"_s) || k.endsWith(u"_ref"_s) || k == u"version"_s ||
          k == u"created_at"_s || k == u"updated_at"_s)
        continue;
      columns << k;
      if (columns.size() == 8) break;
    }
  }
  // A first line of technical keys only still needs a column to divide the width by.
  if (columns.isEmpty()) columns << u"description"_s;
  return columns;
}

QString DocumentRenderService::receipt(const QString &path, const ReceiptSale &sale, int width_mm,
                                       const QString &copy_label, const QString &logo_path) {
  const bool narrow = width_mm == 58;
  const double paper = width_mm;
  const double side_mm = 4, top_mm = 5, bottom_mm = 5;
  const QImage logo = read_logo(logo_path);

  PdfOutput out(path);
  QTextDocument doc;
  prepare(doc, out.writer());
  Flow flow(doc);

  if (!logo.isNull()) flow.image(logo, QSizeF(std::min(0.55 * paper, 42.0), 14));
  flow.line(document_text_of(sale, "business_name", u"Business"_s), Styles::heading3());
  // The address and contact lines stand even when empty, so every receipt keeps one shape.
  flow.line(document_text_of(sale, "business_address"));
  QStringList contact;
  for (const char *k : {"business_phone", "business_tax_number"}) {
    const QString t = document_text_of(sale, k);
    if (!t.isEmpty()) contact << t;
  }
  flow.line(contact.join(u" | "_s));
  flow.paragraph({{copy_label, true}});

  flow.line(u"Invoice: "_s + document_text_of(sale, "invoice_no"));
  const Json sale_at = value_of(sale, "sale_at", QDateTime::currentDateTime().toString(Qt::ISODate).toStdString());
  flow.line(u"Date: "_s + format_display_datetime(sale_at, false));
  flow.line(u"Cashier: "_s + document_text_of(sale, "cashier"));
  flow.line(u"Terminal: "_s + document_text_of(sale, "terminal"));
  flow.line(u"Customer: "_s + document_text_of(sale, "customer"));

  const Json restaurant = value_of(sale, "restaurant");
  if (restaurant.is_object() && !restaurant.empty()) {
    flow.line(u"Restaurant Order: "_s + document_text_of(restaurant, "order_number"));
    flow.line(u"Order Type: "_s + key_title(document_text_of(restaurant, "order_type")));
    const QString table = first_document_text(restaurant, {"table_name", "table_reference"});
    if (!table.isEmpty()) flow.line(u"Table: "_s + table);
    const QString guests = document_text_of(restaurant, "guest_count");
    if (!guests.isEmpty() && !is_zero_text(guests)) flow.line(u"Guests: "_s + guests);
    const QList<std::pair<const char *, QString>> optional = {{"customer_name", u"Order Customer: "_s},
                                                              {"mobile", u"Mobile: "_s},
                                                              {"delivery_address", u"Delivery Address: "_s}};
    for (const auto &[key, label] : optional) {
      const QString v = document_text_of(restaurant, key);
      if (!v.isEmpty()) flow.line(label + v);
    }
  }

  flow.finish();
  QTextDocument &top = doc;
  const double body_width = device_mm(paper - 2 * side_mm);
  top.setTextWidth(body_width);

  // The item table is painted line by line (its text layout was most of the time a receipt took):
  // 70 % and 20 % of the paper width, 1.5 pt padding, a 0.5 pt rule under the header.
  const Json lines_value = value_of(sale, "lines", Json::array());
  const Json lines = lines_value.is_array() ? lines_value : Json::array();
  const double cell_pt = narrow ? 6.2 : 7.2;
  const double head_pt = narrow ? 6.5 : 7.5;
  const double px_pt = kDpi / 72.0;
  const double pad = 1.5 * px_pt, rule = 0.5 * px_pt;
  const double name_w = device_mm(0.70 * paper), amount_w = device_mm(0.20 * paper);
  const QFont head_font = helvetica(head_pt, true), cell_font = helvetica(cell_pt), cell_bold = helvetica(cell_pt, true);
  const double line_h = (cell_pt + 1.2) * px_pt;
  // The lines of `t` wrapped at `width` in `font`.
  const auto wrap = [&out](const QString &t, const QFont &font, double width) {
    QStringList parts;
    const QFontMetricsF fm(font, &out.writer());
    if (fm.horizontalAdvance(t) <= width) return QStringList{t};
    QTextLayout layout(t, font, &out.writer());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
      l.setLineWidth(width);
      parts << t.mid(l.textStart(), l.textLength()).trimmed();
    }
    layout.endLayout();
    return parts;
  };
  struct ItemRow {
    QStringList name, detail, amount;
    double height;
  };
  std::vector<ItemRow> item_rows;
  item_rows.reserve(lines.size());
  for (const Json &line : lines) {
    QString name = document_text_of(line, "product");
    if (name.isEmpty()) name = document_text_of(line, "description");
    const QString detail = u"Qty %1 x %2 | Disc %3 | Tax %4"_s.arg(
        document_text_of(line, "quantity"), document_text_of(line, "unit_price"), document_text_of(line, "discount_amount", u"0"_s),
        document_text_of(line, "tax_amount", u"0"_s));
    ItemRow r{wrap(name, cell_bold, name_w - 2 * pad), wrap(detail, cell_font, name_w - 2 * pad),
              wrap(document_text_of(line, "line_total"), cell_font, amount_w - 2 * pad), 0};
    r.height = std::max(r.name.size() + r.detail.size(), r.amount.size()) * line_h + 2 * pad;
    item_rows.push_back(std::move(r));
  }
  const QFontMetricsF head_fm(head_font, &out.writer());
  const double head_h = head_fm.height() + 2 * pad + rule;
  double table_h = head_h;
  for (const ItemRow &r : item_rows) table_h += r.height;

  QTextDocument bottom;
  prepare(bottom, out.writer());
  Flow tail(bottom);
  const Json zero = "0";
  const auto total = [&](const QString &label, const Json &value, bool bold = false) {
    tail.paragraph({{label + text(value), bold}});
  };
  total(u"Subtotal: "_s, value_else(sale, "gross_amount", "subtotal", zero));
  total(u"Discount: "_s, value_else(sale, "total_discount", "line_discount", zero));
  total(u"Tax: "_s, value_of(sale, "tax_amount", zero));
  const Json delivery = value_of(sale, "delivery_charge");
  if (!delivery.is_null())
    total(u"Delivery Charge: "_s, delivery);
  else
    total(u"Rounding: "_s, value_of(sale, "rounding_amount", zero));
  total(u"Net Amount: "_s, value_of(sale, "net_amount", zero), true);
  total(u"Paid: "_s, value_of(sale, "paid_amount", zero));
  total(u"Credit: "_s, value_of(sale, "credit_amount", zero));
  total(u"Change: "_s, value_of(sale, "change_amount", zero));
  total(u"Outstanding: "_s, value_else(sale, "outstanding_amount", "balance_amount", zero));

  const Json payments = value_of(sale, "payments");
  if (payments.is_array() && !payments.empty()) {
    tail.paragraph({{u"Payments"_s, true}});
    for (const Json &p : payments) {
      const QString method = first_document_text(p, {"method", "payment_method", "payment_method_code"});
      tail.line(method + u": "_s + document_text_of(p, "amount", u"0"_s));
    }
  }
  tail.line(document_text_of(sale, "footer_message", u"Thank you for your business."_s));
  tail.line(u"Powered by Tarvello - POS"_s);

  tail.finish();

  bottom.setTextWidth(body_width);

  // Page height: the content measured once at the column width, plus margins, plus 30 mm.
  const double gap_above = 3 * px_pt, gap_below = 4 * px_pt;
  const double top_h = top.documentLayout()->documentSize().height();
  const double bottom_h = bottom.documentLayout()->documentSize().height();
  const double content = top_h + gap_above + table_h + gap_below + bottom_h;
  const double height_mm = content * 25.4 / kDpi + top_mm + bottom_mm + 30;
  out.set_page(QPageSize(QSizeF(paper, height_mm), QPageSize::Millimeter, u"Receipt %1 mm"_s.arg(width_mm),
                         QPageSize::ExactMatch),
               QPageLayout::Portrait);
  const double side = device_mm(side_mm);
  out.paint_pages([&](QPainter &painter, const std::function<void()> &) {
    const double paper_px = device_mm(paper);
    painter.translate(side, device_mm(top_mm));
    top.drawContents(&painter, QRectF(-side, 0, paper_px, top_h));
    double y = top_h + gap_above;
    painter.setPen(Qt::black);
    painter.setFont(head_font);
    painter.drawText(QPointF(pad, y + pad + head_fm.ascent()), u"Item / quantity and rate"_s);
    const QString amount = u"Amount"_s;
    painter.drawText(QPointF(name_w + amount_w - pad - head_fm.horizontalAdvance(amount), y + pad + head_fm.ascent()),
                     amount);
    painter.fillRect(QRectF(0, y + head_h - rule, name_w + amount_w, rule), Qt::black);
    y += head_h;
    const QFontMetricsF cell_fm(cell_font, &out.writer()), bold_fm(cell_bold, &out.writer());
    // Each line is centred in its fixed line height, as the text flow places it.
    const double base = (line_h - cell_fm.height()) / 2 + cell_fm.ascent();
    for (const ItemRow &r : item_rows) {
      double at = y + pad;
      painter.setFont(cell_bold);
      for (const QString &t : r.name) {
        painter.drawText(QPointF(pad, at + base), t);
        at += line_h;
      }
      painter.setFont(cell_font);
      for (const QString &t : r.detail) {
        painter.drawText(QPointF(pad, at + base), t);
        at += line_h;
      }
      at = y + pad;
      for (const QString &t : r.amount) {
        painter.drawText(QPointF(name_w + amount_w - pad - cell_fm.horizontalAdvance(t), at + base), t);
        at += line_h;
      }
      y += r.height;
    }
    y += gap_below;
    painter.translate(0, y);
    bottom.drawContents(&painter, QRectF(-side, 0, paper_px, bottom_h));
  });
  return path;
}

QString DocumentRenderService::a4(const QString &path, const QString &title, const Json &header, const Json &lines,
                                  const Json &totals, const QString &copy_label, const QString &orientation,
                                  const QString &logo_path) {
  const QStringList columns = a4_columns(lines);
  const bool landscape =
      orientation == u"landscape"_s || (orientation != u"portrait"_s && columns.size() > 6);
  const double page_w = landscape ? 297 : 210, page_h = landscape ? 210 : 297, margin = 18;
  const QImage logo = read_logo(logo_path);

  PdfOutput out(path);
  out.set_page(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  const double body_w = device_mm(page_w - 2 * margin), body_h = device_mm(page_h - 2 * margin);

  // The parts above and below the line table are small flows; the table itself, which can run to
  // thousands of cells, is painted row by row (a text layout of it costs seconds).
  QTextDocument top;
  prepare(top, out.writer());
  {
    Flow flow(top);
    if (!logo.isNull()) flow.image(logo, QSizeF(55, 18));
    flow.paragraph({{document_text_of(header, "business_name", u"Business"_s), false}}, Styles::title(), Qt::AlignHCenter);
    flow.line(title, Styles::heading2());
    flow.line(copy_label);
    if (header.is_object()) {
      for (const auto &[key, value] : header.items()) {
        if (key == "business_name" || key == "business_logo_path") continue;
        const QString k = QString::fromStdString(key);
        flow.paragraph({{key_title(k) + u':', true}, {u" "_s + text(format_temporal_value(k, value, false)), false}});
      }
    }
    flow.finish();
  }
  top.setTextWidth(body_w);

  QTextDocument bottom;
  prepare(bottom, out.writer());
  {
    Flow flow(bottom);
    if (totals.is_object()) {
      for (const auto &[key, value] : totals.items())
        flow.paragraph({{key_title(QString::fromStdString(key)) + u':', true}, {u" "_s + text(value), false}});
    }
    flow.space(24);
    QTextTableFormat sf;
    sf.setBorder(0);
    sf.setCellSpacing(0);
    sf.setCellPadding(flow.pt(3));
    sf.setAlignment(Qt::AlignLeft);
    sf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, flow.mm(55)),
                                  QTextLength(QTextLength::FixedLength, flow.mm(55)),
                                  QTextLength(QTextLength::FixedLength, flow.mm(55))});
    QTextTable *signatures = flow.table(2, 3, sf);
    QTextCharFormat sign_cf;
    sign_cf.setFont(Styles::body());
    QTextBlockFormat top_left;
    top_left.setAlignment(Qt::AlignLeft);
    const QStringList roles = {u"Prepared By"_s, u"Approved By"_s, u"Received By"_s};
    for (int c = 0; c < 3; ++c) Flow::cell_text(signatures, 0, c, {{roles[c], false}}, sign_cf, top_left);
    flow.end_table();
    flow.line(u"Powered by Tarvello - POS"_s);
    flow.finish();
  }
  bottom.setTextWidth(body_w);

  // The line table in device pixels: equal columns, 3 pt padding, a 0.25 pt grey hairline round
  // every cell, the header row white on teal and repeated at the top of every page.
  const double px_pt = kDpi / 72.0;
  const double pad = 3 * px_pt, hair = 0.25 * px_pt;
  const double column_w = body_w / columns.size();
  const double text_w = column_w - 2 * pad - hair;
  const QFont head_font = helvetica(8, true), cell_font = Styles::body();
  const QFontMetricsF head_fm(head_font, &out.writer()), cell_fm(cell_font, &out.writer());
  const QPen grid(QColor(0x80, 0x80, 0x80), hair);
  const QColor head_fill(0x17, 0x6B, 0x87);

  // One table cell: its text and whether it fits on one line (then drawn at a point, no wrapping).
  struct Cell {
    QString text;
    bool single = true;
  };
  using Row = std::vector<Cell>;
  // Widths measured once per distinct text and font: quantities, rates and units repeat down a table.
  QHash<QString, double> head_widths, cell_widths;
  const auto width_of = [](QHash<QString, double> &cache, const QFontMetricsF &fm, const QString &t) {
    auto it = cache.constFind(t);
    if (it == cache.constEnd()) it = cache.insert(t, fm.horizontalAdvance(t));
    return it.value();
  };
  // A cell's text and the height of its row's share of it; a single line takes the fast road.
  const auto measure = [&](QHash<QString, double> &cache, const QFontMetricsF &fm, QString t, double &height) {
    Cell cell{std::move(t), true};
    cell.single = !cell.text.contains(u'\n') && !cell.text.contains(QChar::LineSeparator) &&
                  width_of(cache, fm, cell.text) <= text_w;
    height = std::max(height, cell.single ? fm.height()
                                          : fm.boundingRect(QRectF(0, 0, text_w, 1e9), Qt::TextWordWrap | Qt::AlignLeft,
                                                            cell.text)
                                                .height());
    return cell;
  };

  Row head_row;
  double head_text_h = head_fm.height();
  for (const QString &c : columns) head_row.push_back(measure(head_widths, head_fm, key_title(c), head_text_h));
  const double head_h = head_text_h + 2 * pad + hair;

  static const Json no_rows = Json::array();
  const Json &rows = lines.is_array() ? lines : no_rows;
  // The date rule of each column, settled once instead of per cell.
  enum class Kind { Plain, DateTime, Date };
  std::vector<std::string> keys;
  std::vector<Kind> kinds;
  for (const QString &c : columns) {
    keys.push_back(c.toStdString());
    kinds.push_back(is_datetime_field(c) ? Kind::DateTime : is_date_field(c) ? Kind::Date : Kind::Plain);
  }
  std::vector<Row> cells;
  std::vector<double> heights;
  cells.reserve(rows.size());
  heights.reserve(rows.size());
  for (const Json &line : rows) {
    Row row;
    row.reserve(columns.size());
    double h = cell_fm.height();
    for (size_t c = 0; c < keys.size(); ++c) {
      const auto found = line.is_object() ? line.find(keys[c]) : line.end();
      const Json &v = line.is_object() && found != line.end() ? *found : kNull;
      QString t = kinds[c] == Kind::DateTime ? format_display_datetime(v, true)
                  : kinds[c] == Kind::Date   ? format_display_date(v)
                                             : text(v);
      row.push_back(measure(cell_widths, cell_fm, std::move(t), h));
    }
    heights.push_back(h + 2 * pad + hair);
    cells.push_back(std::move(row));
  }

  // Texts go first and the grid of each page last, so the pen changes twice a page, not per cell.
  std::vector<QRectF> page_grid;
  const auto paint_row = [&](QPainter &painter, double y, double h, const Row &row, const QFont &font,
                             const QFontMetricsF &fm, bool head) {
    painter.setFont(font);
    if (head) painter.fillRect(QRectF(0, y, column_w * row.size(), h), head_fill);
    painter.setPen(head ? Qt::white : Qt::black);
    for (size_t c = 0; c < row.size(); ++c) {
      const QRectF cell(c * column_w, y, column_w, h);
      page_grid.push_back(cell);
      const QRectF inner(cell.left() + pad + hair / 2, y + pad + hair / 2, text_w, h - 2 * pad - hair);
      if (row[c].single)
        painter.drawText(QPointF(inner.left(), inner.top() + fm.ascent()), row[c].text);
      else
        painter.drawText(inner, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, row[c].text);
    }
  };
  const auto paint_grid = [&](QPainter &painter) {
    if (page_grid.empty()) return;
    painter.setPen(grid);
    painter.setBrush(Qt::NoBrush);
    painter.drawRects(page_grid.data(), static_cast<int>(page_grid.size()));
    page_grid.clear();
  };

  const QFont footer_font = helvetica(7);
  const QString powered = u"Powered by Tarvello - POS"_s;
  const double m = device_mm(margin);
  out.paint_pages([&](QPainter &painter, const std::function<void()> &new_page) {
    const QRectF page(QPointF(0, 0), QSizeF(out.writer().width(), out.writer().height()));
    int number = 1;
    const auto footer = [&] {
      paint_grid(painter);
      painter.save();
      painter.resetTransform();
      painter.setFont(footer_font);
      painter.setPen(Qt::black);
      const double baseline = page.height() - device_mm(9);
      painter.drawText(QPointF(m, baseline), powered);
      const QString label = u"Page %1"_s.arg(number);
      const double w = QFontMetricsF(footer_font, painter.device()).horizontalAdvance(label);
      painter.drawText(QPointF(page.width() - m - w, baseline), label);
      painter.restore();
    };
    const auto next_page = [&] {
      footer();
      new_page();
      ++number;
    };
    // Body coordinates: (0, 0) is the top-left of the area inside the margins.
    painter.translate(m, m);
    const double top_h = top.documentLayout()->documentSize().height();
    top.drawContents(&painter, QRectF(-m, 0, page.width(), body_h));
    double y = top_h + 10 * px_pt;
    const auto start_table_page = [&] {
      paint_row(painter, y, head_h, head_row, head_font, head_fm, true);
      y += head_h;
    };
    if (y + head_h > body_h) {
      next_page();
      y = 0;
    }
    start_table_page();
    const double gap = 10 * px_pt;
    const double bottom_h = bottom.documentLayout()->documentSize().height();
    // Where the pages break: a row goes on when it fits. When the closing part would then stand on
    // a page of its own, the last row goes over with it, so every page carries the table's header.
    std::vector<bool> breaks_before(cells.size(), false);
    {
      double at = y;
      for (size_t i = 0; i < cells.size(); ++i) {
        if (at + heights[i] > body_h && at > head_h) {
          breaks_before[i] = true;
          at = head_h;
        }
        at += heights[i];
      }
      if (!cells.empty() && at + gap + bottom_h > body_h && !breaks_before.back() &&
          head_h + heights.back() + gap + bottom_h <= body_h && cells.size() > 1)
        breaks_before.back() = true;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
      if (breaks_before[i]) {
        next_page();
        y = 0;
        start_table_page();
      }
      paint_row(painter, y, heights[i], cells[i], cell_font, cell_fm, false);
      y += heights[i];
    }
    paint_grid(painter);
    // Totals, signatures and the closing line, 10 pt below the table, on a page of their own when
    // they do not fit.
    y += gap;
    if (y + bottom_h > body_h) {
      next_page();
      y = 0;
    }
    painter.save();
    painter.translate(0, y);
    bottom.drawContents(&painter, QRectF(-m, 0, page.width(), body_h - y));
    painter.restore();
    footer();
  });
  return path;
}
