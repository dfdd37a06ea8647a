#pragma once
// The settings form of the sales area ("Sales Settings", and "POS Settings" in its POS variant): twenty
// switches and values in four cards. The stored settings are read first; until they are in, "Save
// Settings" stays disabled, so a save never replaces stored values with blanks. A save sends all twenty
// keys with PUT "sales-settings"; the form keeps what the user typed whatever the outcome.
#include "core/json.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class SalesPosService;

class SalesSettingsPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  // Card title and the labels of its fields, in order.
  static const QList<std::pair<QString, QStringList>> CARDS;
  // A check box for labels with "Allow", "Enforcement", "Required", "Capture", "Drawer", "Display" or
  // "merge"; a text field otherwise.
  static bool is_switch(const QString &label);
  // "Auto-merge Cart Lines" -> "auto_merge_cart_lines".
  static QString key_of(const QString &label);

  explicit SalesSettingsPage(SalesPosService *service, bool pos = false, QWidget *parent = nullptr);

  // Reads the stored settings (only until they have been read once, so edits are never replaced).
  void load() override;
  bool loaded() const { return loaded_; }
  // The document save sends: the twenty keys in order.
  Json settings_document() const;
  void save();

  // The editors by label (QCheckBox or QLineEdit).
  QHash<QString, QWidget *> values;
  QPushButton *save_button = nullptr;
  QLabel *message = nullptr;

 private:
  void show_settings(const Json &answer);

  SalesPosService *service_;
  bool loaded_ = false;
};
