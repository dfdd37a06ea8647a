#pragma once
// Records a goods receipt against an approved or open purchase order of the current company and
// branch: per open line the quantity received and its split into accepted and rejected, a rejection
// reason and disposition, batch and dates, and serial numbers. Lines left at 0 are not received.
#include "ui/dialogs/workflow_dialog.h"

#include <QStringList>
#include <optional>
#include <vector>

class PopupLov;
class QDateEdit;
class QLineEdit;
class QPushButton;

class GoodsReceiptDialog : public WorkflowDialog {
  Q_OBJECT
 public:
  GoodsReceiptDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // The order and its open lines; one grid line per open line.
  void load_source(const Json &item);
  // The document posted to "purchasing/goods-receipts"; raises ValidationError with the first check
  // that fails.
  Json payload() const;
  void save() override;
  // Opens the serial window of a grid line (the "Enter Serials" button).
  void enter_serials(int row);

  // The serial numbers a grid line holds.
  const QStringList &serials(int row) const { return serials_.at(static_cast<size_t>(row)); }

  PopupLov *purchase_order = nullptr;
  PopupLov *location = nullptr;
  QDateEdit *receipt_date = nullptr;
  QLineEdit *delivery_note = nullptr;

  enum Column {
    Product,
    Ordered,
    Previous,
    Remaining,
    Received,
    Accepted,
    Rejected,
    Reason,
    Disposition,
    Batch,
    Manufactured,
    Expiry,
    SerialEntry,
    SerialCount
  };

 protected:
  // The serial window for `required` numbers; the numbers it gave, or nothing when cancelled.
  virtual std::optional<QStringList> _capture_serials(int required, const QStringList &existing);

  // The serial numbers entered leave with the order's lines.
  void clear_source() override;

 private:
  void refresh_serial_count(int row);
  int row_of(const QWidget *cell, int column) const;

  std::vector<QStringList> serials_;
};
