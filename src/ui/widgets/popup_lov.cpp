/*
 * Answers the line edit's search request by running a modal list dialog, then hands the accepted
 * item back to the line edit as its selection.
 */
#include "ui/widgets/popup_lov.h"

#include "core/guarded.h"
#include "ui/widgets/lov_dialog.h"

PopupLov::PopupLov(const QString &title, const QString &lov_name, LovService *service, Json context,
                   bool optional, QWidget *parent)
    : LovLineEdit(QStringLiteral("Select %1").arg(title.toLower()), optional, parent),
      title_(title),
      lov_name_(lov_name),
      service_(service),
      context_(context.is_object() ? std::move(context) : Json::object()) {
  connect(this, &LovLineEdit::search_requested, this, guarded([this] { open_dialog(); }));
}

void PopupLov::open_dialog() {
  LovDialog dialog(QStringLiteral("Select %1").arg(title_), lov_name_, service_, context_, this);
  // Accepting the dialog with no item picked leaves the selection as it was.
  if (dialog.exec() == QDialog::Accepted && dialog.selected_item()) set_selection(*dialog.selected_item());
}
