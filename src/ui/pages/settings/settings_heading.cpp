/*
 * Adds the title and subtitle labels to a page's layout, and reads text members out of settings
 * JSON without throwing on a missing or wrongly typed one.
 */
#include "ui/pages/settings/settings_heading.h"

#include "ui/widgets/plain_text.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void add_settings_heading(QVBoxLayout *layout, const QString &title, const QString &subtitle,
                          QWidget *parent) {
  auto *heading = plain_label(title, parent);
  // The application style sheet sets label fonts, so the title carries its own rule.
  heading->setStyleSheet(u"font-size: 22pt; font-weight: 700;"_s);
  layout->addWidget(heading);
  auto *sub = plain_label(subtitle, parent);
  sub->setWordWrap(true);
  sub->setObjectName(u"secondary"_s);
  layout->addWidget(sub);
}

// The order of the checks matters: const operator[] must not be given a key the object lacks, and
// get<std::string>() throws on another type.
QString settings_text_of(const Json &values, const char *key) {
  return values.is_object() && values.contains(key) && values[key].is_string()
             ? QString::fromStdString(values[key].get<std::string>())
             : QString();
}
