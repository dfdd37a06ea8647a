/*
 * Runs the list screens of the catalog workspace with one class, whose behaviour depends on the
 * screen's title. The title's row in catalog::SCREEN_SPECS and the master dialog's field table
 * decide which buttons are offered and which editor, view, count and export are used; cases not
 * handled here go to ListScreen. Opening stock adds workflow buttons, which update_actions() shows
 * or hides by the selected document's status. Add and edit run inside reload_after() and return
 * whether a dialog was accepted. Detail reads go through read_or_warn(), so a failed read ends in
 * a message and an empty result.
 */
#include "ui/pages/catalog/catalog_entity_page.h"

#include "api/api_errors.h"
#include "api/api_request_error.h"
#include "core/text_repair.h"
#include "services/attribute_export.h"
#include "services/catalog_service.h"
#include "services/loaded_record.h"
#include "ui/pages/catalog/attribute_details_dialog.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/pages/catalog/catalog_master_dialog.h"
#include "ui/pages/catalog/opening_stock_form.h"
#include "ui/pages/catalog/product_form.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/plain_message.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpacerItem>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Action name, label, icon, in toolbar order.
const QList<std::tuple<QString, QString, QString>> kWorkflow = {
    {u"submit"_s, u"Submit"_s, u"submit"_s},
    {u"approve"_s, u"Approve"_s, u"approve"_s},
    {u"reject"_s, u"Reject"_s, u"reject"_s},
    {u"post"_s, u"Post"_s, u"post"_s},
    {u"cancel"_s, u"Cancel Document"_s, u"clear"_s}};
// The opening-stock buttons each status shows.
const QHash<QString, QSet<QString>> kOpeningButtons = {
    {u"DRAFT"_s, {u"edit"_s, u"submit"_s, u"cancel"_s}},
    {u"SUBMITTED"_s, {u"approve"_s, u"reject"_s, u"cancel"_s}},
    {u"APPROVED"_s, {u"post"_s, u"cancel"_s}},
    {u"POSTED"_s, {u"cancel"_s}}};

// Maps a screen title to the entity name used for import. The names cannot be derived from the
// titles: "Attributes and Values" becomes "attributes" and "Product Variants" becomes "variants".
// A title not listed gets an empty name, and its screen offers neither Import nor the sample
// template.
const QHash<QString, QString> kCatalogImportEntities = {{u"Categories"_s, u"categories"_s},
                                                        {u"Brands"_s, u"brands"_s},
                                                        {u"Units"_s, u"units"_s},
                                                        {u"Unit Conversions"_s, u"unit-conversions"_s},
                                                        {u"Attributes and Values"_s, u"attributes"_s},
                                                        {u"Products"_s, u"products"_s},
                                                        {u"Product Variants"_s, u"variants"_s},
                                                        {u"Product Barcodes"_s, u"barcodes"_s},
                                                        {u"Price Lists"_s, u"price_lists"_s},
                                                        {u"Inventory Locations"_s, u"locations"_s},
                                                        {u"Opening Stock"_s, u"opening-stock"_s}};

// The title is lowercased for the search hint, so "Price Lists" gives "Search price lists by code
// or name…".
ListScreen::Look kCatalogLook(const QString &title) {
  return {.object_name = u"catalogEntityPage"_s,
          .trail = u"Catalog & Inventory / "_s,
          .trail_colour = u"#667085"_s,
          .search_placeholder = u"Search %1 by code or name…"_s.arg(title.toLower()),
          .ready_text = u"Loading…"_s,
          .invalid_answer = u"the server's answer is not a list page."_s,
          .alternating_rows = false,
          .trim_export_search = true,
          .filters_note = u"Status, company, branch and master-data filters are applied server-side."_s};
}

}  // namespace

