// The receipt of a completed sale: printed, kept as an automatic PDF when no printer works, or shown in
// the preview; a failed print offers a retry, the settings page or a copy of the PDF. F11 reprints.
#include "api/api_client.h"
#include "config/app_settings.h"
#include "core/guarded.h"
#include "services/receipt_print_service.h"
#include "services/sales_pos_service.h"
#include "ui/dialogs/pdf_preview_dialog.h"
#include "ui/pages/common/receipt_sale.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/sales/pos_checkout.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Takes a completed sale from posting to its receipt, either on paper, as a stored PDF or in a
// preview window. _hand_off_receipt locks the sale and leaves the work to a zero-interval timer,
// which branches to printing or viewing; printing hands its slow part to a worker, while a preview
// is rendered on the calling thread. Success and failure meet in _end_receipt_step, which lifts
// the lock and, after a sale, clears the cart, while a retry goes round again with the lock still
// held. _receipt_in_progress marks a running receipt and _receipt_after_sale tells a fresh sale
// from a reprint.
const char kFallback[] = "PDF_FALLBACK";

// A DocumentError carries its own message as a QString; for other exceptions the what() bytes are
// read as UTF-8.
QString message_of(const std::exception &error) {
  if (const auto *document = dynamic_cast<const DocumentError *>(&error)) return document->message();
  return QString::fromUtf8(error.what());
}

}  // namespace

// Builds the data the renderer works from: the posted sale, the business name from the tenant
// branding and the footer from the settings. Without a service the branding is a null Json.
Json PosCheckout::_receipt_sale(const Json &posted_sale, const Json &settings) const {
  const Json branding = service ? service->client.tenant_branding() : Json();
  return receipt_sale(posted_sale, first_of(branding, {"business_display_name"}),
                      text_of(settings.value("receipt_footer_text", Json())));
}

void PosCheckout::_hand_off_receipt(const Json &posted_sale) {
  if (!receipt_print->isChecked() && !receipt_view->isChecked()) {
    // Passing true keeps the message that the invoice was posted; false would replace it with the
    // ready text.
    new_sale(true);
    return;
  }
  // The answer is painted first: the settings, the receipt and its file wait for the next turn of the
  // event loop (a timer fires after the paint the answer posted), the sale locked until they end.
  _receipt_after_sale = true;
  // Together with _receipt_after_sale this makes _sale_locked() true before control returns to the
  // event loop, so a click handled ahead of the timer cannot change the cart.
  _receipt_in_progress = true;
  // The choice is taken now, because the radio buttons could change before the timer fires.
  _receipt_view_pending = receipt_view->isChecked();
  _receipt_pending_sale = posted_sale;
  // The timer is made and connected once, then reused; connecting again for each sale would start
  // the same receipt several times.
  if (!_receipt_start) {
    _receipt_start = new QTimer(this);
    _receipt_start->setSingleShot(true);
    _receipt_start->setInterval(0);
    connect(_receipt_start, &QTimer::timeout, this, guarded([this] { _start_pending_receipt(); }));
  }
  _receipt_start->start();
}

void PosCheckout::_start_pending_receipt() {
  // The exchange leaves the member empty, so the sale is not kept on after its receipt has
  // started.
  const Json posted_sale = std::exchange(_receipt_pending_sale, Json());
  const Json settings = AppSettings::receipt_settings();
  if (_receipt_view_pending)
    _start_receipt_view(posted_sale, settings);
  else
    _start_receipt_print(posted_sale, settings);
}

void PosCheckout::_end_receipt_step() {
  _receipt_in_progress = false;
  // A reprint leaves the cart the cashier is building as it is.
  if (!_receipt_after_sale) return;
  // Both flags must be down before new_sale, which returns at once while _sale_locked() holds and
  // would leave the posted cart on the screen.
  _receipt_after_sale = false;
  new_sale(true);
}

// Runs on the worker with copies of its inputs and touches no widget. The PDF is rendered before
// printing is tried, so the file is there whatever the printer does. A failed render is not caught
// here and ends in _print_failed.
Json PosCheckout::_auto_receipt_worker(const QString &path, const Json &receipt, const Json &settings) {
  const QString logo = text_of(receipt.value("business_logo_path", Json()));
  const QString rendered = ReceiptPrintService::render(path, receipt, settings, logo);
  const QString printer = text_of(settings.value("default_receipt_printer", Json())).trimmed();
  if (receipt_setting_on(settings, "print_immediately_after_checkout") && !printer.isEmpty()) {
    try {
      const QString used = ReceiptPrintService::print_pdf(rendered, printer, receipt_copies(settings));
      return Json{{"path", rendered.toStdString()}, {"printer", used.toStdString()}};
    } catch (const std::exception &) {
      // the printer failed: the PDF is the receipt
    }
  }
  // Also reached when immediate printing is off or no printer is named; the marker then stands
  // where a printer name would.
  return Json{{"path", rendered.toStdString()}, {"printer", kFallback}};
}

