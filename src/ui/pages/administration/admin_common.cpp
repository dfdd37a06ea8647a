/*
 * Turns loosely shaped input into plain values and gives the administration pages a common look.
 * The JSON and picker readers answer false, an empty list or nothing when the expected shape is
 * missing, so callers need no checks of their own. The label makers return children of the parent
 * they are given.
 */
#include "ui/pages/administration/admin_common.h"

#include "core/logging.h"
#include "core/text_repair.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/lov_line_edit.h"
#include "ui/widgets/record_export.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace admin {

spdlog::logger &log() {
  static const auto logger = logging::logger("brisklane.administration");
  return *logger;
}

// Rethrows to recover the exception's type, so it needs a non-null pointer, as current_exception
// gives inside a catch block. The leading :: picks the global function, which this one's name
// hides.
QString failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return ::failure_text(e);
  } catch (...) {
  }
  return QStringLiteral("The request failed.");
}

std::optional<QString> chosen(const LovLineEdit *picker) {
  if (!picker || !picker->selected_key() || picker->selected_key()->isEmpty()) return std::nullopt;
  return picker->selected_key();
}

bool is_true(const Json &record, const char *key) {
  if (!record.is_object()) return false;
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

QStringList references_of(const Json &answer) {
  QStringList out;
  // A null entry becomes an empty text and keeps its place in the list.
  if (answer.is_object() && answer.contains("references") && answer["references"].is_array())
    for (const Json &reference : answer["references"])
      out << (reference.is_null() ? QString() : display_text(reference));
  return out;
}

QLabel *heading_label(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  // Sized through the style sheet: the application sheet would win over a font set here.
  label->setStyleSheet(u"font-size: 20pt; font-weight: 700;"_s);
  return label;
}

QLabel *secondary_label(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(u"secondary"_s);
  label->setWordWrap(true);
  return label;
}

// Only item editing is turned off; check boxes set as cell widgets still respond.
void make_read_only_rows(QTableWidget *table) {
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->setVisible(false);
}

}  // namespace admin
