// The product editor's Variants tab: the attribute tree, generation of the missing combinations, saving
// the chosen rows and switching a saved variant on or off.
#include "api/api_request_error.h"
#include "core/guarded.h"
#include "core/text_repair.h"
#include "services/catalog_service.h"
#include "services/saved_record_search.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/pages/catalog/product_form.h"
#include "ui/pages/catalog/product_rules.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/table_helpers.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using catalog::member_text_of;
using catalog::section_card;

namespace {

// A JSON number from a cell's text; none when it holds no number.
std::optional<Json> variant_number_of(const QString &text_in) {
  const QString text = text_in.trimmed();
  if (text.isEmpty()) return Json(0);
  bool ok = false;
  text.toDouble(&ok);
  if (!ok) return std::nullopt;
  Json parsed = Json::parse(text.toStdString(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_number()) return std::nullopt;
  return parsed;
}

Json refs_json(const QStringList &references) {
  Json refs = Json::array();
  for (const QString &ref : references) refs.push_back(ref.toStdString());
  return refs;
}

// A price field's text with at most its cents' trailing zeros: "2499.0000" reads "2499.00".
QString price_text(QWidget *widget) {
  auto *box = qobject_cast<QDoubleSpinBox *>(widget);
  // A missing or different widget reads as "0". In the loop below, "2499.0000" loses two zeros and
  // stops when the point and two digits remain, while "2499.1250" loses one and stops at the 5, so
  // no significant digit is cut.
  QString text = box ? box->cleanText().trimmed() : u"0"_s;
  const int point = static_cast<int>(text.indexOf(u'.'));
  while (point >= 0 && text.size() - point > 3 && text.endsWith(u'0')) text.chop(1);
  return text;
}

}  // namespace

void ProductForm::build_variants_tab(QVBoxLayout *content) {
  auto [attributes, attributes_layout] = section_card(
      u"Attribute Selection"_s,
      u"Choose active values from the existing Attributes & Values master. Only the selected combinations will be generated."_s,
      variants_content);
  attribute_tree = new QTreeWidget(attributes);
  attribute_tree->setColumnCount(2);
  attribute_tree->setHeaderLabels({u"Attribute / Value"_s, u"Status"_s});
  attribute_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  attribute_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  attribute_tree->header()->setStretchLastSection(false);
  attribute_tree->setMinimumHeight(150);
  attributes_layout->addWidget(attribute_tree);
  QPushButton *refresh =
      icon_button(u"Refresh Attributes"_s, u"refresh"_s, attributes, [this] { _load_variants(); });
  QPushButton *generate =
      icon_button(u"Generate Variants"_s, u"add"_s, attributes, [this] { _generate_variants(); });
  make_filled_button(generate, u"primaryButton"_s);
  catalog::add_button_row(attributes_layout, {refresh, generate});
  content->addWidget(attributes);

  auto [variants, variants_layout] = section_card(
      u"Product Variants"_s,
      u"Unit and stock tracking inherit from the product. Variant barcodes are shown when assigned through Product Barcodes."_s,
      variants_content);
  // The other methods address these columns by number: 0 holds the tick and the row's hidden data,
  // 1 the name, 2 the SKU, 5 and 6 the prices, 7 the status, 8 stock tracking and 9 the button.
  // Moving a column means changing add_variant_row(), _save_variants() and _toggle_variant() as
  // well.
  variant_grid = new QTableWidget(0, 10, variants);
  variant_grid->setHorizontalHeaderLabels({u"Save"_s, u"Variant Name"_s, u"SKU"_s, u"Barcode"_s, u"Unit"_s,
                                           u"Sale Price"_s, u"Cost Price"_s, u"Active"_s, u"Stock Tracking"_s,
                                           u"Actions"_s});
  configure_data_table(variant_grid);
  variant_grid->verticalHeader()->setDefaultSectionSize(36);
  QHeaderView *header = variant_grid->horizontalHeader();
  // The 0 for column 1 is only a placeholder, as that column stretches over the space the others
  // leave.
  const int widths[] = {54, 0, 100, 92, 90, 86, 86, 70, 105, 105};
  for (int c = 0; c < 10; ++c) {
    header->setSectionResizeMode(c, c == 1 ? QHeaderView::Stretch : QHeaderView::Interactive);
    if (c != 1) variant_grid->setColumnWidth(c, widths[c]);
  }
  header->setStretchLastSection(false);
  variants_layout->addWidget(variant_grid, 1);
  QPushButton *save_selected =
      icon_button(u"Save Selected"_s, u"save"_s, variants, [this] { _save_variants(false); });
  QPushButton *save_all = icon_button(u"Save All"_s, u"save"_s, variants, [this] { _save_variants(true); });
  make_filled_button(save_all, u"primaryButton"_s);
  catalog::add_button_row(variants_layout, {save_selected, save_all});
  content->addWidget(variants, 1);
}

void ProductForm::_load_variant_section(bool force) {
  if (_loaded_sections.contains(u"variants"_s) && !force) return;
  if (!reference || !service) return;
  // The content stays hidden until the answer has been applied, so nobody can edit or save rows
  // that are about to be replaced.
  variants_note->setText(u"Loading product variants and attributes…"_s);
  variants_note->show();
  variants_content->hide();
  ApiClient *client = &service->client;  // not the service: see _load_base
  const QString ref = *reference;
  _run_worker(
      u"variants"_s,
      [client, ref] { return QVariant::fromValue(CatalogService(*client).product_variant_editor(ref)); },
      [this](const QVariant &result) {
        apply_variant_data(result.value<Json>());
        // Only a successful load sets this mark. After a failure the note stays up and showing the
        // tab again makes a new attempt.
        _loaded_sections.insert(u"variants"_s);
        variants_note->hide();
        variants_content->show();
      },
      [this](const QString &message) {
        variants_note->setText(u"Product variants could not be loaded: %1"_s.arg(message));
        variants_note->show();
        variants_content->hide();
      });
}

void ProductForm::_load_variants() {
  // Forcing alone would be enough to start the reload, but the old mark would survive a failed
  // one, and the tab would then no longer load by itself.
  _loaded_sections.remove(u"variants"_s);
  _load_variant_section(true);
}

void ProductForm::apply_variant_data(const Json &data) {
  Json attributes = Json::array(), values = Json::object(), variants = Json::array();
  // The editor data is taken in two shapes: an array of exactly three parts in this order, or an
  // object with named members. Anything else leaves all three empty, which clears the tree and the
  // grid.
  if (data.is_array() && data.size() == 3) {
    attributes = data[0];
    values = data[1];
    variants = data[2];
  } else if (data.is_object()) {
    attributes = data.value("attributes", Json::array());
    values = data.value("values_by_attribute", Json::object());
    variants = data.value("variants", Json::array());
  }
  attribute_tree->clear();
  if (attributes.is_array())
    for (const Json &attribute : attributes) {
      const QString ref = member_text_of(attribute, "reference");
      QString name = member_text_of(attribute, "name");
      auto *top = new QTreeWidgetItem(attribute_tree, {name.isEmpty() ? u"Attribute"_s : name, u"ACTIVE"_s});
      // The reference travels hidden beside the visible name. For the values below it,
      // _generate_variants() reads it back to build the combinations.
      top->setData(0, Qt::UserRole, ref);
      top->setCheckState(0, Qt::Unchecked);
      // Values are looked up by the attribute's reference. An attribute without an entry still
      // appears in the tree, only with nothing under it to tick.
      const Json list = values.is_object() && values.contains(ref.toStdString()) ? values[ref.toStdString()]
                                                                                 : Json::array();
      if (list.is_array())
        for (const Json &value : list) {
          const QString value_name = member_text_of(value, "name");
          auto *child =
              new QTreeWidgetItem(top, {value_name.isEmpty() ? u"Value"_s : value_name, u"ACTIVE"_s});
          child->setData(0, Qt::UserRole, member_text_of(value, "reference"));
          child->setCheckState(0, Qt::Unchecked);
        }
      top->setExpanded(true);
    }
  variant_grid->setRowCount(0);
  QSet<QString> saved_sets;
  if (variants.is_array())
    for (const Json &variant : variants) {
      add_variant_row(variant, true);
      // The row just added is the last one, and its stored references are read back so that the
      // key comes from the same data that later comparisons use.
      const QStringList refs =
          variant_grid->item(variant_grid->rowCount() - 1, 0)->data(RefsRole).toStringList();
      saved_sets.insert(product_rules::set_key(refs));
    }
  // Rows the user had prepared but that were not sent come back as they were left.
  const QList<Json> pending = std::exchange(_pending_unsaved_rows, {});
  // The list was emptied as it was taken, so a further reload does not add these rows a second
  // time. If a reload fails, this code is not reached and the rows wait for the next one that
  // succeeds.
  for (const Json &row : pending) {
    QStringList refs;
    for (const Json &r : row["attribute_value_refs"]) refs << value_text(r);
    // A prepared row is dropped when the server now has its combination, whatever the order of the
    // references: V2, V1 matches a saved V1, V2. This also settles a create that was stored
    // although its answer never arrived.
    if (saved_sets.contains(product_rules::set_key(refs))) continue;
    add_variant_row(row, false);
    // add_variant_row() leaves each new row unticked, so the user's tick has to be put back
    // separately.
    if (row.value("_checked", false))
      variant_grid->item(variant_grid->rowCount() - 1, 0)->setCheckState(Qt::Checked);
  }
}

void ProductForm::add_variant_row(const Json &variant, bool persisted) {
  const int row = variant_grid->rowCount();
  variant_grid->insertRow(row);
  auto *save_cell = new QTableWidgetItem;
  save_cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
  save_cell->setCheckState(Qt::Unchecked);
  QStringList refs;
  if (variant.contains("attribute_value_refs") && variant["attribute_value_refs"].is_array())
    for (const Json &r : variant["attribute_value_refs"]) refs << value_text(r);
  // The hidden data on this cell drives the rest of the tab. The persisted flag decides whether a
  // row may be sent or switched, the value references identify its combination, and the server's
  // reference is set only for a saved row.
  save_cell->setData(PersistedRole, persisted);
  save_cell->setData(RefsRole, refs);
  save_cell->setData(ReferenceRole, persisted ? QVariant(member_text_of(variant, "reference")) : QVariant());
  variant_grid->setItem(row, 0, save_cell);

  const auto price = [&](const char *key) {
    const QString t = member_text_of(variant, key).trimmed();
    return t.isEmpty() ? u"0"_s : t;
  };
  QString status = member_text_of(variant, "status");
  if (status.isEmpty()) status = u"ACTIVE"_s;
  bool tracking = false;
  // The variant's own setting wins when it is present, and only a JSON true turns it on. Without
  // one, the product's Track Stock box decides; without that box, tracking is off.
  if (variant.contains("stock_tracking"))
    tracking = variant["stock_tracking"] == Json(true);
  else if (auto *track = qobject_cast<QCheckBox *>(fields.value(u"Track Stock"_s)))
    tracking = track->isChecked();
  const QString cells[] = {member_text_of(variant, "name"),
                           member_text_of(variant, "sku"),
                           member_text_of(variant, "barcode"),
                           member_text_of(variant, "unit"),
                           price("sales_price"),
                           price("purchase_price"),
                           status,
                           tracking ? u"Yes"_s : u"No"_s};
  // The entries belong to columns 1 to 8, so column c reads entry c - 1. An unsaved row can be
  // edited in its name, SKU and two prices, whereas a saved row is read-only throughout.
  const bool editable_in_new[] = {true, true, false, false, true, true, false, false};
  for (int c = 1; c <= 8; ++c) {
    auto *item = new QTableWidgetItem(cells[c - 1]);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!persisted && editable_in_new[c - 1]) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    // The tracking cell keeps its flag beside the text it shows, which is display only.
    if (c == 8) item->setData(Qt::UserRole, tracking);
    variant_grid->setItem(row, c, item);
  }
  // The button names the change it makes, so it reads the opposite of the status; any status other
  // than ACTIVE offers activation. It is disabled on an unsaved row, which has no server reference
  // to act on.
  auto *action = new QPushButton(status == u"ACTIVE"_s ? u"Deactivate"_s : u"Activate"_s, variant_grid);
  action->setEnabled(persisted);
  // The row is found by looking for the button at the time of the click, so the handler does not
  // rely on a row number remembered from when the row was built.
  connect(action, &QPushButton::clicked, this, guarded([this, action] {
            for (int r = 0; r < variant_grid->rowCount(); ++r)
              if (variant_grid->cellWidget(r, 9) == action) return _toggle_variant(r);
          }));
  variant_grid->setCellWidget(row, 9, action);
}

