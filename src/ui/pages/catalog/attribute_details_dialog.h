#pragma once
// Read-only views of an attribute's values: the four-column values grid and the attribute's details
// dialog that "View" opens on the attribute screen.
#include "core/json.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace catalog {

// An empty values grid: Value Code, Value Name, Display Order, Status.
QTableWidget *_new_attribute_values_table(QWidget *parent = nullptr);
// One row per value record, replacing the grid's rows; missing, empty or zero values show blank.
void _populate_attribute_values_table(QTableWidget *table, const Json &values);

}  // namespace catalog

class AttributeDetailsDialog : public QDialog {
  Q_OBJECT
 public:
  AttributeDetailsDialog(const Json &attribute, const Json &values, QWidget *parent = nullptr);
  QTableWidget *values_table() const { return table_; }
  QLabel *empty_label() const { return empty_; }

 private:
  QTableWidget *table_ = nullptr;
  QLabel *empty_ = nullptr;
};
