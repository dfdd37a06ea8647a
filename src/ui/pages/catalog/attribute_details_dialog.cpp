/*
 * Shows one attribute and its values in a read-only dialog. The caller passes both in already
 * loaded, so nothing here talks to the service. One helper makes the empty grid and another fills
 * it; the constructor calls them in that order and shows a notice when there are no values.
 */
#include "ui/pages/catalog/attribute_details_dialog.h"

#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/widgets/plain_text.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Blank for a missing, empty or zero value.
QString attribute_cell_text(const Json &record, const char *key) {
  const QString text = display_member(record, key);
  bool number = false;
  const double n = text.toDouble(&number);
  return number && n == 0 ? QString() : text;
}

}  // namespace

namespace catalog {

QTableWidget *_new_attribute_values_table(QWidget *parent) {
  auto *table = new QTableWidget(0, 4, parent);
  table->setObjectName(u"attributeValuesTable"_s);
  table->setHorizontalHeaderLabels({u"Value Code"_s, u"Value Name"_s, u"Display Order"_s, u"Status"_s});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setAlternatingRowColors(true);
  table->verticalHeader()->setVisible(false);
  auto *header = table->horizontalHeader();
  // The three short columns fit their content and the name column takes the remaining width.
  for (int c : {0, 2, 3}) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  return table;
}

void _populate_attribute_values_table(QTableWidget *table, const Json &values) {
  // Clearing comes first, so a value that is not an array leaves an empty grid instead of the
  // previous rows.
  table->setRowCount(0);
  if (!values.is_array()) return;
  table->setRowCount(static_cast<int>(values.size()));
  int row = 0;
  for (const Json &value : values) {
    int column = 0;
    // The key order must match the header labels set in _new_attribute_values_table(); column 2,
    // the display order, is right-aligned.
    for (const char *key : {"code", "name", "display_order", "status"}) {
      auto *item = new QTableWidgetItem(attribute_cell_text(value, key));
      if (column == 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the item, so nothing has to delete it here.
      table->setItem(row, column++, item);
    }
    ++row;
  }
}

}  // namespace catalog

AttributeDetailsDialog::AttributeDetailsDialog(const Json &attribute, const Json &values, QWidget *parent)
    : QDialog(parent) {
  // The title falls back to the code when the attribute has no name.
  QString name = display_member(attribute, "name");
  if (name.isEmpty()) name = display_member(attribute, "code");
  setWindowTitle(u"View Attribute — "_s + name);
  resize(760, 520);
  auto *layout = new QVBoxLayout(this);
  catalog::add_styled_label(layout, u"Attribute Details"_s, u"font-size:16pt;font-weight:700;"_s, this);
  auto *form = new QFormLayout;
  const std::pair<const char *, QString> rows[] = {{"code", u"Attribute Code"_s},
                                                   {"name", u"Attribute Name"_s},
                                                   {"input_type", u"Display Type"_s},
                                                   {"status", u"Status"_s}};
  for (const auto &[key, caption] : rows) {
    const QString value = display_member(attribute, key);
    auto *label = plain_label(value.isEmpty() ? u"—"_s : value, this);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, label);
  }
  layout->addLayout(form);
  catalog::add_styled_label(layout, u"Values"_s, u"font-weight:700;"_s, this);
  table_ = catalog::_new_attribute_values_table(this);
  catalog::_populate_attribute_values_table(table_, values);
  layout->addWidget(table_, 1);
  empty_ = plain_label(u"No values are configured for this attribute."_s, this);
  empty_->setAlignment(Qt::AlignCenter);
  // Uses the same test as the grid: a non-array adds no rows there and so shows the notice here.
  empty_->setVisible(!values.is_array() || values.empty());
  layout->addWidget(empty_);
  auto *close = new QPushButton(u"Close"_s, this);
  // Nothing can be changed in this dialog, so closing it reports a rejection and never an accepted
  // edit.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  catalog::add_button_row(layout, {close});
}
