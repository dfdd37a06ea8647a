#pragma once
// A picker field that opens the searchable list dialog itself and takes the item chosen there.
#include "ui/widgets/lov_line_edit.h"

class LovService;

class PopupLov : public LovLineEdit {
  Q_OBJECT
 public:
  // Placeholder "Select {title in small letters}"; the dialog is titled "Select {title}".
  PopupLov(const QString &title, const QString &lov_name, LovService *service, Json context = Json::object(),
           bool optional = true, QWidget *parent = nullptr);

  const QString &title() const { return title_; }
  const QString &lov_name() const { return lov_name_; }
  LovService *service() const { return service_; }
  // Extra filters (name -> value); the value when the dialog opens applies.
  Json &context() { return context_; }
  void set_context(Json context) { context_ = std::move(context); }

 public Q_SLOTS:
  // Opens the list modally; an accepted item becomes the selection, a cancel changes nothing.
  void open_dialog();

 private:
  QString title_;
  QString lov_name_;
  LovService *service_;
  Json context_;
};
