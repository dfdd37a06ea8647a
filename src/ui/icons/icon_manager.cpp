/*
 * Turns semantic icon keys into icons drawn from a font instead of image files. A key goes through
 * MAP to a glyph name and through CODE_POINTS to a character, and get or get_in wraps that
 * character in a GlyphIconEngine owned by the returned QIcon. The engine picks its colour while
 * drawing and keeps finished pixmaps in QPixmapCache, keyed by glyph, size and colour. The font is
 * loaded once, at the first call of font_family, so a QGuiApplication must exist before an icon is
 * drawn.
 */
#include "ui/icons/icon_manager.h"

#include "ui/themes/theme_tokens.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QResource>
#include <utility>

using namespace Qt::StringLiterals;

// The font is compiled into this static library; the resource must be registered by hand.
static void init_icon_font_resource() { Q_INIT_RESOURCE(icon_font); }

// From the key the application uses to the glyph's name in the font: "warning" gives
// "exclamation-triangle", which CODE_POINTS turns into 0xf071. Several keys may share a glyph, as
// "categories" and "price_list" share "tags". A glyph name added here also needs its entry in
// CODE_POINTS, or get draws the fallback glyph. Keep keys unique, because a QHash built from a
// list keeps the later of two equal keys.
const QHash<QString, QString> IconManager::MAP = {
    {u"dashboard"_s, u"tachometer-alt"_s},
    {u"pos_sales"_s, u"shopping-cart"_s},
    {u"products"_s, u"box"_s},
    {u"categories"_s, u"tags"_s},
    {u"customers"_s, u"users"_s},
    {u"suppliers"_s, u"truck"_s},
    {u"purchases"_s, u"receipt"_s},
    {u"inventory"_s, u"warehouse"_s},
    {u"cash_banking"_s, u"university"_s},
    {u"reports"_s, u"chart-bar"_s},
    {u"administration"_s, u"user-shield"_s},
    {u"settings"_s, u"cog"_s},
    {u"help"_s, u"life-ring"_s},
    {u"logout"_s, u"sign-out-alt"_s},
    {u"search"_s, u"search"_s},
    {u"popup_lov"_s, u"list-alt"_s},
    {u"clear"_s, u"times"_s},
    {u"add"_s, u"plus"_s},
    {u"edit"_s, u"pen"_s},
    {u"delete"_s, u"trash"_s},
    {u"view"_s, u"eye"_s},
    {u"print"_s, u"print"_s},
    {u"folder"_s, u"folder-open"_s},
    {u"export"_s, u"file-export"_s},
    {u"refresh"_s, u"sync-alt"_s},
    {u"notifications"_s, u"bell"_s},
    {u"cloud"_s, u"cloud"_s},
    {u"cloud_connected"_s, u"cloud-upload-alt"_s},
    {u"cloud_disconnected"_s, u"cloud"_s},
    {u"network"_s, u"wifi"_s},
    {u"branch"_s, u"store"_s},
    {u"company"_s, u"building"_s},
    {u"user"_s, u"user-circle"_s},
    {u"collapse"_s, u"bars"_s},
    {u"password_show"_s, u"eye"_s},
    {u"password_hide"_s, u"eye-slash"_s},
    {u"exit"_s, u"power-off"_s},
    {u"server"_s, u"server"_s},
    {u"sales_value"_s, u"coins"_s},
    {u"transactions"_s, u"file-invoice"_s},
    {u"low_stock"_s, u"exclamation-triangle"_s},
    {u"tenant"_s, u"cloud"_s},
    {u"users"_s, u"users-cog"_s},
    {u"roles"_s, u"user-tag"_s},
    {u"permissions"_s, u"key"_s},
    {u"menus"_s, u"sitemap"_s},
    {u"sequence"_s, u"sort-numeric-down"_s},
    {u"security"_s, u"shield-alt"_s},
    {u"audit"_s, u"clipboard-check"_s},
    {u"activate"_s, u"check-circle"_s},
    {u"deactivate"_s, u"ban"_s},
    {u"lock"_s, u"lock"_s},
    {u"unlock"_s, u"unlock"_s},
    {u"reset_password"_s, u"key"_s},
    {u"assign"_s, u"arrow-right"_s},
    {u"remove"_s, u"minus"_s},
    {u"save"_s, u"save"_s},
    {u"save_new"_s, u"copy"_s},
    {u"filter"_s, u"filter"_s},
    {u"cloud_access"_s, u"cloud-upload-alt"_s},
    {u"catalog"_s, u"boxes"_s},
    {u"brands"_s, u"certificate"_s},
    {u"units"_s, u"balance-scale"_s},
    {u"unit_conversion"_s, u"exchange-alt"_s},
    {u"attributes"_s, u"swatchbook"_s},
    {u"variants"_s, u"layer-group"_s},
    {u"barcode"_s, u"barcode"_s},
    {u"price_list"_s, u"tags"_s},
    {u"warehouse"_s, u"warehouse"_s},
    {u"opening_stock"_s, u"dolly-flatbed"_s},
    {u"stock_balance"_s, u"boxes"_s},
    {u"stock_ledger"_s, u"book"_s},
    {u"batches"_s, u"calendar-alt"_s},
    {u"serials"_s, u"fingerprint"_s},
    {u"reorder"_s, u"exclamation-triangle"_s},
    {u"import"_s, u"file-import"_s},
    {u"template"_s, u"file-download"_s},
    {u"supplier_contact"_s, u"address-card"_s},
    {u"supplier_address"_s, u"map-marker-alt"_s},
    {u"supplier_bank"_s, u"university"_s},
    {u"requisition"_s, u"clipboard-list"_s},
    {u"purchase_order"_s, u"file-signature"_s},
    {u"goods_receipt"_s, u"dolly"_s},
    {u"supplier_invoice"_s, u"file-invoice-dollar"_s},
    {u"purchase_return"_s, u"undo-alt"_s},
    {u"supplier_note"_s, u"sticky-note"_s},
    {u"supplier_payment"_s, u"money-check-alt"_s},
    {u"supplier_ledger"_s, u"book-open"_s},
    {u"supplier_statement"_s, u"file-alt"_s},
    {u"supplier_ageing"_s, u"hourglass-half"_s},
    {u"outstanding"_s, u"exclamation-circle"_s},
    {u"approval"_s, u"user-check"_s},
    {u"submit"_s, u"paper-plane"_s},
    {u"warning"_s, u"exclamation-triangle"_s},
    {u"danger"_s, u"times-circle"_s},
    {u"calendar"_s, u"calendar-check"_s},
    {u"coins"_s, u"coins"_s},
    {u"advance"_s, u"hand-holding-usd"_s},
    {u"payment_terms"_s, u"calendar-day"_s},
    {u"payment_method"_s, u"wallet"_s},
    {u"customer_group"_s, u"user-friends"_s},
    {u"credit"_s, u"hand-holding-usd"_s},
    {u"opening_balance"_s, u"balance-scale-right"_s},
    {u"terminal"_s, u"cash-register"_s},
    {u"session_open"_s, u"door-open"_s},
    {u"session_close"_s, u"door-closed"_s},
    {u"history"_s, u"history"_s},
    {u"cash_movement"_s, u"exchange-alt"_s},
    {u"hold"_s, u"pause-circle"_s},
    {u"invoice"_s, u"file-invoice"_s},
    {u"sales_return"_s, u"undo"_s},
    {u"refund"_s, u"money-bill-wave"_s},
    {u"void"_s, u"ban"_s},
    {u"customer_ledger"_s, u"book-open"_s},
    {u"statement"_s, u"file-alt"_s},
    {u"purchase_history"_s, u"shopping-bag"_s},
    {u"receipt"_s, u"receipt"_s},
    {u"allocation"_s, u"project-diagram"_s},
    {u"ageing"_s, u"hourglass-half"_s},
    {u"display"_s, u"desktop"_s},
    {u"quantity"_s, u"sort-numeric-up"_s},
    {u"discount"_s, u"percent"_s},
    {u"price_override"_s, u"tag"_s},
    {u"checkout"_s, u"cash-register"_s},
    {u"basket"_s, u"shopping-basket"_s},
    {u"cash_management"_s, u"money-bill-wave"_s},
    {u"payment_account"_s, u"landmark"_s},
    {u"cash_in"_s, u"arrow-circle-down"_s},
    {u"cash_out"_s, u"arrow-circle-up"_s},
    {u"expenses"_s, u"file-invoice-dollar"_s},
    {u"petty_cash"_s, u"wallet"_s},
    {u"transfer"_s, u"exchange-alt"_s},
    {u"register"_s, u"book"_s},
    {u"cash"_s, u"money-bill-alt"_s},
    {u"bank"_s, u"university"_s},
    {u"card"_s, u"credit-card"_s},
    {u"wallet"_s, u"wallet"_s},
    {u"settlement"_s, u"check-double"_s},
    {u"payment"_s, u"money-check-alt"_s},
    {u"review"_s, u"search-dollar"_s},
    {u"previous"_s, u"chevron-left"_s},
    {u"next"_s, u"chevron-right"_s},
};

