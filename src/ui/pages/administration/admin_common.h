#pragma once
// Shared bits of the administration pages: the module's logger, the sentence of a failure, a role or
// user picker's chosen reference, record members, the pages' labels and buttons, and the save round.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace spdlog {
class logger;
}
class LovLineEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace admin {

spdlog::logger &log();
// The user-facing sentence of a caught failure.
QString failure_text(std::exception_ptr error);
// The picker's chosen key, or nothing when none is chosen (or it is empty).
std::optional<QString> chosen(const LovLineEdit *picker);
// Whether the member is the boolean true (a string or number never is).
bool is_true(const Json &record, const char *key);
// The texts of the answer's `references` list (none when absent or not a list).
QStringList references_of(const Json &answer);

// A page heading in large bold type, and a wrapped secondary line; both plain text.
QLabel *heading_label(const QString &text, QWidget *parent);
QLabel *secondary_label(const QString &text, QWidget *parent);
// A grid that selects whole rows, takes no edits and shows no row numbers.
void make_read_only_rows(QTableWidget *table);

}  // namespace admin
