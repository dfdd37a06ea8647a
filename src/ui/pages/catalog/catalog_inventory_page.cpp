/*
 * Puts together the catalog workspace: it picks the screens the operating mode allows, then
 * creates each one on request as either the count dashboard or a record list. Lists are handed one
 * of two services according to their path, and they hold plain pointers to it, so the services
 * must outlive the screens. The dashboard reads its counts through the shared catalog service and
 * turns each into text, with a fixed word for whatever is not a count.
 */
#include "ui/pages/catalog/catalog_inventory_page.h"

#include "api/api_client.h"
#include "ui/pages/catalog/catalog_entity_page.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/widgets/plain_text.h"

#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QList<TileSpec> kTiles = {{u"Active Products"_s, u"products"_s, u"active_products"_s},
                                {u"Categories"_s, u"categories"_s, u"active_categories"_s},
                                {u"Brands"_s, u"brands"_s, u"active_brands"_s},
                                {u"Units"_s, u"units"_s, u"active_units"_s},
                                {u"Price Lists"_s, u"price_list"_s, u"active_price_lists"_s},
                                {u"Stock-Tracked Products"_s, u"stock_balance"_s, u"tracked_products"_s}};

// A count as the server sent it; anything that is not a number (a list, an object, a long text) is
// not a count and never reaches the card.
QString tile_count_text(const Json &value) {
  // Dumping keeps every digit of a whole number, where a conversion to double could lose some.
  if (value.is_number_integer() || value.is_number_unsigned()) return QString::fromStdString(value.dump());
  // Up to 15 significant digits, without trailing zeros: 12.50 shows as "12.5" and 12.0 as "12".
  if (value.is_number_float()) return QString::number(value.get<double>(), 'g', 15);
  if (value.is_string()) {
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    // Takes "1250" or "-3.5"; "1,250", "+5" and an empty text fall through to "Unavailable".
    static const QRegularExpression number(u"^-?\\d{1,15}(\\.\\d{1,6})?$"_s);
    if (number.match(text).hasMatch()) return text;
  }
  return u"Unavailable"_s;
}

}  // namespace

// The count reader captures the service pointer, so the service must live as long as this
// dashboard.
CatalogDashboard::CatalogDashboard(CatalogService *service, QWidget *parent)
    : TileDashboard([service] { return service->dashboard(); }, tile_count_text, parent) {
  auto *layout = new QVBoxLayout(this);
  catalog::add_styled_label(layout, u"Catalog & Inventory"_s, u"font-size:18pt;font-weight:700;"_s, this);
  catalog::add_styled_label(layout, u"Live, tenant-isolated product and stock foundation"_s,
                            u"color:#667085;"_s, this);
  cards_ =
      add_tiles(this, layout, kTiles,
                TileLook{.columns = 3, .icon_size = 28, .value_style = u"font-size:20pt;font-weight:700"_s});
  auto *note = plain_label(
      u"Inventory transactions are online-only. Sales and stock posting remain blocked whenever the Tarvello - POS API is unavailable."_s,
      this);
  note->setWordWrap(true);
  layout->addWidget(note);
  // Takes the spare height, which keeps the tiles and the note at the top.
  layout->addStretch();
}

// Mode and inventory service are set in the initialiser list because _create_page reads both; they
// must be ready before build is called.
CatalogInventoryPage::CatalogInventoryPage(ApiClient *client, bool simple_mode, QWidget *parent)
    : AreaScreenHost(u"catalog"_s, client, parent, 62),
      simple_mode_(simple_mode),
      inventory_(std::make_unique<InventoryService>(*client)) {
  setObjectName(u"catalogInventoryPage"_s);
  // SIMPLE mode keeps only "Products".
  QList<ScreenSpec> screens;
  for (const ScreenSpec &spec : catalog::SCREEN_SPECS)
    if (!simple_mode || spec.kind == catalog::PRODUCTS) screens << spec;
  // SIMPLE mode names Products here because the dashboard is not among the screens it keeps.
  build(screens, client->permissions(), simple_mode ? catalog::PRODUCTS_TITLE : catalog::DASHBOARD_TITLE);
}

// Screens are created without a parent, so whoever calls this takes them over.
QWidget *CatalogInventoryPage::_create_page(const QString &title) {
  const ScreenSpec spec = this->spec(title);
  if (spec.kind == catalog::TILES) return new CatalogDashboard(service_.get());
  // The path decides: one starting with "inventory/" uses this page's own service, while
  // "catalog/attribute-values" uses the host's.
  CatalogService *service = spec.path.startsWith(u"inventory/"_s)
                                ? static_cast<CatalogService *>(inventory_.get())
                                : service_.get();
  return new CatalogEntityPage(spec.title, spec.path, spec.icon, spec.columns, service, lov_.get(), nullptr,
                               simple_mode_);
}
