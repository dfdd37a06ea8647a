#include "ui/widgets/filled_button.h"

#include "ui/icons/icon_manager.h"

#include <QDialog>
#include <QPushButton>

using namespace Qt::StringLiterals;

QString glyph_key_of(const QIcon &icon) {
  // The icon manager's glyph engine names its icons so.
  static const QString prefix = u"tarvello-glyph:"_s;
  const QString name = icon.name();
  return name.startsWith(prefix) ? name.mid(prefix.size()) : QString();
}

QIcon filled_button_icon(const QString &key) { return IconManager::get(key, u"light"_s, u"white"_s); }

void make_filled_button(QPushButton *button, const QString &object_name) {
  button->setObjectName(object_name);
  // A dialog's filled button is what Return in one of its one-line fields presses.
  if (object_name == u"primary"_s && qobject_cast<QDialog *>(button->window())) button->setDefault(true);
  const QString key = glyph_key_of(button->icon());
  if (key.isEmpty()) return;
  // The red fill swallows the fixed red of delete: there every glyph is white.
  button->setIcon(object_name == u"danger"_s ? IconManager::get_in(key, Qt::white) : filled_button_icon(key));
}