void PosCheckout::_start_receipt_print(const Json &posted_sale, std::optional<Json> given) {
  // A copy, so the A4 swap below stays local. With format "A4" the A4 printer is stored under
  // default_receipt_printer and later code reads one key for both formats; if no A4 printer is
  // set, that key becomes empty and the automatic path skips printing.
  Json settings = given ? *given : AppSettings::receipt_settings();
  if (text_of(settings.value("receipt_format", Json())) == u"A4"_s)
    settings["default_receipt_printer"] = settings.value("default_a4_printer", Json(""));
  const Json receipt = _receipt_sale(posted_sale, settings);
  // Set here too because reprint and retry come in without _hand_off_receipt. For a reprint
  // _receipt_after_sale stays false, so the cart remains usable.
  _receipt_in_progress = true;
  if (receipt_setting_on(settings, "auto_save_pdf_on_print_failure")) {
    QString path;
    try {
      path = ReceiptPrintService::automatic_pdf_path(receipt, settings);
    } catch (const std::exception &error) {
      _print_failed(message_of(error));
      return;
    }
    // Remembered before the worker starts, so that Save PDF can offer the file if rendering
    // succeeded and a later step failed.
    _last_receipt_path = path;
    product_message->setText(u"Preparing receipt…"_s);
    run_worker(
        this, _workers,
        [path, receipt, settings] {
          return QVariant::fromValue(_auto_receipt_worker(path, receipt, settings));
        },
        [this](const QVariant &v) { _print_finished(v.value<Json>()); },
        [this](const QString &message) { _print_failed(message); });
    return;
  }
  const QString folder = QFileInfo(AppSettings::settings_path()).dir().filePath(u"receipts"_s);
  // The invoice number names the file, and the sale number stands in when it is empty.
  QString number = text_of(posted_sale.value("invoice_no", Json()));
  if (number.isEmpty()) number = text_of(posted_sale.value("sale_no", Json()));
  const QString target = QDir(folder).filePath(
      u"receipt-"_s + ReceiptPrintService::safe_component(Json(number.toStdString()), u"sale"_s) + u".pdf"_s);
  product_message->setText(u"Printing…"_s);
  if (!QDir().mkpath(folder)) {
    _print_failed(u"The receipts folder could not be created: "_s + QDir::toNativeSeparators(folder));
    return;
  }
  if (receipt_setting_on(settings, "show_print_preview")) {
    // Capturing by reference is sound because _preview_receipt calls the function before it
    // returns.
    _preview_receipt(settings, [&] { return std::pair{target, receipt}; });
    return;
  }
  _last_receipt_path = target;
  run_worker(
      this, _workers,
      [target, receipt, settings] {
        const auto [path, printer] = ReceiptPrintService::render_and_print(
            target, receipt, settings, text_of(receipt.value("business_logo_path", Json())));
        return QVariant::fromValue(Json{{"path", path.toStdString()}, {"printer", printer.toStdString()}});
      },
      [this](const QVariant &v) { _print_finished(v.value<Json>()); },
      [this](const QString &message) { _print_failed(message); });
}

void PosCheckout::_start_receipt_view(const Json &posted_sale, const Json &settings) {
  _receipt_in_progress = true;
  // The receipt and its path are built inside the callback, so that an exception from either is
  // caught in _preview_receipt and reported like a failed render.
  _preview_receipt(settings, [&] {
    const Json receipt = _receipt_sale(posted_sale, settings);
    return std::pair{ReceiptPrintService::automatic_pdf_path(receipt, settings), receipt};
  });
}

void PosCheckout::_preview_receipt(const Json &settings,
                                   const std::function<std::pair<QString, Json>()> &prepare) {
  try {
    const auto [path, receipt] = prepare();
    ReceiptPrintService::render(path, receipt, settings,
                                text_of(receipt.value("business_logo_path", Json())));
    _last_receipt_path = path;
    open_receipt_preview(path);
  } catch (const std::exception &error) {
    // _print_failed ends the step itself or starts a retry; going on to _end_receipt_step here
    // would unlock the sale while that retry is still running.
    _print_failed(message_of(error));
    return;
  }
  product_message->setText(u"Receipt preview opened."_s);
  _end_receipt_step();
}

void PosCheckout::open_receipt_preview(const QString &path) {
  auto *preview = new PdfPreviewDialog(path, u"Sales Receipt"_s, this);
  preview->setAttribute(Qt::WA_DeleteOnClose);
  _receipt_preview = preview;
  // show() does not block, so the next sale can start with the preview still open.
  preview->show();
}