void ProductForm::_generate_variants() {
  QList<product_rules::TickedAttribute> ticked;
  for (int i = 0; i < attribute_tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem *attribute = attribute_tree->topLevelItem(i);
    product_rules::TickedAttribute values;
    for (int j = 0; j < attribute->childCount(); ++j) {
      QTreeWidgetItem *value = attribute->child(j);
      // Only ticks on values count. An attribute with none ticked is left out below and so does
      // not take part in the combinations.
      if (value->checkState(0) == Qt::Checked)
        values.append({value->text(0), value->data(0, Qt::UserRole).toString()});
    }
    if (!values.isEmpty()) ticked.append(values);
  }
  if (ticked.isEmpty()) {
    inform(u"Select values"_s, u"Select one or more active values before generating variants."_s);
    return;
  }
  // Saved and unsaved rows both count as known, so pressing Generate twice with the same ticks
  // adds nothing the second time.
  QSet<QString> known;
  for (int r = 0; r < variant_grid->rowCount(); ++r)
    known.insert(product_rules::set_key(variant_grid->item(r, 0)->data(RefsRole).toStringList()));
  const QList<product_rules::Combination> fresh = product_rules::new_combinations(ticked, known);
  // The form must hold a Product Name line edit and a Track Stock check box, because both are used
  // without a null check. The prices are more lenient, since price_text() turns a missing field
  // into "0".
  const QString product = qobject_cast<QLineEdit *>(fields[u"Product Name"_s])->text().trimmed();
  const QString sale = price_text(fields[u"Default Sales Price"_s]);
  const QString cost = price_text(fields[u"Default Purchase Price"_s]);
  const bool tracking = qobject_cast<QCheckBox *>(fields[u"Track Stock"_s])->isChecked();
  // With the product Shirt, sizes S and M and the colour Red, this adds "Shirt — S / Red" and
  // "Shirt — M / Red". The rows exist only in the grid until _save_variants() sends them.
  for (const product_rules::Combination &c : fresh) {
    add_variant_row(Json{{"name", (product + u" — "_s + c.label).toStdString()},
                         {"sku", nullptr},
                         {"attribute_value_refs", refs_json(c.references)},
                         {"sales_price", sale.toStdString()},
                         {"purchase_price", cost.toStdString()},
                         {"status", "ACTIVE"},
                         {"stock_tracking", tracking}},
                    false);
  }
  inform(u"Variants generated"_s,
         u"%1 new variant combination(s) prepared. Existing combinations were not duplicated."_s.arg(
             fresh.size()));
}

