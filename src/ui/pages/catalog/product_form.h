#pragma once
// The product editor: a short SIMPLE form saved through "simple/products", or the ADVANCED form of six
// field tabs saved through "catalog/products" with the record's version, followed by the Variants,
// Image and Audit Information tabs. An existing product opens at once and its detail arrives on a
// worker; each extension tab reads its own data the first time it is shown.
#include "core/json.h"
#include "core/worker.h"
#include "ui/widgets/save_in_doubt.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class CatalogService;
class LovService;
class PopupLov;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QVBoxLayout;
class QMimeData;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

// The image tab's drop target: exactly one local file per drop.
class ProductImageDropArea : public QLabel {
  Q_OBJECT
 public:
  static constexpr const char *kEmptyText = "No product image\n\nDrop a PNG or JPEG here";
  explicit ProductImageDropArea(QWidget *parent = nullptr);
  // A drag is taken only when it carries exactly one URL.
  static bool accepts(const QMimeData *data);

 Q_SIGNALS:
  void file_dropped(const QString &path);

 protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
};

class ProductForm : public QDialog {
  Q_OBJECT
 public:
  ProductForm(LovService *lov, CatalogService *service, std::optional<QString> reference = std::nullopt,
              std::optional<Json> record = std::nullopt, QWidget *parent = nullptr, bool simple_mode = false);

  bool save(bool close_after = true);
  bool save_and_new();
  Json payload() const;
  void load_record(const Json &record);
  void open_category_quick_add();

  // Starts the named worker unless one of that name runs; the name is free again before a handler runs.
  void _run_worker(const QString &name, std::function<QVariant()> work,
                   std::function<void(const QVariant &)> on_success,
                   std::function<void(const QString &)> on_failure = {});
  void _on_product_tab_changed(int index);
  void _show_saved_extension_states();
  void _load_base();

  // --- variants ---
  void _load_variant_section(bool force = false);
  void _load_variants();
  void _generate_variants();
  void _save_variants(bool all_rows);
  void _toggle_variant(int row);
  // --- image ---
  void _load_image_section();
  bool _select_image(const QString &path);
  void _upload_image();
  void _remove_image();

  // --- state ---
  LovService *lov;
  CatalogService *service;
  std::optional<QString> reference;
  std::optional<Json> record_version;  // a JSON value: the server's own number
  SaveInDoubt in_doubt;                // a create whose answer was lost
  bool simple_mode;
  QMap<QString, QWidget *> fields;
  Json _detail_record = Json::object();
  // The body the fields gave right after the load: an edit leaves out what the load did not bring
  // and the user did not touch.
  Json _at_load;
  QSet<QString> _loaded_sections;
  QHash<QString, WorkerSignalsPtr> _workers;
  WorkerSet _worker_set;
  QPointer<QDialog> _category_dialog;
  struct SelectedImage {
    QString file_name;
    QByteArray bytes;
    QString mime_type;
  };
  std::optional<SelectedImage> _selected_image;
  // Unsaved variant rows kept across the reload after a save, shown again below the saved ones.
  QList<Json> _pending_unsaved_rows;
  // A variant create whose answer was lost, and what it sent: the next save looks for it first.
  SaveInDoubt _variant_in_doubt;
  Json _variant_doubt_body;

  // --- widgets ---
  QLabel *heading_path;
  QLabel *status_line;
  QTabWidget *tabs;
  QPushButton *save_button;
  QPushButton *save_new_button;
  QPushButton *add_category_button = nullptr;
  // Extension tabs: a note for an unsaved product, else the content.
  QWidget *variants_tab = nullptr, *image_tab = nullptr, *audit_tab = nullptr;
  QLabel *variants_note = nullptr, *image_note = nullptr, *audit_note = nullptr;
  QWidget *variants_content = nullptr, *image_content = nullptr, *audit_content = nullptr;
  QTreeWidget *attribute_tree = nullptr;
  QTableWidget *variant_grid = nullptr;
  ProductImageDropArea *image_drop = nullptr;
  QLabel *image_status = nullptr;
  QPushButton *browse_button = nullptr, *upload_button = nullptr, *remove_button = nullptr;
  QMap<QString, QLabel *> audit_values;
  QTableWidget *audit_table = nullptr;

  // Row data roles of a variant row's Save cell.
  static constexpr int PersistedRole = Qt::UserRole + 1;
  static constexpr int RefsRole = Qt::UserRole + 2;
  static constexpr int ReferenceRole = Qt::UserRole + 3;

 protected:
  // Message boxes and the file chooser; tests answer them.
  virtual void inform(const QString &title, const QString &text);
  virtual void warn(const QString &title, const QString &text);
  virtual bool ask(const QString &title, const QString &text);
  virtual QString choose_image_file();

 private:
  void build_simple_form();
  void build_advanced_form();
  // The content of an extension tab, added to its column.
  void build_variants_tab(QVBoxLayout *content);
  void build_image_tab(QVBoxLayout *content);
  void build_audit_tab(QVBoxLayout *content);
  void fill_simple(const Json &record);
  void fill_audit();
  void reset_fields();
  void apply_variant_data(const Json &data);
  void add_variant_row(const Json &variant, bool persisted);
  // Keeps the version an answer carries; an answer without one leaves the last.
  void take_version(const Json &answer);
  void show_image(const QByteArray &bytes);
  // The empty drop area, "No image uploaded." and nothing to remove.
  void clear_image();
};
