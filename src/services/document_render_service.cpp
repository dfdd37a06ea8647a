/*
 * Renders sale receipts and A4 documents with tables as PDF files, and picks out a sale's totals
 * under receipt labels. Both renderers read the logo, open a PdfOutput on the target path and turn
 * the record into a list of pdf_flow blocks measured against the PDF writer. The blocks are laid
 * out into placements, which are then painted with a callback that turns the pages. Widths,
 * heights and margins of blocks are in the writer's device units, so its resolution has to be set
 * before anything is measured.
 */
#include "services/document_render_service.h"

#include "core/text_repair.h"
#include "services/sold_line.h"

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
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "core/datetime_display.h"
#include "services/pdf_flow.h"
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

// The fallback stands in only for a missing key. A key that is present with a blank value does not
// bring it back, so an empty business_name does not turn into "Business".
QString document_text_of(const Json &record, const char *key, const QString &fallback = {}) {
  if (record.is_object() && record.contains(key)) return DocumentRenderService::text(record.at(key));
  return fallback;
}

// "0" and "0.00" both count as zero; empty text and text that is not a number do not.
bool is_zero_text(const QString &t) {
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok && v == 0.0;
}

// ---- page furniture ------------------------------------------------------------------------------

// The writer's standard paragraph styles.
struct Styles {
  static QFont body() { return helvetica(9); }
  static QFont title() { return helvetica(18, true); }
  static QFont heading2() { return helvetica(14, true); }
  static QFont heading3() { return helvetica(12, true); }
};

// At 720 dpi one point is exactly 10 device units, so a 0.25 pt hairline is 2.5 units wide.
constexpr int kDpi = 720;
constexpr double kPxPt = kDpi / 72.0;
// 25.4 mm is one inch and gives 720 units.
double device_mm(double millimetres) { return millimetres * kDpi / 25.4; }
// The tallest page common PDF readers open: 200 inches.
constexpr double kMaxPagePoints = 14400;

