#pragma once
// A form that edits a record opens only on an answer that is that record.
#include "core/json.h"

#include <QString>
#include <initializer_list>

// `answer` when it is the record `reference`: an object whose "reference" is that text. Anything else
// (an empty answer, a list, another record) fails with ApiRequestError and the not-completed sentence,
// so no form opens blank over a record and saves empty fields over it.
Json loaded_record(Json answer, const QString &reference);
// The same check for a record a form was handed (a list row): an object with a non-empty "reference".
bool is_record(const Json &record);
// `answer` is the record `reference` (an object whose "reference" is that text).
bool is_record_of(const Json &answer, const QString &reference);
// `sale` is a completed sale as the server holds it: an object with status "POSTED" and its invoice
// number, and with the reference `reference` when one is given. Anything less is not a posted sale.
bool is_posted_sale(const Json &sale, const QString &reference = QString());
// `answer` when it is the record `reference` and holds every member of `members` (an order read
// without its items is not the order); otherwise ApiRequestError with the not-completed sentence.
Json loaded_record(Json answer, const QString &reference, std::initializer_list<const char *> members);

// Whether `record` holds a member for the body key `key`: the key itself, or for "x_ref", "x_refs"
// and "x_code" the record's "x_reference", "x_references", "x" or "xs".
bool holds_member(const Json &record, const std::string &key);
// What an edit sends: `now` (the form's values), less every member that `loaded` (the record as the
// form read it) does not hold and that the form still holds as it stood right after the load
// (`at_load`). A member the load did not bring and the user did not touch is never sent, so a record
// read short is not wiped by its own form.
Json edit_update(const Json &loaded, const Json &at_load, const Json &now);