// Icon sizes by the place they are shown in. The glyphs are drawn to fit the rectangle, so a new
// size needs no new artwork. Looking up an unknown name with value gives an invalid QSize.
const QHash<QString, QSize> IconManager::SIZES = {
    {u"sidebar"_s, QSize(20, 20)},
    {u"toolbar"_s, QSize(18, 18)},
    {u"status"_s, QSize(16, 16)},
    {u"hero"_s, QSize(72, 72)},
};

// Code points as the font package's own style sheet (css/all.css) gives them.
const QHash<QString, char32_t> IconManager::CODE_POINTS = {
    {u"address-card"_s, 0xf2bb},
    {u"arrow-circle-down"_s, 0xf0ab},
    {u"arrow-circle-up"_s, 0xf0aa},
    {u"arrow-right"_s, 0xf061},
    {u"balance-scale"_s, 0xf24e},
    {u"balance-scale-right"_s, 0xf516},
    {u"ban"_s, 0xf05e},
    {u"barcode"_s, 0xf02a},
    {u"bars"_s, 0xf0c9},
    {u"bell"_s, 0xf0f3},
    {u"book"_s, 0xf02d},
    {u"book-open"_s, 0xf518},
    {u"box"_s, 0xf466},
    {u"boxes"_s, 0xf468},
    {u"building"_s, 0xf1ad},
    {u"calendar-alt"_s, 0xf073},
    {u"calendar-check"_s, 0xf274},
    {u"calendar-day"_s, 0xf783},
    {u"cash-register"_s, 0xf788},
    {u"certificate"_s, 0xf0a3},
    {u"chart-bar"_s, 0xf080},
    {u"check-circle"_s, 0xf058},
    {u"check-double"_s, 0xf560},
    {u"chevron-left"_s, 0xf053},
    {u"chevron-right"_s, 0xf054},
    {u"circle"_s, 0xf111},
    {u"clipboard-check"_s, 0xf46c},
    {u"clipboard-list"_s, 0xf46d},
    {u"cloud"_s, 0xf0c2},
    {u"cloud-upload-alt"_s, 0xf382},
    {u"cog"_s, 0xf013},
    {u"coins"_s, 0xf51e},
    {u"copy"_s, 0xf0c5},
    {u"credit-card"_s, 0xf09d},
    {u"desktop"_s, 0xf108},
    {u"dolly"_s, 0xf472},
    {u"dolly-flatbed"_s, 0xf474},
    {u"door-closed"_s, 0xf52a},
    {u"door-open"_s, 0xf52b},
    {u"exchange-alt"_s, 0xf362},
    {u"exclamation-circle"_s, 0xf06a},
    {u"exclamation-triangle"_s, 0xf071},
    {u"eye"_s, 0xf06e},
    {u"eye-slash"_s, 0xf070},
    {u"file-alt"_s, 0xf15c},
    {u"file-download"_s, 0xf56d},
    {u"file-export"_s, 0xf56e},
    {u"file-import"_s, 0xf56f},
    {u"file-invoice"_s, 0xf570},
    {u"file-invoice-dollar"_s, 0xf571},
    {u"file-signature"_s, 0xf573},
    {u"filter"_s, 0xf0b0},
    {u"fingerprint"_s, 0xf577},
    {u"hand-holding-usd"_s, 0xf4c0},
    {u"history"_s, 0xf1da},
    {u"hourglass-half"_s, 0xf252},
    {u"key"_s, 0xf084},
    {u"landmark"_s, 0xf66f},
    {u"layer-group"_s, 0xf5fd},
    {u"life-ring"_s, 0xf1cd},
    {u"list-alt"_s, 0xf022},
    {u"lock"_s, 0xf023},
    {u"map-marker-alt"_s, 0xf3c5},
    {u"minus"_s, 0xf068},
    {u"money-bill-alt"_s, 0xf3d1},
    {u"money-bill-wave"_s, 0xf53a},
    {u"money-check-alt"_s, 0xf53d},
    {u"paper-plane"_s, 0xf1d8},
    {u"pause-circle"_s, 0xf28b},
    {u"pen"_s, 0xf304},
    {u"percent"_s, 0xf295},
    {u"plus"_s, 0xf067},
    {u"power-off"_s, 0xf011},
    {u"print"_s, 0xf02f},
    {u"folder-open"_s, 0xf07c},
    {u"project-diagram"_s, 0xf542},
    {u"receipt"_s, 0xf543},
    {u"save"_s, 0xf0c7},
    {u"search"_s, 0xf002},
    {u"search-dollar"_s, 0xf688},
    {u"server"_s, 0xf233},
    {u"shield-alt"_s, 0xf3ed},
    {u"shopping-bag"_s, 0xf290},
    {u"shopping-basket"_s, 0xf291},
    {u"shopping-cart"_s, 0xf07a},
    {u"sign-out-alt"_s, 0xf2f5},
    {u"sitemap"_s, 0xf0e8},
    {u"sort-numeric-down"_s, 0xf162},
    {u"sort-numeric-up"_s, 0xf163},
    {u"sticky-note"_s, 0xf249},
    {u"store"_s, 0xf54e},
    {u"swatchbook"_s, 0xf5c3},
    {u"sync-alt"_s, 0xf2f1},
    {u"tachometer-alt"_s, 0xf3fd},
    {u"tag"_s, 0xf02b},
    {u"tags"_s, 0xf02c},
    {u"times"_s, 0xf00d},
    {u"times-circle"_s, 0xf057},
    {u"trash"_s, 0xf1f8},
    {u"truck"_s, 0xf0d1},
    {u"undo"_s, 0xf0e2},
    {u"undo-alt"_s, 0xf2ea},
    {u"university"_s, 0xf19c},
    {u"unlock"_s, 0xf09c},
    {u"user-check"_s, 0xf4fc},
    {u"user-circle"_s, 0xf2bd},
    {u"user-friends"_s, 0xf500},
    {u"user-shield"_s, 0xf505},
    {u"user-tag"_s, 0xf507},
    {u"users"_s, 0xf0c0},
    {u"users-cog"_s, 0xf509},
    {u"wallet"_s, 0xf555},
    {u"warehouse"_s, 0xf494},
    {u"wifi"_s, 0xf1eb},
};

