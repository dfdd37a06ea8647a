#pragma once
// What a sold line is, as the cashier and the customer read it wherever it is shown or printed: the
// product with its variant, then the batch it came from and its serial numbers.
#include "core/json.h"

#include <QString>
#include <QStringList>

namespace sold_line {

// The line's product, followed by " / {variant}" when the line names one.
QString name(const Json &line);
// "Batch {number}" and "S/N {serial}, {serial}" for what the line carries of them, in that order.
QStringList details(const Json &line);
// The name and the details on one line, separated by " · ".
QString caption(const Json &line);

}  // namespace sold_line
