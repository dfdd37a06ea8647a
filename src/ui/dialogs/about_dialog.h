#pragma once
// The product's identity, version and contacts, with the source and versions of the tenant branding
// in use; "Refresh Branding" fetches the branding again and redraws every logo of the parent.
#include "core/json.h"

#include <QDialog>

class ApiClient;
class BrandLogo;
class QLabel;
class QPushButton;

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  // Without a client there is nothing to refresh, and the branding lines describe the fallback.
  explicit AboutDialog(QWidget *parent = nullptr, ApiClient *client = nullptr);

  // On the UI thread; a failure is shown in the dialog itself.
  void refresh_branding();

  // "OFFICIAL_PRODUCT_FALLBACK" -> "Official Product Fallback".
  static QString source_text(const Json &branding);
  // The three branding lines.
  static QString branding_text(const Json &branding);

  QLabel *branding_label() const { return branding_; }
  QPushButton *refresh_button() const { return refresh_; }
  BrandLogo *logo() const { return logo_; }

 private:
  ApiClient *client_;
  BrandLogo *logo_ = nullptr;
  QLabel *branding_ = nullptr;
  QPushButton *refresh_ = nullptr;
};