namespace {

// Colours that carry a meaning and therefore win over the theme and over a colour passed to get.
// They belong to the semantic key, not to the glyph: "cloud_disconnected" is red, while "cloud"
// draws the same glyph in the normal colour.
const QHash<QString, QString> &fixed_colors() {
  // One static table returned by reference, so that color_for compares iterators of the same hash.
  static const QHash<QString, QString> colors = {
      {u"delete"_s, u"#dc3545"_s},
      {u"cloud_connected"_s, u"#24a148"_s},
      {u"cloud_disconnected"_s, u"#dc3545"_s},
  };
  return colors;
}

// Loads the font on the first call and returns the stored family name afterwards. The result is
// kept even when loading failed, so the load is not tried again during the run.
QString font_family() {
  static const QString family = [] {
    // Has to run before the resource is looked up below; until it is registered, the font's path
    // leads to nothing.
    init_icon_font_resource();
    // The font is stored in the program uncompressed: the font database and the glyph renderer read
    // it where it lies, instead of each keeping a copy of its own.
    const QResource stored(IconManager::font_path());
    // fromRawData makes no copy, so the bytes must stay valid as long as the font is in use; data
    // compiled into the program does. For a compressed resource the raw bytes would not be a font,
    // so that case goes through the path and lets Qt unpack it.
    const int id =
        stored.isValid() && stored.compressionAlgorithm() == QResource::NoCompression
            ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                  reinterpret_cast<const char *>(stored.data()), static_cast<qsizetype>(stored.size())))
            : QFontDatabase::addApplicationFont(IconManager::font_path());
    // Qt reports a font it could not load with the id -1.
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    // Without a loaded family the font is asked for by its usual name, which finds it only where
    // the system has it installed.
    return families.isEmpty() ? u"Font Awesome 5 Free"_s : families.first();
  }();
  return family;
}