// The service and lov pointers are kept without being owned, so both must outlive the page. The
// specification row is looked up before the body runs, because the body tests its kind to decide
// on the workflow buttons.
CatalogEntityPage::CatalogEntityPage(const QString &title, const QString &path, const QString &icon,
                                     const QList<ScreenColumn> &columns, CatalogService *service,
                                     LovService *lov, QWidget *parent, bool simple_mode)
    : ListScreen(title, path, icon, columns, service, service, kCatalogLook(title), parent),
      service_(service),
      lov_(lov),
      simple_mode_(simple_mode),
      row_(screen_row(catalog::SCREEN_SPECS, title)) {
  // The screen's own buttons; the others are those of every workspace.
  using enum ListActionId;
  const OwnActions own = {
      {Add, {u"Add / New"_s, u"add"_s, [this] { open_add(); }}},
      {Edit, {u"Edit"_s, u"edit"_s, [this] { edit_selected(); }}},
      {Activate, {u"Activate"_s, u"activate"_s, [this] { status_action(Activate); }}},
      {Deactivate, {u"Deactivate"_s, u"deactivate"_s, [this] { status_action(Deactivate); }}}};
  const bool status_screen = is_status_screen(title);
  const bool imports = !import_entity(title).isEmpty();
  QList<Action> actions;
  for (const ListActionId id :
       {Filters, Refresh, Add, Edit, View, Activate, Deactivate, Export, Import, SampleTemplate}) {
    Action action = toolbar_action(id, own);
    action.beside_search = true;
    if (id == Add) action.offered = has_editor(title);
    if (id == Edit) action.offered = offers_edit(title);
    if (id == Activate) action.offered = false;
    if (id == Deactivate) action.offered = status_screen;
    if (id == Import || id == SampleTemplate) action.offered = imports;
    if (id == Activate || id == Deactivate) {
      const QString wanted = id == Activate ? u"INACTIVE"_s : u"ACTIVE"_s;
      // Compares in upper case, so a record with status "active" matches ACTIVE and fits
      // Deactivate, not Activate. The two values are captured by copy because the test runs on
      // later selections, long after this loop has ended.
      action.shown_for = [status_screen, wanted](const Json &record) {
        return status_screen && text_of(record, "status").toUpper() == wanted;
      };
    }
    actions << action;
  }
  build(actions, {}, Imports{.entity = import_entity(title), .remember_path = true});
  search()->setMinimumWidth(200);
  if (row_.kind == catalog::OPENING_STOCK && buttons_layout()) {
    // The document's workflow steps follow the toolbar's buttons: a row of their own came and went
    // with the selection and moved the grid under the pointer.
    for (const auto &[action, label, glyph] : kWorkflow) {
      // The click handler runs long after the loop, so it holds its own copy of the action name.
      const QString a = action;
      auto *button = action_button(
          label, glyph, [this, a] { workflow_action(a); }, false, this);
      workflow_buttons_.insert(action, button);
      buttons_layout()->addWidget(button);
      // Hidden until update_actions() finds a selected row whose status calls for this step.
      button->setVisible(false);
    }
    const int spacing = button_spacing();
    // Finds the widest set of buttons that a status can show. With buttons 80 wide and a spacing
    // of 6, DRAFT and SUBMITTED need 3 × 86 = 258, APPROVED 172 and POSTED 86, so 258 is reserved.
    // DRAFT's sum includes the toolbar's Edit button, since that one comes and goes with the
    // status too.
    for (const QSet<QString> &shown : kOpeningButtons) {
      int width = 0;
      for (const QString &step : shown)
        if (QPushButton *button = opening_button(step)) width += button->sizeHint().width() + spacing;
      workflow_width_ = std::max(workflow_width_, width);
    }
    // The layout owns the spacer once it is added. The member pointer remains so that
    // update_actions() can resize it as buttons appear and disappear.
    workflow_room_ = new QSpacerItem(workflow_width_, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    buttons_layout()->addItem(workflow_room_);
    place_toolbar();
  }
}

// Edit is a toolbar button, while the other steps live in the workflow map, so this hides the
// difference from the width sums. The result is null when the button does not exist, and callers
// must test for it.
QPushButton *CatalogEntityPage::opening_button(const QString &step) const {
  return step == u"edit"_s ? toolbar_buttons_.value(ListActionId::Edit) : workflow_buttons_.value(step);
}

QString CatalogEntityPage::import_entity(const QString &title) { return kCatalogImportEntities.value(title); }

// Prefers the row's own reference and falls back to the product's; the result is empty when the
// record has neither.
QString CatalogEntityPage::reference_of(const Json &record) const {
  QString ref = text_of(record, "reference");
  if (ref.isEmpty()) ref = text_of(record, "product_reference");
  return ref;
}

// Opening stock counts lines as well as documents. The answer's total_lines is used when present;
// otherwise the line counts of the loaded rows are added up, so two documents with 3 and 5 lines
// read "2 document(s) • 8 line(s)". In that case the line figure covers only the rows held in
// items_.
QString CatalogEntityPage::count_text(const Json &answer, long long records) const {
  if (row_.kind != catalog::OPENING_STOCK) return ListScreen::count_text(answer, records);
  long long lines = 0;
  const Json &total_lines = ListScreen::member(answer, "total_lines");
  if (!total_lines.is_null()) {
    lines = ListScreen::whole(total_lines, 0);
  } else {
    for (const Json &doc : items_) lines += ListScreen::whole(ListScreen::member(doc, "line_count"), 0);
  }
  return u"%1 document(s) • %2 line(s)"_s.arg(records).arg(lines);
}

// The master-data screens, whose records the product editor or the master dialog edits, carry a status.
bool CatalogEntityPage::is_status_screen(const QString &title) {
  return screen_row(catalog::SCREEN_SPECS, title).kind == catalog::PRODUCTS ||
         CatalogMasterDialog::FIELDS().contains(title);
}

// Opening stock has an editor but is not a status screen, so it offers Add and Edit without
// Deactivate.
bool CatalogEntityPage::has_editor(const QString &title) {
  return is_status_screen(title) || screen_row(catalog::SCREEN_SPECS, title).kind == catalog::OPENING_STOCK;
}

// Narrower than has_editor(): a kind marked NOT_EDITED can still be added to, but not edited.
bool CatalogEntityPage::offers_edit(const QString &title) {
  return has_editor(title) && screen_row(catalog::SCREEN_SPECS, title).kind != catalog::NOT_EDITED;
}

// An empty reference opens the form for a new product, and a filled one for that existing product.
// The call blocks until the form closes and returns true only if it was accepted.
bool CatalogEntityPage::open_product_editor(const QString &reference, const std::optional<Json> &detail) {
  ProductForm form(lov_, service_, reference.isEmpty() ? std::nullopt : std::optional<QString>(reference),
                   detail, this, simple_mode_);
  return form.exec() == QDialog::Accepted;
}

// With no row selected the record is an empty object and its status an empty string. For opening
// stock that finds no button set, so Edit and all workflow steps are hidden.
void CatalogEntityPage::update_actions() {
  const Json record = selected_item().value_or(Json::object());
  const QString status = text_of(record, "status").toUpper();
  if (row_.kind == catalog::OPENING_STOCK) {
    const QSet<QString> shown = kOpeningButtons.value(status);
    toolbar_buttons_[ListActionId::Edit]->setVisible(shown.contains(u"edit"_s));
    for (auto it = workflow_buttons_.begin(); it != workflow_buttons_.end(); ++it)
      it.value()->setVisible(shown.contains(it.key()));
    // Adds up the width in the same way as the constructor did for the maximum; the two sums must
    // stay alike or the toolbar would shift between selections.
    int used = 0;
    const int spacing = button_spacing();
    for (const QString &step : shown)
      if (QPushButton *button = opening_button(step)) used += button->sizeHint().width() + spacing;
    if (workflow_room_) {
      // The spacer takes what the visible buttons leave of the reserved width. In the
      // constructor's example an APPROVED document uses 172 of 258, so the spacer becomes 86 wide
      // and the total stays the same. The layout must be invalidated afterwards, because a
      // spacer's new size has no effect until then.
      workflow_room_->changeSize(std::max(0, workflow_width_ - used), 0, QSizePolicy::Fixed,
                                 QSizePolicy::Minimum);
      buttons_layout()->invalidate();
    }
    place_toolbar();
    return;
  }
  // A row without a status leaves the buttons as they are.
  if (record.contains("status")) ListScreen::update_actions();
}

// The returned bool tells reload_after() whether something was saved. Cancelling the dialog, or
// having no editor for the title, gives false.
void CatalogEntityPage::open_add() {
  reload_after([this] {
    if (row_.kind == catalog::PRODUCTS) return open_product_editor(QString(), std::nullopt);
    if (row_.kind == catalog::OPENING_STOCK) {
      OpeningStockForm form(lov_, service_, this);
      return form.exec() == QDialog::Accepted;
    }
    if (CatalogMasterDialog::FIELDS().contains(title_)) {
      CatalogMasterDialog dialog(title_, lov_, service_, path_, std::nullopt, this);
      return dialog.exec() == QDialog::Accepted;
    }
    information(this, u"Add / New"_s,
                u"Adding %1 is not available on this workstation yet."_s.arg(title_.toLower()));
    return false;
  });
}

// The selected row only supplies the reference; the editors work from the full record, which is
// read here or by the dialog itself. Each path that ends without an accepted dialog returns false.
void CatalogEntityPage::edit_selected() {
  reload_after([this] {
    const std::optional<QString> reference = reference_or_tell(u"Edit"_s);
    if (!reference) return false;
    if (row_.kind == catalog::OPENING_STOCK) {
      // Refuses any other status before the document is read, so no request is made for one that
      // cannot be edited.
      if (text_of(selected_item().value_or(Json::object()), "status") != u"DRAFT"_s) {
        information(this, u"Edit"_s, u"Only a draft opening-stock document can be edited."_s);
        return false;
      }
      // Its save sends the whole document: one read without its context, date, remarks or lines is not
      // the document, and its form would replace them.
      const std::optional<Json> detail = read_or_warn(u"Unable to edit"_s, [&] {
        Json read = loaded_record(
            service_->detail(path_, *reference), *reference,
            {"company_reference", "branch_reference", "location_reference", "transaction_date", "lines"});
        // Remarks may be empty in a complete document, so only the presence of the key is tested.
        // The exception is caught by read_or_warn(), which shows it under "Unable to edit", and
        // the form does not open.
        if (!read.contains("remarks")) throw ApiRequestError(api_errors::not_completed_message());
        return read;
      });
      if (!detail) return false;
      OpeningStockForm form(lov_, service_, this, *reference, detail);
      return form.exec() == QDialog::Accepted;
    }
    if (offers_edit(title_) && CatalogMasterDialog::FIELDS().contains(title_)) {
      CatalogMasterDialog dialog(title_, lov_, service_, path_, *reference, this);
      // The dialog is asked whether it loaded its record before it is shown; if not, it never
      // opens and the result is false.
      return dialog.loaded() && dialog.exec() == QDialog::Accepted;
    }
    if (row_.kind == catalog::PRODUCTS) {
      std::optional<Json> detail;
      // In simple mode the product is read first and handed to the form, and a failed read stops
      // the edit. Otherwise the form receives only the reference.
      if (simple_mode_) {
        detail = read_detail(u"catalog/products"_s, u"Unable to edit"_s, true);
        if (!detail) return false;
      }
      return open_product_editor(*reference, detail);
    }
    information(this, u"Edit"_s,
                u"Editing %1 is not available on this workstation yet."_s.arg(title_.toLower()));
    return false;
  });
}

// Attributes, opening stock and serials have views of their own; the remaining kinds use the view
// of ListScreen. The check for a selected row comes first because the reads below take their
// reference from the selection.
void CatalogEntityPage::view_selected() {
  if (!row_or_tell(u"View"_s)) return;
  if (row_.kind == catalog::ATTRIBUTES) {
    const Json attribute = selected_item().value_or(Json::object());
    // The grid row already holds the attribute's own fields, so only its values are fetched,
    // filtered by the attribute's reference and without a search text.
    const std::optional<Json> values = read_or_warn(u"Unable to view"_s, [this] {
      return catalog::_all_catalog_rows(
          *service_, u"catalog/attribute-values"_s, QString(),
          Json{{"attribute_ref", selected_reference().value_or(QString()).toStdString()}});
    });
    if (!values) return;
    AttributeDetailsDialog dialog(attribute, *values, this);
    dialog.exec();
    return;
  }
  if (row_.kind == catalog::OPENING_STOCK) {
    const std::optional<Json> detail = read_detail(path_, u"Unable to view"_s);
    if (!detail) return;
    OpeningStockDetailsDialog dialog(*detail, this);
    dialog.exec();
    return;
  }
  if (row_.kind == catalog::SERIAL_INQUIRY) {
    const std::optional<Json> read = read_detail(u"inventory/serials"_s, u"Unable to view"_s);
    if (!read) return;
    const Json &detail = *read;
    QStringList lines;
    if (detail.is_object())
      for (auto it = detail.begin(); it != detail.end(); ++it) {
        // The internal reference is left out of what the user sees; each other member becomes one
        // line of heading and value.
        if (it.key() == "reference") continue;
        lines << field_heading(QString::fromStdString(it.key())) + u": "_s + display_text(it.value());
      }
    information(this, title_, lines.join(u'\n'));
    return;
  }
  ListScreen::view_selected();
}

// Turns an exception from the read into a warning and an empty result, so callers only have to
// test the result and return. The user has already been told by then.
std::optional<Json> CatalogEntityPage::read_or_warn(const QString &failure_title,
                                                    const std::function<Json()> &read) {
  try {
    return read();
  } catch (const std::exception &error) {
    warning(this, failure_title, failure_text(error));
    return std::nullopt;
  }
}

// Reads the record of the currently selected row, so callers must first make sure that there is
// one: without a selection the reference sent would be empty. The path need not be the screen's
// own, as the serial view shows.
std::optional<Json> CatalogEntityPage::read_detail(const QString &path, const QString &failure_title,
                                                   bool for_edit) {
  return read_or_warn(failure_title, [&] {
    const QString reference = selected_reference().value_or(QString());
    return for_edit ? service_->record_for_edit(path, reference) : service_->detail(path, reference);
  });
}

// Each step's button stays disabled from its confirmation to the answer: one press, one request.
void CatalogEntityPage::status_action(ListActionId button) {
  workflow_step(button, button == ListActionId::Activate ? u"activate"_s : u"deactivate"_s, false);
}

// The action name doubles as the heading, so "submit" becomes "Submit". The last argument of
// workflow_step() is true for reject and cancel and false for the other steps.
void CatalogEntityPage::workflow_action(const QString &action) {
  const QString heading = action.left(1).toUpper() + action.mid(1);
  if (!reference_or_tell(heading, u"Select an opening-stock document first."_s)) return;
  // Declared after the selection check, so an early return touches no button. The guard lives
  // until the function ends and therefore covers the whole of workflow_step(). That call is given
  // no toolbar id, since these buttons belong to the workflow map.
  const BusyButtons busy({workflow_buttons_.value(action)}, {}, BusyButtons::Ready::Later);
  workflow_step(std::nullopt, action, action == u"reject"_s || action == u"cancel"_s);
}

// Attributes export as rows combined from two lists; every other kind uses the export of
// ListScreen. All data is fetched before a file name is asked for, so a failed read leaves no file
// behind.
void CatalogEntityPage::export_rows() {
  if (row_.kind != catalog::ATTRIBUTES) {
    ListScreen::export_rows();
    return;
  }
  // The attributes matching the search, every value, and the rows they make.
  Json attributes;
  Json values;
  Json rows;
  try {
    attributes = catalog::_all_catalog_rows(*service_, path_, search()->text().trimmed());
    values = catalog::_all_catalog_rows(*service_, u"catalog/attribute-values"_s);
    rows = attribute_export::rows(attributes, values);
  } catch (const std::exception &error) {
    warning(this, u"Export failed"_s,
            u"Unable to retrieve all matching records.\n\n"_s + failure_text(error));
    return;
  }
  // Checked before the file dialog, so the user is not asked to name a file that would have no
  // rows.
  if (rows.empty()) {
    information(this, u"Nothing to export"_s, u"No records match the current search and filters."_s);
    return;
  }
  const QString excel = u"Excel Workbook (*.xlsx)"_s;
  const QString filters = excel + u";;CSV Files (*.csv)"_s;
  // Starts as the Excel filter, so a chooser that does not set it leads to an .xlsx name.
  QString chosen_filter = excel;
  // A choose_export_path function, when set, takes the place of the file dialog and must accept
  // the same arguments. An empty path means the user cancelled.
  QString target =
      choose_export_path
          ? choose_export_path(this, u"Export Attributes and Values"_s, u"attributes_and_values.xlsx"_s,
                               filters, &chosen_filter)
          : QFileDialog::getSaveFileName(this, u"Export Attributes and Values"_s,
                                         u"attributes_and_values.xlsx"_s, filters, &chosen_filter);
  if (target.isEmpty()) return;
  // Adds an extension only when the name has none: "list" with the CSV filter becomes "list.csv",
  // while "list.csv" is kept even if the Excel filter is selected.
  if (QFileInfo(target).suffix().isEmpty()) target += chosen_filter == excel ? u".xlsx"_s : u".csv"_s;
  int written = 0;
  try {
    written = attribute_export::write(target, rows);
  } catch (const std::exception &error) {
    warning(this, u"Export failed"_s, failure_text(error));
    return;
  }
  // The path is filled in last, because each arg() call replaces the lowest place marker left: a
  // "%1" within a file name would otherwise be taken for one.
  message_->setText(
      u"Exported %1 attribute(s), %2 value(s), and %3 data row(s) to %4"_s.arg(attributes.size())
          .arg(values.size())
          .arg(written)
          .arg(target));
}
