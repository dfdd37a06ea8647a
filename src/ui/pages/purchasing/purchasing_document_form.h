#pragma once
// The draft form of a purchase requisition or a purchase order: a header card, a line grid and the
// fixed notes of what the server keeps (charges, approvals, attachments, audit). Save Draft posts
// the document to the screen path; Submit posts it and then submits the new draft. The other
// purchasing documents have workflow dialogs of their own, and this form refuses them.
#include "core/decimal.h"
#include "core/json.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <optional>

class LovService;
class PurchasingService;
class QPushButton;
class QTableWidget;

// What the line dialog collects; each picker as (reference, display), empty when not chosen.
struct DocumentLine {
  QString source_ref, source_display;
  QString variant_ref, variant_display;
  QString unit_ref, unit_display;
  QString location_ref, location_display;
  Decimal quantity = Decimal(1);
  Decimal rate;
};

class PurchasingDocumentForm : public QDialog {
  Q_OBJECT
 public:
  PurchasingDocumentForm(const QString &title, LovService *lov, PurchasingService *service,
                         const QString &path, QWidget *parent = nullptr);

  // The document title and supplier list of a screen title; empty title for an unknown one.
  static std::pair<QString, QString> config(const QString &screen_title);

  void add_line();
  // Appends a line the dialog collected; false (and the "Select a unit." warning) for a product
  // without a unit.
  bool append_line(const DocumentLine &line);
  void remove_line();
  // A header field by its key ("supplier", "company", "branch", "location", "document_date",
  // "due_date", "currency").
  std::optional<QString> _ref(const QString &key) const;
  QString _date(const QString &key) const;
  Json payload() const;
  // The created record, or nothing when the save failed.
  std::optional<Json> save();
  void save_and_submit();
  void print_preview();

  const QHash<QString, QWidget *> &header_fields() const { return header_fields_; }
  QTableWidget *lines() const { return lines_; }
  QPushButton *save_button() const { return save_button_; }
  QPushButton *submit_button() const { return submit_button_; }
  const QString &created_reference() const { return created_reference_; }

 private:
  QString title_;
  int kind_;  // the screen's kind (purchasing::ScreenKind)
  LovService *lov_;
  PurchasingService *service_;
  QString path_;
  QHash<QString, QWidget *> header_fields_;
  QTableWidget *lines_ = nullptr;
  QPushButton *save_button_ = nullptr;
  QPushButton *submit_button_ = nullptr;
  QString created_reference_;
  SaveInDoubt in_doubt_;
};