// A logo kept at no more than about 300 dpi of its box: a huge one would only swell the file.
QImage stored_logo(const QImage &image, const QSizeF &box_px) {
  const QSizeF fitted = QSizeF(image.size()).scaled(box_px, Qt::KeepAspectRatio);
  // A square logo in a box 14 mm high is fitted to about 397 units, which at 300 dpi needs 165
  // pixels. The lower bound of 1 by 1 keeps a very thin logo from being scaled to nothing.
  const QSize enough = (fitted * (300.0 / kDpi)).toSize().expandedTo(QSize(1, 1));
  // Resampling starts only beyond twice the needed width: in the example above a logo 330 pixels
  // wide is stored as it is.
  if (image.width() > enough.width() * 2)
    return image.scaled(enough, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

// A blank path or one that names no file simply means no logo, and callers test for the null
// image. A file that exists but cannot be decoded raises DocumentError instead.
QImage read_logo(const QString &logo_path) {
  if (logo_path.trimmed().isEmpty() || !QFileInfo(logo_path).isFile()) return {};
  QImageReader reader(logo_path);
  // Applies the rotation stored in the image's metadata, which photos often rely on.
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
    // Font metrics taken on this writer depend on its resolution, so it is fixed here, before a
    // renderer can measure with it.
    writer_->setResolution(kDpi);
    writer_->setCreator(u"Tarvello - POS"_s);
  }

  QPdfWriter &writer() { return *writer_; }

  // The page itself has no margins; the renderers shift the painter's origin instead. Call this
  // before paint_pages, so that the first page already has the size.
  void set_page(const QPageSize &size, QPageLayout::Orientation orientation) {
    writer_->setPageLayout(QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  }

  // Hands a painter on the first page to `draw`, which turns pages with the given function.
  void paint_pages(const std::function<void(QPainter &, const std::function<void()> &)> &draw) {
    // Runs once per object: the writer is gone afterwards, and writer() must not be called again.
    QPainter painter;
    if (!painter.begin(writer_.get())) {
      file_.cancelWriting();
      throw DocumentError(u"Unable to write the PDF %1."_s.arg(file_.fileName()));
    }
    // The painter's state is saved round the page change. Callers then reset the transform and
    // move the origin inside the margins again, because each page starts from the sheet's corner.
    draw(painter, [this, &painter] {
      painter.save();
      writer_->newPage();
      painter.restore();
    });
    // The order matters: ending the painter completes the PDF, dropping the writer lets go of the
    // device, and only then may the file be committed.
    painter.end();
    writer_.reset();
    if (!file_.commit())
      throw DocumentError(u"Unable to write the PDF %1: %2"_s.arg(file_.fileName(), file_.errorString()));
  }

 private:
  // Declared before the writer, so it is destroyed after it; the writer keeps a plain pointer to
  // this file.
  QSaveFile file_;
  std::unique_ptr<QPdfWriter> writer_;
};

}  // namespace

QString DocumentRenderService::text(const Json &value) {
  QString s = value_text(value);
  // Null characters are dropped so that they do not reach the drawn text or the width
  // measurements.
  s.remove(QChar(0));
  return s;
}

// "order_type" becomes "Order Type". Letters after the first are lowered, so "VAT_no" becomes "Vat
// No"; a doubled underscore leaves an empty word and thus two spaces.
QString DocumentRenderService::key_title(const QString &key) {
  QStringList words = QString(key).replace(u'_', u' ').split(u' ');
  for (QString &w : words)
    if (!w.isEmpty()) w = w.left(1).toUpper() + w.mid(1).toLower();
  return words.join(u' ');
}

// Only the first line is looked at: a key that appears only in later lines gets no column. Lines
// that are not an array, or whose first entry is not an object, fall back to the single
// description column.
QStringList DocumentRenderService::a4_columns(const Json &lines) {
  QStringList columns;
  if (lines.is_array() && !lines.empty() && lines.front().is_object()) {
    for (const auto &[key, value] : lines.front().items()) {
      const QString k = QString::fromStdString(key);
      // Drops "product_reference" while keeping "product", so readers see names and not the
      // technical keys beside them.
      if (k == u"reference"_s || k.endsWith(u"_reference"_s) || k.endsWith(u"_ref"_s) || k == u"version"_s ||
          k == u"created_at"_s || k == u"updated_at"_s)
        continue;
      columns << k;
      // Counted after the skipped keys, so eight printable columns can come from a line with more
      // keys.
      if (columns.size() == 8) break;
    }
  }
  // A first line of technical keys only still needs a column to divide the width by.
  if (columns.isEmpty()) columns << u"description"_s;
  return columns;
}

// Builds the whole receipt as blocks of one column, measures them on an endless page to find the
// paper length, then lays them out again at that length and paints. Returns `path`; an unreadable
// logo or a file that cannot be written raises DocumentError.
QString DocumentRenderService::receipt(const QString &path, const ReceiptSale &sale, int width_mm,
                                       const QString &copy_label, const QString &logo_path) {
  using pdf_flow::Block;
  // Only 58 mm paper gets the smaller type in the item table; any other width uses the larger one.
  const bool narrow = width_mm == 58;
  const double paper = width_mm;
  const double side_mm = 4, top_mm = 5, bottom_mm = 5;
  // Read before the output is opened, so an unreadable logo fails before the target is touched.
  const QImage logo = read_logo(logo_path);

  PdfOutput out(path);
  QPaintDevice *device = &out.writer();
  // On 80 mm paper the column is 80 - 2 * 4 = 72 mm wide.
  const double body_width = device_mm(paper - 2 * side_mm);
  std::vector<Block> blocks;
  const auto line = [&](const QString &text, const QFont &font = Styles::body()) {
    Block b = pdf_flow::paragraph(text, font, device, body_width);
    b.margin_bottom = 2 * kPxPt;
    blocks.push_back(std::move(b));
  };
  QFont bold_body = Styles::body();
  bold_body.setBold(true);

  if (!logo.isNull()) {
    // On 80 mm paper 55 % would be 44 mm, so the cap of 42 mm applies; on 58 mm the box is 31.9 mm
    // wide.
    const QSizeF box(device_mm(std::min(0.55 * paper, 42.0)), device_mm(14));
    Block b = pdf_flow::image(stored_logo(logo, box), box, body_width);
    b.margin_bottom = 2 * kPxPt;
    blocks.push_back(std::move(b));
  }
  line(document_text_of(sale, "business_name", u"Business"_s), Styles::heading3());
  // The address and contact lines stand even when empty, so every receipt keeps one shape.
  line(document_text_of(sale, "business_address"));
  QStringList contact;
  // Only filled parts are joined, so a missing phone or tax number leaves no stray separator.
  for (const char *k : {"business_phone", "business_tax_number"}) {
    const QString t = document_text_of(sale, k);
    if (!t.isEmpty()) contact << t;
  }
  line(contact.join(u" | "_s));
  line(copy_label, bold_body);

  line(u"Invoice: "_s + document_text_of(sale, "invoice_no"));
  // The current time stands in only when the sale has no sale_at key.
  const Json sale_at =
      value_of(sale, "sale_at", QDateTime::currentDateTime().toString(Qt::ISODate).toStdString());
  line(u"Date: "_s + format_display_datetime(sale_at, false));
  line(u"Cashier: "_s + document_text_of(sale, "cashier"));
  line(u"Terminal: "_s + document_text_of(sale, "terminal"));
  line(u"Customer: "_s + document_text_of(sale, "customer"));

  const Json restaurant = value_of(sale, "restaurant");
  // Orders without a restaurant part skip this whole group of lines, and inside it the optional
  // lines appear only when they have text.
  if (restaurant.is_object() && !restaurant.empty()) {
    line(u"Restaurant Order: "_s + document_text_of(restaurant, "order_number"));
    line(u"Order Type: "_s + key_title(document_text_of(restaurant, "order_type")));
    const QString table = first_document_text(restaurant, {"table_name", "table_reference"});
    if (!table.isEmpty()) line(u"Table: "_s + table);
    const QString guests = document_text_of(restaurant, "guest_count");
    // A guest count of zero, also written "0.00", is treated as not given.
    if (!guests.isEmpty() && !is_zero_text(guests)) line(u"Guests: "_s + guests);
    const QList<std::pair<const char *, QString>> optional = {{"customer_name", u"Order Customer: "_s},
                                                              {"mobile", u"Mobile: "_s},
                                                              {"delivery_address", u"Delivery Address: "_s}};
    for (const auto &[key, label] : optional) {
      const QString v = document_text_of(restaurant, key);
      if (!v.isEmpty()) line(label + v);
    }
  }

  // The item table: 70 % and 20 % of the paper width, 1.5 pt padding, a 0.5 pt rule under the
  // header, which opens every page the table goes on to.
  const Json lines_value = value_of(sale, "lines", Json::array());
  // Anything but an array counts as no lines, and the table then consists of its header alone.
  const Json lines = lines_value.is_array() ? lines_value : Json::array();
  const double cell_pt = narrow ? 6.2 : 7.2;
  const double head_pt = narrow ? 6.5 : 7.5;
  const double pad = 1.5 * kPxPt, rule = 0.5 * kPxPt;
  // On 80 mm paper this is 56 mm for the item and 16 mm for the amount, together the 72 mm of the
  // column.
  const double name_w = device_mm(0.70 * paper), amount_w = device_mm(0.20 * paper);
  const QFont head_font = helvetica(head_pt, true), cell_font = helvetica(cell_pt),
              cell_bold = helvetica(cell_pt, true);
  // 8.4 pt, or 84 units, for the 7.2 pt type, and 7.4 pt for the narrow paper's 6.2 pt.
  const double line_h = (cell_pt + 1.2) * kPxPt;
  const QFontMetricsF head_fm(head_font, device), cell_fm(cell_font, device);
  {
    Block head;
    head.lines = 1;
    head.pad = pad;
    // The rule is part of the header's height, so the first row starts below it.
    head.line_height = head_fm.height() + rule;
    head.margin_top = 3 * kPxPt;
    const double ascent = head_fm.ascent();
    // The start of the word is set back by its own width, which lines up its right edge with the
    // amounts below.
    const double amount_x = name_w + amount_w - pad - head_fm.horizontalAdvance(u"Amount"_s);
    // Captured by value, because painting happens after this scope and its locals have ended.
    head.paint = [=](QPainter &painter, double y, int, int, double h) {
      painter.setPen(Qt::black);
      painter.setFont(head_font);
      painter.drawText(QPointF(pad, y + pad + ascent), u"Item / quantity and rate"_s);
      painter.drawText(QPointF(amount_x, y + pad + ascent), u"Amount"_s);
      painter.fillRect(QRectF(0, y + h - rule, name_w + amount_w, rule), Qt::black);
    };
    blocks.push_back(std::move(head));
  }
  // Rows refer to the header by index and not by pointer, since the vector may move its blocks as
  // it grows.
  const int head_index = static_cast<int>(blocks.size()) - 1;
  // Each line is centred in its fixed line height, as a text flow places it.
  const double base = (line_h - cell_fm.height()) / 2 + cell_fm.ascent();
  for (const Json &item : lines) {
    const QString name = sold_line::name(item);
    const QString detail = u"Qty %1 x %2 | Disc %3 | Tax %4"_s.arg(
        document_text_of(item, "quantity"), document_text_of(item, "unit_price"),
        document_text_of(item, "discount_amount", u"0"_s), document_text_of(item, "tax_amount", u"0"_s));
    struct Texts {
      QStringList name, detail, amount;
    };
    // The batch and the serial numbers sold go under the figures, each on its own line.
    QStringList detail_lines = pdf_flow::wrap_lines(detail, cell_font, device, name_w - 2 * pad);
    for (const QString &more : sold_line::details(item))
      detail_lines << pdf_flow::wrap_lines(more, cell_font, device, name_w - 2 * pad);
    // Held by a shared pointer, so copies of the paint function use the same wrapped texts.
    auto texts = std::make_shared<Texts>(Texts{
        pdf_flow::wrap_lines(name, cell_bold, device, name_w - 2 * pad), detail_lines,
        pdf_flow::wrap_lines(document_text_of(item, "line_total"), cell_font, device, amount_w - 2 * pad)});
    Block row;
    // Name and details are stacked on the left and the amount stands beside them, so the taller
    // side decides: a name of two lines, one detail line and one amount line make three.
    row.lines = static_cast<int>(std::max(texts->name.size() + texts->detail.size(), texts->amount.size()));
    row.line_height = line_h;
    row.pad = pad;
    row.keep = true;
    row.head = head_index;
    // Paints `count` lines starting at line `from`, which lets a row be split between pages.
    row.paint = [=](QPainter &painter, double y, int from, int count, double) {
      painter.setPen(Qt::black);
      const auto names = texts->name.size();
      // Measured from `from`, so the continued part of a split row starts at the top of its own
      // area.
      const auto baseline = [&](int k) { return y + pad + (k - from) * line_h + base; };
      painter.setFont(cell_bold);
      for (int k = from; k < from + count && k < names; ++k)
        painter.drawText(QPointF(pad, baseline(k)), texts->name[k]);
      painter.setFont(cell_font);
      for (int k = std::max<int>(from, names); k < from + count && k - names < texts->detail.size(); ++k)
        painter.drawText(QPointF(pad, baseline(k)), texts->detail[k - names]);
      const QFontMetricsF fm(cell_font, painter.device());
      for (int k = from; k < from + count && k < texts->amount.size(); ++k) {
        const QString &t = texts->amount[k];
        // The amount is aligned to the right edge of its column, inside the padding.
        painter.drawText(QPointF(name_w + amount_w - pad - fm.horizontalAdvance(t), baseline(k)), t);
      }
    };
    blocks.push_back(std::move(row));
  }

  // Taken before the totals are added, so it is the index of the Subtotal line, whose top margin
  // is set once that line exists.
  const std::size_t totals_at = blocks.size();
  const Json zero = "0";
  const auto total = [&](const QString &label, const Json &value, bool bold = false) {
    line(label + text(value), bold ? bold_body : Styles::body());
  };
  // The second key is read only when the first is missing altogether; with neither, the line shows
  // 0.
  total(u"Subtotal: "_s, value_else(sale, "gross_amount", "subtotal", zero));
  blocks[totals_at].margin_top = 4 * kPxPt;
  total(u"Discount: "_s, value_else(sale, "total_discount", "line_discount", zero));
  total(u"Tax: "_s, value_of(sale, "tax_amount", zero));
  const Json delivery = value_of(sale, "delivery_charge");
  // Delivery Charge takes the place of the Rounding line whenever the sale has a charge that is
  // not null, even a charge of 0.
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
    line(u"Payments"_s, bold_body);
    for (const Json &p : payments) {
      // The method's name is preferred, and its code is printed only when both other keys have no
      // text.
      const QString method = first_document_text(p, {"method", "payment_method", "payment_method_code"});
      line(method + u": "_s + document_text_of(p, "amount", u"0"_s));
    }
  }
  line(document_text_of(sale, "footer_message", u"Thank you for your business."_s));
  line(u"Powered by Tarvello - POS"_s);

  // Page height: the content measured once at the column width, plus margins, plus 30 mm; past
  // the tallest page readers open, pages of that height follow one another.
  const double content = pdf_flow::extent(pdf_flow::layout(blocks, std::numeric_limits<double>::infinity()));
  // Content of 1440 units is 50.8 mm, which with the margins and the spare 30 mm asks for 90.8 mm
  // of paper.
  const double wanted_mm = content * 25.4 / kDpi + top_mm + bottom_mm + 30;
  // The cap works out at 14400 * 25.4 / 72 = 5080 mm.
  const double height_mm = std::min(wanted_mm, kMaxPagePoints * 25.4 / 72.0);
  // ExactMatch keeps Qt from swapping the measured size for a standard one that is nearly equal.
  out.set_page(QPageSize(QSizeF(paper, height_mm), QPageSize::Millimeter, u"Receipt %1 mm"_s.arg(width_mm),
                         QPageSize::ExactMatch),
               QPageLayout::Portrait);
  // Below the cap this is the measured content plus the spare 30 mm, so the second layout has room
  // for it on one page; at the cap it breaks the blocks across pages.
  const double body_h = device_mm(height_mm - top_mm - bottom_mm);
  const std::vector<pdf_flow::Placement> placed = pdf_flow::layout(blocks, body_h);
  const double side = device_mm(side_mm), top = device_mm(top_mm);
  out.paint_pages([&](QPainter &painter, const std::function<void()> &new_page) {
    painter.translate(side, top);
    pdf_flow::paint(painter, blocks, placed, [&] {
      // The new page needs its own shift into the margins; resetting first keeps the shifts from
      // adding up.
      new_page();
      painter.resetTransform();
      painter.translate(side, top);
    });
  });
  return path;
}

