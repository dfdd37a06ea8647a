#pragma once
// Text as shown to the user: the text form of a record value, and a repair of punctuation that arrived
// as UTF-8 bytes read as Windows-1252. Only displayed copies are repaired; stored text is never rewritten.
#include "core/json.h"

#include <QString>

// The text of a record value: null gives "", a text itself, true/false "True"/"False", numbers in
// decimal, objects and arrays as JSON.
QString value_text(const Json &value);

// Replaces the mis-decoded sequences of a few punctuation marks by the marks themselves and drops a
// mis-decoded replacement character.
QString display_text(const QString &text);
// Null gives the empty text; anything else its value_text with the repair applied.
QString display_text(const Json &value);