// Draws one glyph centred in whatever rectangle it is asked for, so the icon is sharp at any size.
class GlyphIconEngine final : public QIconEngine {
 public:
  // For icons that follow the theme: nothing is resolved here, the key, theme and optional colour
  // are stored and turned into a colour at each drawing.
  GlyphIconEngine(QString key, char32_t code_point, QString theme, std::optional<QString> color)
      : key_(std::move(key)), code_point_(code_point), theme_(std::move(theme)), color_(std::move(color)) {}
  // Always in exactly `exact`.
  GlyphIconEngine(QString key, char32_t code_point, QColor exact)
      : key_(std::move(key)), code_point_(code_point), exact_(exact) {}

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    // The shorter side sets the glyph's size and the full rectangle centres it. In 32 × 18 the
    // side is 18 and the font gets 15 pixels (18 × 0.86 = 15.48, rounded).
    const int side = qMin(rect.width(), rect.height());
    // An empty rectangle has no room for a glyph; without this the minimum font size of 1 would
    // still draw something.
    if (side <= 0) return;
    // The painter may belong to a widget that goes on drawing, so its font, pen and hints are put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::Antialiasing);
    // Solid glyphs fill their em box; a little margin keeps wide ones inside the icon.
    painter->setFont(IconManager::font(qMax(1, qRound(side * 0.86))));
    painter->setPen(color(mode));
    // The code point is converted from UCS-4, which works for characters outside the 16-bit range
    // as well.
    painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(&code_point_, 1));
    painter->restore();
  }

  // The cache key holds everything that changes the picture, for example 61453, 18x18 and the
  // colour in hexadecimal for the glyph 0xf00d. The colour is worked out before the lookup, so a
  // changed theme or the disabled mode leads to another entry and no stale picture is returned.
  // The state is not in the key because paint ignores it.
  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    // A button draws its icon at every paint: the glyph is drawn once for a size and a colour.
    const QString cache_key = u"tarvello-glyph:%1:%2x%3:%4"_s.arg(uint(code_point_))
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(qulonglong(quint64(color(mode).rgba64())), 0, 16);
    QPixmap pm;
    if (QPixmapCache::find(cache_key, &pm)) return pm;
    pm = QPixmap(size);
    // A new pixmap has undefined content; the glyph covers only part of it, so the rest must be
    // made transparent first.
    pm.fill(Qt::transparent);
    // An empty size gives a null pixmap, which cannot be painted on, so it is returned without
    // being cached.
    if (size.isEmpty()) return pm;
    {
      // The inner block ends the painter before the pixmap is put into the cache; a pixmap should
      // not be copied while it is still being painted on.
      QPainter p(&pm);
      paint(&p, QRect(QPoint(0, 0), size), mode, state);
    }
    QPixmapCache::insert(cache_key, pm);
    return pm;
  }

  // QIcon asks for a clone when a shared icon is about to be changed. The copy carries every
  // field, so it draws the same glyph by the same colour rules.
  QIconEngine *clone() const override { return new GlyphIconEngine(*this); }
  // Names the kind of engine and is the same for each icon made here; iconName is what tells them
  // apart.
  QString key() const override { return u"tarvello-glyph"_s; }
  // "tarvello-glyph:" and the semantic key, so that a filled button can redraw the same glyph light
  // (ui/widgets/filled_button.cpp reads it) and no icon of a theme or a file is taken for one.
  QString iconName() override { return u"tarvello-glyph:"_s + key_; }

 private:
  // Chosen as it is drawn: an icon made before the theme changed follows the new one.
  QColor color(QIcon::Mode mode) const {
    // An exact colour skips color_for entirely, so neither the theme nor the fixed colours touch
    // it.
    QColor c = exact_ ? *exact_ : IconManager::color_for(key_, theme_, color_);
    // Fades the chosen colour instead of replacing it: an opaque glyph is drawn at 40%, one
    // already at half strength at 20%. Exact colours fade as well.
    if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4);
    return c;
  }

  // The semantic key, not the glyph's name: color_for needs it to find a fixed colour, and
  // iconName hands it out.
  QString key_;
  char32_t code_point_;
  // The theme as the caller named it; color_for gives a meaning of its own to "dark" alone.
  QString theme_;
  // The caller's wish, still unchecked text; color_for decides at drawing time whether it can be
  // used.
  std::optional<QString> color_;
  // Set only by the constructor that takes a QColor; its presence switches off the other colour
  // rules.
  std::optional<QColor> exact_;
};

}  // namespace