// Zero figures are kept; only missing, null and empty ones are left out. The values are copied as
// they came, and the labels pass unchanged through key_title. A sale that is not an object gives
// an empty object.
Json DocumentRenderService::sale_totals(const Json &sale) {
  // The receipt's own words for each figure.
  static const std::pair<const char *, const char *> figures[] = {{"gross_amount", "Subtotal"},
                                                                  {"total_discount", "Discount"},
                                                                  {"discount_amount", "Discount"},
                                                                  {"tax_amount", "Tax"},
                                                                  {"delivery_charge", "Delivery Charge"},
                                                                  {"service_charge", "Service Charge"},
                                                                  {"rounding_amount", "Rounding"},
                                                                  {"net_amount", "Net Amount"},
                                                                  {"paid_amount", "Paid"},
                                                                  {"credit_amount", "Credit"},
                                                                  {"change_amount", "Change"},
                                                                  {"outstanding_amount", "Outstanding"}};
  Json out = Json::object();
  if (!sale.is_object()) return out;
  for (const auto &[key, label] : figures) {
    // One discount line: the sale's whole discount when it names it, its discount amount otherwise.
    if (out.contains(label)) continue;
    if (sale.contains(key) && !sale[key].is_null() && !text(sale[key]).isEmpty()) out[label] = sale[key];
  }
  return out;
}

