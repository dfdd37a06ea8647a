#pragma once
// The heading of the settings and help pages: a 22 pt bold title over a word-wrapped subtitle.
#include "core/json.h"

#include <QFormLayout>
#include <QString>

class QVBoxLayout;
class QWidget;

void add_settings_heading(QVBoxLayout *layout, const QString &title, const QString &subtitle,
                          QWidget *parent);

// `field` added to `form` under `label`, for the caller to go on setting up.
template <typename Field>
Field *form_row(QFormLayout *form, const QString &label, Field *field) {
  form->addRow(label, field);
  return field;
}

// A text member of the stored settings; empty when it is missing or not a text.
QString settings_text_of(const Json &values, const char *key);

inline QString settings_text_or(const QString &text, const QString &fallback) {
  return text.isEmpty() ? fallback : text;
}
