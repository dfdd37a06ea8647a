#pragma once
// The attributes-and-values export: one row per attribute and value (one row with empty value columns
// for an attribute without values), written as an XLSX workbook or a CSV file with a byte-order mark.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <utility>

namespace attribute_export {

// The eight column keys, in order.
const QStringList &ATTRIBUTE_VALUE_EXPORT_COLUMNS();

// (code, name) of a value's attribute: from "attribute_code" and "attribute_name", with the gaps
// taken from "attribute", the code and name joined by an em dash.
std::pair<QString, QString> _attribute_identity(const Json &value);

// The export rows: for each attribute in order, one row per value whose attribute code is the
// attribute's code (any letter case), in the order the values came; an attribute without values
// gives one row with empty value columns.
Json rows(const Json &attributes, const Json &values);

// Writes the rows: a workbook for ".xlsx" (any letter case), CSV otherwise. Returns the rows written.
// The file is replaced whole or not at all; a failure raises ValidationError.
int write(const QString &path, const Json &rows);

}  // namespace attribute_export