// Puts the heading, the header fields, the main table, any further tables and the closing part
// into one list of blocks, lays it out, and lays it out again if the closing part would be torn
// from the table. Returns `path`; failures raise DocumentError as for the receipt.
QString DocumentRenderService::a4(const QString &path, const QString &title, const Json &header,
                                  const Json &lines, const Json &totals, const QString &copy_label,
                                  const QString &orientation, const QString &logo_path,
                                  const std::vector<A4Table> &more_tables, const QString &footer) {
  using pdf_flow::Block;
  const QStringList columns = a4_columns(lines);
  // Any orientation other than the two known words lets the main table decide: six columns stay
  // upright, seven or eight turn the page. Further tables have no say in it.
  const bool landscape =
      orientation == u"landscape"_s || (orientation != u"portrait"_s && columns.size() > 6);
  const double page_w = landscape ? 297 : 210, page_h = landscape ? 210 : 297, margin = 18;
  const QImage logo = read_logo(logo_path);

  PdfOutput out(path);
  out.set_page(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPaintDevice *device = &out.writer();
  // Upright, the margins leave 174 by 261 mm; in landscape the two figures change places.
  const double body_w = device_mm(page_w - 2 * margin), body_h = device_mm(page_h - 2 * margin);
  std::vector<Block> blocks;
  const auto push = [&blocks](Block b, double below = 2 * kPxPt) {
    b.margin_bottom = below;
    blocks.push_back(std::move(b));
  };

  if (!logo.isNull()) {
    const QSizeF box(device_mm(55), device_mm(18));
    push(pdf_flow::image(stored_logo(logo, box), box, body_w));
  }
  push(pdf_flow::paragraph(document_text_of(header, "business_name", u"Business"_s), Styles::title(), device,
                           body_w, Qt::AlignHCenter));
  push(pdf_flow::paragraph(title, Styles::heading2(), device, body_w));
  push(pdf_flow::paragraph(copy_label, Styles::body(), device, body_w));
  if (header.is_object()) {
    for (const auto &[key, value] : header.items()) {
      // The name already stands at the top, and the logo path is a file location that is not meant
      // for print.
      if (key == "business_name" || key == "business_logo_path") continue;
      const QString k = QString::fromStdString(key);
      // The key goes along with the value, so that date fields can be formatted by their name.
      push(pdf_flow::labelled(key_title(k) + u':', u" "_s + text(format_temporal_value(k, value, false)),
                              Styles::body(), device, body_w));
    }
  }

  // The tables: equal columns, 3 pt padding, a 0.25 pt grey hairline round every cell, the header
  // row white on teal and repeated at the top of every page. A row taller than what is left of a
  // page goes on over the next.
  const double pad = 3 * kPxPt, hair = 0.25 * kPxPt;
  const QFont head_font = helvetica(8, true), cell_font = Styles::body();
  const QFontMetricsF head_fm(head_font, device), cell_fm(cell_font, device);
  const QPen grid(QColor(0x80, 0x80, 0x80), hair);
  const QColor head_fill(0x17, 0x6B, 0x87);
  // Texts go first and the grid of each page last, so the pen changes twice a page, not per cell.
  auto page_grid = std::make_shared<std::vector<QRectF>>();
  using Cells = std::vector<QStringList>;
  // Lines painted from `from` on, each cell's own lines as far as it has them.
  const auto cells_painter = [=](std::shared_ptr<const Cells> cells, std::vector<double> column_w,
                                 const QFont &font, const QFontMetricsF &fm, bool head) {
    // Plain numbers are taken from the metrics here, so the returned function does not hold on to
    // the reference `fm`.
    const double step = fm.lineSpacing(), ascent = fm.ascent();
    std::vector<double> left{0};
    // Running sums of the widths: columns of 3, 1 and 1 units give edges 0, 3, 4 and 5, the last
    // being the table's full width.
    for (const double w : column_w) left.push_back(left.back() + w);
    return [=](QPainter &painter, double y, int from, int count, double h) {
      // The fill goes down before the texts, which would otherwise be covered.
      if (head) painter.fillRect(QRectF(0, y, left.back(), h), head_fill);
      painter.setFont(font);
      painter.setPen(head ? Qt::white : Qt::black);
      for (std::size_t c = 0; c < cells->size(); ++c) {
        const QStringList &cell = (*cells)[c];
        // Only collected here. The vector is shared by the paint functions of all tables, and the
        // page's end hook passes it to end_a4_page for drawing.
        page_grid->push_back(QRectF(left[c], y, column_w[c], h));
        // The grid line is centred on the cell's edge, so half of it reaches inside and the text
        // starts beyond that half.
        const double x = left[c] + pad + hair / 2;
        for (int k = from; k < from + count && k < cell.size(); ++k)
          painter.drawText(QPointF(x, y + pad + hair / 2 + (k - from) * step + ascent), cell[k]);
      }
    };
  };
  // Texts of one line in one width repeat down a table (quantities, rates, units): broken once.
  QHash<QPair<QString, int>, QStringList> broken;
  const auto lines_of = [&](const QString &t, const QFont &font, double text_w) {
    // Long texts are unlikely to repeat and bypass the cache.
    if (t.size() > 64) return pdf_flow::wrap_lines(t, font, device, text_w);
    // The font is not part of the key, which holds as long as every call passes the same one, as
    // the table rows do with cell_font.
    const QPair<QString, int> key(t, qRound(text_w));
    auto it = broken.constFind(key);
    if (it == broken.constEnd()) it = broken.insert(key, pdf_flow::wrap_lines(t, font, device, text_w));
    return it.value();
  };
  const auto row_block = [&](Cells cells, const std::vector<double> &column_w, const QFont &font,
                             const QFontMetricsF &fm, bool head) {
    Block b;
    // Starts at 1 so that a row of empty cells still gets the height of one line.
    qsizetype most = 1;
    for (const QStringList &c : cells) most = std::max(most, c.size());
    b.lines = static_cast<int>(most);
    b.line_height = fm.lineSpacing();
    b.pad = pad + hair / 2;
    b.keep = true;
    b.paint = cells_painter(std::make_shared<const Cells>(std::move(cells)), column_w, font, fm, head);
    return b;
  };
  // The date rule of each column is settled once per table instead of per cell.
  enum class Kind { Plain, DateTime, Date };
  static const Json no_rows = Json::array();
  // add_table overwrites these three on each call, so after the tables are built they describe the
  // last one, which is what the page-break step near the end needs.
  int head_index = -1;
  std::size_t last_row = 0, last_rows = 0;
  const auto add_table = [&](const QStringList &columns, const Json &table_rows) {
    // What a line is takes room to be read whole; figures need little.
    std::vector<double> widths;
    double shares = 0;
    // With product, quantity, unit_price and line_total there are 6 shares: on an upright page
    // product gets 87 mm and each of the others 29 mm.
    for (const QString &c : columns) shares += (c == u"product"_s || c == u"description"_s) ? 3 : 1;
    for (const QString &c : columns)
      widths.push_back(body_w * ((c == u"product"_s || c == u"description"_s) ? 3 : 1) / shares);
    // Takes off the padding and half a hairline on both sides, matching where cells_painter starts
    // the text.
    const auto text_w = [&](std::size_t c) { return widths[c] - 2 * pad - hair; };
    Cells head;
    for (int c = 0; c < columns.size(); ++c)
      head.push_back(pdf_flow::wrap_lines(key_title(columns[c]), head_font, device,
                                          text_w(static_cast<std::size_t>(c))));
    Block top = row_block(std::move(head), widths, head_font, head_fm, true);
    top.margin_top = 10 * kPxPt;
    blocks.push_back(std::move(top));
    // Stored only after the push, when the header's final position is known.
    head_index = static_cast<int>(blocks.size()) - 1;
    const Json &rows = table_rows.is_array() ? table_rows : no_rows;
    std::vector<std::string> keys;
    std::vector<Kind> kinds;
    for (const QString &c : columns) {
      keys.push_back(c.toStdString());
      // Date-time is tested first, so a name that passes both tests is shown with its time.
      kinds.push_back(is_datetime_field(c) ? Kind::DateTime : is_date_field(c) ? Kind::Date : Kind::Plain);
    }
    for (const Json &line : rows) {
      Cells cells;
      cells.reserve(keys.size());
      for (size_t c = 0; c < keys.size(); ++c) {
        // A line that is not an object, or lacks the key, goes on with the shared null, so each
        // row has as many cells as the header.
        const auto found = line.is_object() ? line.find(keys[c]) : line.end();
        const Json &v = line.is_object() && found != line.end() ? *found : kNull;
        const QString t = kinds[c] == Kind::DateTime ? format_display_datetime(v, true)
                          : kinds[c] == Kind::Date   ? format_display_date(v)
                                                     : text(v);
        cells.push_back(lines_of(t, cell_font, text_w(c)));
      }
      Block b = row_block(std::move(cells), widths, cell_font, cell_fm, false);
      b.head = head_index;
      blocks.push_back(std::move(b));
    }
    // For a table without rows this is the header's own index, which the page-break step checks
    // for.
    last_row = blocks.size() - 1;
    last_rows = rows.size();
  };
  add_table(columns, lines);
  for (const A4Table &more : more_tables) {
    // Further tables without rows leave out their title as well, while the main table keeps its
    // header even when it is empty.
    if (!more.rows.is_array() || more.rows.empty()) continue;
    Block heading = pdf_flow::paragraph(more.title, helvetica(9, true), device, body_w);
    heading.margin_top = 10 * kPxPt;
    heading.keep = true;
    blocks.push_back(std::move(heading));
    add_table(a4_columns(more.rows), more.rows);
    // The title above already brings the 10 pt gap, so the header moves up close to it.
    blocks[static_cast<std::size_t>(head_index)].margin_top = 2 * kPxPt;
  }

  // Totals, signatures and the closing line, 10 pt below the table.
  const std::size_t closing = blocks.size();
  if (totals.is_object()) {
    for (const auto &[key, value] : totals.items())
      push(pdf_flow::labelled(key_title(QString::fromStdString(key)) + u':', u" "_s + text(value),
                              Styles::body(), device, body_w));
  }
  {
    // Three 55 mm columns, "Prepared By", "Approved By", "Received By" over an empty row.
    const double sign_pad = 3 * kPxPt;
    const QFontMetricsF fm(Styles::body(), device);
    Block b;
    b.lines = 1;
    // Two equal rows, the role names and the empty one to sign in, each with padding above and
    // below.
    b.line_height = 2 * (fm.lineSpacing() + 2 * sign_pad);
    b.margin_top = 24 * kPxPt;
    b.keep = true;
    const double ascent = fm.ascent();
    b.paint = [=](QPainter &painter, double y, int, int, double) {
      painter.setFont(Styles::body());
      painter.setPen(Qt::black);
      const QStringList roles = {u"Prepared By"_s, u"Approved By"_s, u"Received By"_s};
      // The columns start at 0, 55 and 110 mm and end at 165 mm, inside the 174 mm of an upright
      // page.
      for (int c = 0; c < 3; ++c)
        painter.drawText(QPointF(c * device_mm(55) + sign_pad, y + sign_pad + ascent), roles[c]);
    };
    push(std::move(b));
  }
  if (!footer.trimmed().isEmpty()) {
    Block closing_words =
        pdf_flow::paragraph(footer.trimmed(), Styles::body(), device, body_w, Qt::AlignHCenter);
    closing_words.margin_top = 10 * kPxPt;
    push(std::move(closing_words));
  }
  push(pdf_flow::paragraph(u"Powered by Tarvello - POS"_s, Styles::body(), device, body_w));
  // Added and not assigned, so that signatures standing first keep their own gap and get 24 + 10 =
  // 34 pt.
  blocks[closing].margin_top += 10 * kPxPt;

  // The closing part stays together: on a page of its own when it does not fit below the table,
  // and then the last row goes over with it, so that every page carries the table's header.
  std::vector<pdf_flow::Placement> placed = pdf_flow::layout(blocks, body_h);
  {
    // A copy of the closing blocks is measured alone on an endless page, without the gap above the
    // first, to learn whether they fit on one page at all.
    std::vector<Block> tail(blocks.begin() + static_cast<std::ptrdiff_t>(closing), blocks.end());
    tail.front().margin_top = 0;
    const double closing_h =
        pdf_flow::extent(pdf_flow::layout(tail, std::numeric_limits<double>::infinity()));
    const auto first_closing =
        std::find_if(placed.begin(), placed.end(), [&](const auto &p) { return p.block == closing; });
    // Searched from the end, because a row split between pages has several placements and the last
    // one counts.
    const auto last_table =
        std::find_if(placed.rbegin(), placed.rend(), [&](const auto &p) { return p.block == last_row; });
    // True when the closing part starts on a later page than the table's end, or starts there but
    // runs on to another page.
    const bool apart = first_closing->page != last_table->page || placed.back().page != first_closing->page;
    // A closing part taller than a page cannot be kept together, so it is left to flow as first
    // laid out.
    if (apart && closing_h <= body_h) {
      const pdf_flow::Placement &row = *last_table;
      const Block &head = blocks[static_cast<std::size_t>(head_index)];
      const bool row_whole = row.from == 0 && row.count == blocks[last_row].lines;
      const double head_h = head.height(head.lines);
      // The last row moves along only if it is a real row, unsplit, not the table's only one and
      // placed lower than the header's height, and if header, row, 10 pt gap and closing part fit
      // on one page. A header of 8 mm, a row of 7 mm, the gap of 3.5 mm and a closing part of 60
      // mm need 78.5 mm and do fit.
      if (last_row != static_cast<std::size_t>(head_index) && row_whole && row.y > head_h &&
          head_h + row.height + 10 * kPxPt + closing_h <= body_h && last_rows > 1)
        blocks[last_row].break_before = true;
      else
        blocks[closing].break_before = true;
      // The new breaks take effect only through a fresh layout. It replaces the old placements, so
      // `row` and the two iterators must not be used after it.
      placed = pdf_flow::layout(blocks, body_h);
    }
  }

  const QFont footer_font = helvetica(7);
  const QString powered = u"Powered by Tarvello - POS"_s;
  const double m = device_mm(margin);
  out.paint_pages([&](QPainter &painter, const std::function<void()> &new_page) {
    // Measured in device units from the sheet's corner, whereas the blocks are painted from inside
    // the margins.
    const QRectF page(QPointF(0, 0), QSizeF(out.writer().width(), out.writer().height()));
    // Body coordinates: (0, 0) is the top-left of the area inside the margins.
    painter.translate(m, m);
    pdf_flow::paint(
        painter, blocks, placed,
        [&] {
          new_page();
          painter.resetTransform();
          painter.translate(m, m);
        },
        [&](int number) {
          // The side limits and the footer's height, 9 mm above the lower edge, are taken from the
          // whole sheet and not from the body area.
          pdf_flow::end_a4_page(painter, *page_grid, grid, footer_font, powered, m, page.width() - m,
                                page.height() - device_mm(9), number);
        });
  });
  return path;
}