void ProductForm::_save_variants(bool all_rows) {
  if (!reference || !service) return;
  QString stopped_at;
  QSet<int> sent;
  // A variant whose earlier create may have been stored is looked for first; found, its row is not
  // sent again.
  QString stored_set;
  // If the search itself fails, the method returns before anything is sent and the grid stays as
  // it is. Sending on without an answer could create the same variant twice.
  switch (_variant_in_doubt.check(this, [&] {
    return find_saved_record(*service, u"catalog/variants"_s, saved_record_search_text(_variant_doubt_body),
                             _variant_doubt_body);
  })) {
    case SaveInDoubt::Check::Send:
      break;
    case SaveInDoubt::Check::Found: {
      QStringList refs;
      for (const Json &r : _variant_doubt_body["attribute_value_refs"]) refs << value_text(r);
      // The stored variant is matched to its row by combination rather than by name or position,
      // as the row may have been renamed or moved by a reload since.
      stored_set = product_rules::set_key(refs);
      break;
    }
    case SaveInDoubt::Check::Failed:
      return;
  }
  for (int r = 0; r < variant_grid->rowCount(); ++r) {
    QTableWidgetItem *save_cell = variant_grid->item(r, 0);
    if (save_cell->data(PersistedRole).toBool()) continue;
    if (!stored_set.isEmpty() &&
        product_rules::set_key(save_cell->data(RefsRole).toStringList()) == stored_set) {
      // The row counts as saved whether or not it is ticked, because the server already holds it.
      sent.insert(r);
      continue;
    }
    if (!all_rows && save_cell->checkState() != Qt::Checked) continue;
    const QString name = variant_grid->item(r, 1)->text().trimmed();
    const QString sku = variant_grid->item(r, 2)->text().trimmed();
    const auto sale = variant_number_of(variant_grid->item(r, 5)->text());
    const auto cost = variant_number_of(variant_grid->item(r, 6)->text());
    if (!sale || !cost) {
      // Nothing from this row on is sent: the prices must be numbers.
      warn(u"Variant could not be saved"_s, name + u"\n\nSale Price and Cost Price must be numbers."_s);
      stopped_at = name;
      break;
    }
    // A blank SKU goes out as null rather than as an empty string. Unit, barcode and stock
    // tracking are shown in the grid but not sent.
    const Json body = {{"product_ref", reference->toStdString()},
                       {"name", name.toStdString()},
                       {"sku", sku.isEmpty() ? Json() : Json(sku.toStdString())},
                       {"attribute_value_refs", refs_json(save_cell->data(RefsRole).toStringList())},
                       {"sales_price", *sale},
                       {"purchase_price", *cost},
                       {"minimum_price", 0},
                       {"status", "ACTIVE"}};
    try {
      // The body is stored before the request starts. If the answer is lost, the next save has
      // exactly this to search with.
      _variant_doubt_body = body;
      _variant_in_doubt.run([&] { SaveInDoubt::created(service->create(u"catalog/variants"_s, body)); });
      // Each row is its own request, so rows sent before a failure stay saved. A create that
      // throws does not reach this line, and its row is kept for another try.
      sent.insert(r);
    } catch (const ApiRequestError &error) {
      warn(failure_title(error, u"Variant could not be saved"_s), name + u"\n\n"_s + error.message());
      stopped_at = name;
      break;
    }
  }
  // Rows not sent come back as the user left them: the reload shows the server's rows, then they
  // return below it as unsaved rows.
  QList<Json> kept;
  // Kept are the unticked rows, the row that stopped the run and those after it. The prices are
  // kept as typed text, so an entry such as "12x" comes back for correction instead of being lost.
  // The row numbers in sent hold only until the reload rebuilds the grid.
  for (int r = 0; r < variant_grid->rowCount(); ++r) {
    QTableWidgetItem *save_cell = variant_grid->item(r, 0);
    if (save_cell->data(PersistedRole).toBool() || sent.contains(r)) continue;
    kept.append(Json{{"name", variant_grid->item(r, 1)->text().toStdString()},
                     {"sku", variant_grid->item(r, 2)->text().toStdString()},
                     {"attribute_value_refs", refs_json(save_cell->data(RefsRole).toStringList())},
                     {"sales_price", variant_grid->item(r, 5)->text().toStdString()},
                     {"purchase_price", variant_grid->item(r, 6)->text().toStdString()},
                     {"status", variant_grid->item(r, 7)->text().toStdString()},
                     {"stock_tracking", variant_grid->item(r, 8)->data(Qt::UserRole).toBool()},
                     {"_checked", save_cell->checkState() == Qt::Checked}});
  }
  // This has to be set before the reload starts, because apply_variant_data() takes the rows from
  // here.
  _pending_unsaved_rows = kept;
  _load_variants();
  if (stopped_at.isEmpty())
    inform(u"Variants saved"_s, u"%1 variant(s) saved successfully."_s.arg(sent.size()));
  else
    inform(u"Variants saved"_s, u"%1 variant(s) saved; stopped at %2."_s.arg(sent.size()).arg(stopped_at));
}

void ProductForm::_toggle_variant(int row) {
  if (!service || row < 0 || row >= variant_grid->rowCount()) return;
  QTableWidgetItem *save_cell = variant_grid->item(row, 0);
  if (!save_cell->data(PersistedRole).toBool()) return;
  const QString ref = save_cell->data(ReferenceRole).toString();
  // The direction comes from the status shown in the grid, by the same test that labelled the
  // button.
  const QString action = variant_grid->item(row, 7)->text() == u"ACTIVE"_s ? u"deactivate"_s : u"activate"_s;
  try {
    service->action(u"catalog/variants"_s, ref, action, Json::object());
  } catch (const ApiRequestError &error) {
    warn(u"Variant status"_s, error.message());
    return;
  }
  // The grid is not changed by hand; the new status and button label come from the server through
  // the reload.
  _load_variants();
}