QString IconManager::font_path() { return u":/fonts/fa-solid-900.ttf"_s; }

// Called for its side effect: it moves the loading of the font to a moment the caller chooses
// instead of the first icon drawn. Further calls change nothing.
void IconManager::register_font() { font_family(); }

QFont IconManager::font(int pixel_size) {
  QFont f(font_family());
  // The solid style of the font has weight 900, which is QFont::Black; a lighter weight could
  // select another style, in which many of these glyphs do not exist.
  f.setWeight(QFont::Black);
  // Keeps Qt from taking a glyph that this font lacks out of some other font.
  f.setStyleStrategy(QFont::NoFontMerging);
  // Qt does not accept a pixel size of 0 or less, so the size is at least 1.
  f.setPixelSize(qMax(1, pixel_size));
  return f;
}

QString IconManager::themed_surface_color() {
  // In the dark theme every page, header and button is dark: navy glyphs would not read on it.
  const QCoreApplication *app = QCoreApplication::instance();
  // The property on the application decides first and is compared in capitals, so "dark" and
  // "Dark" both count. The active tokens are asked only when it is empty or no application exists;
  // with "LIGHT" set, the result is light whatever the tokens are.
  const QString marked = app ? app->property("tarvello_theme").toString().toUpper() : QString();
  const bool dark = marked == u"DARK"_s || (marked.isEmpty() && active_tokens() == DARK_TOKENS);
  return dark ? DARK_TOKENS.text_primary : LIGHT_SURFACE_COLOR;
}

