#pragma once
// Lets a ConnectionResult travel through a worker's QVariant report.
#include "api/connection.h"

#include <QMetaType>

Q_DECLARE_METATYPE(ConnectionResult)