void PosCheckout::_print_finished(const Json &result) {
  const QString path = text_of(result.value("path", Json()));
  _last_receipt_path = path;
  product_message->setText(text_of(result.value("printer", Json())) == QLatin1StringView(kFallback)
                               ? u"Printer unavailable. Receipt saved automatically."_s
                               : u"Receipt sent to printer"_s);
  _end_receipt_step();
}

int PosCheckout::ask_print_failed(const QString &message) {
  QMessageBox box(QMessageBox::Warning, u"Print failed"_s, message, QMessageBox::NoButton, this);
  box.setTextFormat(Qt::PlainText);
  QPushButton *retry = box.addButton(u"Retry"_s, QMessageBox::AcceptRole);
  QPushButton *select = box.addButton(u"Select Printer"_s, QMessageBox::ActionRole);
  QPushButton *save = box.addButton(u"Save PDF"_s, QMessageBox::ActionRole);
  QPushButton *go_on = box.addButton(u"Continue"_s, QMessageBox::RejectRole);
  // Escape or closing the box counts as Continue, so dismissing it still lets the sale move on.
  box.setEscapeButton(go_on);
  box.exec();
  const QAbstractButton *clicked = box.clickedButton();
  if (clicked == retry) return PrintRetry;
  if (clicked == select) return PrintSelectPrinter;
  if (clicked == save) return PrintSavePdf;
  return PrintContinue;
}

std::optional<QString> PosCheckout::ask_save_receipt(const QString &suggested) {
  const QString chosen =
      QFileDialog::getSaveFileName(this, u"Save Receipt PDF"_s, suggested, u"PDF files (*.pdf)"_s);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

void PosCheckout::_print_failed(const QString &message) {
  product_message->setText(u"Print failed: "_s + message);
  const int choice = ask_print_failed(message);
  // _start_receipt_print is called without settings and reads them afresh, so a printer changed
  // since the first attempt is used. Returning here keeps the step open until the retry reports.
  if (choice == PrintRetry && _last_posted_sale) {
    _start_receipt_print(*_last_posted_sale);
    return;
  }
  if (choice == PrintSelectPrinter) {
    // Climbs the parents to the nearest widget that can open pages by name; with none, nothing
    // opens and the step still ends below.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
      if (auto *shell = dynamic_cast<NamedPageOpener *>(w)) {
        shell->open_named_page(u"Settings"_s);
        break;
      }
  }
  if (choice == PrintSavePdf && _last_receipt_path && QFileInfo::exists(*_last_receipt_path)) {
    const QString suggested = QDir::home().filePath(QFileInfo(*_last_receipt_path).fileName());
    const std::optional<QString> destination = ask_save_receipt(suggested);
    // Removing the destination first would delete the receipt itself when it is the one chosen.
    const QFileInfo chosen(destination.value_or(QString()));
    // Canonical paths see through links and relative parts, so two spellings of one file compare
    // equal. A path that does not exist has an empty canonical form, hence the exists() test
    // first.
    const bool itself =
        chosen.exists() && chosen.canonicalFilePath() == QFileInfo(*_last_receipt_path).canonicalFilePath();
    if (destination && !itself) {
      // QFile::copy refuses to overwrite, so a file already at the destination has to go first.
      QFile::remove(*destination);
      if (QFile::copy(*_last_receipt_path, *destination)) {
        // The copy keeps the receipt's own dates.
        QFile source(*_last_receipt_path);
        QFile copy(*destination);
        // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
        // would.
        if (copy.open(QIODevice::ReadWrite))
          for (auto kind : {QFileDevice::FileModificationTime, QFileDevice::FileAccessTime})
            copy.setFileTime(source.fileTime(kind), kind);
      } else {
        warn(u"Save PDF"_s,
             u"The receipt could not be copied to "_s + QDir::toNativeSeparators(*destination));
      }
    }
  }
  _end_receipt_step();
}

void PosCheckout::reprint() {
  const QStringList codes = service ? service->client.permissions() : QStringList();
  if (!codes.contains(u"SALES.REPRINT"_s)) {
    warn(u"Reprint"_s, u"Reprint permission is required."_s);
    return;
  }
  if (!_last_posted_sale) {
    inform(u"Reprint"_s, u"Select a posted invoice from Sales History before reprinting."_s);
    return;
  }
  // _sale_locked() covers a posting and the receipt of a fresh sale; the second test covers a
  // reprint still running, which does not lock the sale.
  if (_sale_locked() || _receipt_in_progress) return;
  _start_receipt_print(*_last_posted_sale);
}