// An unknown key gives the fallback glyph, so a misspelt key shows up as a wrong icon and not as
// an error.
QString IconManager::glyph_name(const QString &key) { return MAP.value(key, FALLBACK_GLYPH); }

// Tries three sources in order: the key's fixed colour, the colour given if it can be read, then
// the colour of the surface. For "delete" a given colour is ignored; for "save" it is used.
QColor IconManager::color_for(const QString &key, const QString &theme, const std::optional<QString> &color) {
  const auto fixed = fixed_colors().constFind(key);
  if (fixed != fixed_colors().constEnd()) return QColor(*fixed);
  // Exactly "dark", in small letters, asks for the colour meant for dark surfaces. Other names
  // take the colour that suits the theme now in use, which is why icons created earlier change
  // with it.
  const QColor fallback(theme == u"dark"_s ? DARK_SURFACE_COLOR : themed_surface_color());
  if (!color) return fallback;
  // A text QColor cannot read gives an invalid colour, and the fallback is used instead.
  const QColor given(color->trimmed());
  return given.isValid() ? given : fallback;
}

QIcon IconManager::get(const QString &key, const QString &theme, const std::optional<QString> &color) {
  // There are two fallbacks: glyph_name covers an unknown key, and the second argument covers a
  // glyph name without a code point. "save" finds the glyph "save" and 0xf0c7.
  const char32_t code = CODE_POINTS.value(glyph_name(key), CODE_POINTS.value(FALLBACK_GLYPH));
  // The QIcon takes ownership of the engine, so it is not deleted here.
  return QIcon(new GlyphIconEngine(key, code, theme, color));
}

// Finds the glyph as get does but keeps the given colour through theme changes and over the fixed
// colours: "delete" asked for in white is drawn white. The key is still passed on, so iconName
// works for these icons too.
QIcon IconManager::get_in(const QString &key, const QColor &color) {
  const char32_t code = CODE_POINTS.value(glyph_name(key), CODE_POINTS.value(FALLBACK_GLYPH));
  return QIcon(new GlyphIconEngine(key, code, color));
}
