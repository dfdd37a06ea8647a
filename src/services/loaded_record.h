#pragma once
// A form that edits a record opens only on an answer that is that record.
#include "core/json.h"

#include <QString>

// `answer` when it is the record `reference`: an object whose "reference" is that text. Anything else
// (an empty answer, a list, another record) fails with ApiRequestError and the not-completed sentence,
// so no form opens blank over a record and saves empty fields over it.
Json loaded_record(Json answer, const QString &reference);
// The same check for a record a form was handed (a list row): an object with a non-empty "reference".
bool is_record(const Json &record);
