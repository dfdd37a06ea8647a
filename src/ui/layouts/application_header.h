#pragma once
// The bar at the top of the workspace: page title and breadcrumb, tenant name, module search, the
// connection indicator and the icon buttons; a second, empty row takes the shell's context pickers.
// It only lays its widgets out and exposes them: the shell wires every action.
#include <QFrame>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

class ApplicationHeader : public QFrame {
  Q_OBJECT
 public:
  ApplicationHeader(const QString &user_name, const QString &tenant_name, QWidget *parent = nullptr);

  // Title and "Home / {title}".
  void set_page(const QString &title);

  QLabel *title = nullptr;
  QLabel *breadcrumb = nullptr;
  QLabel *tenant = nullptr;
  QLineEdit *search = nullptr;
  QPushButton *connection_button = nullptr;
  QLabel *connection_label = nullptr;
  QPushButton *settings_button = nullptr;
  QPushButton *support_button = nullptr;
  QPushButton *notifications_button = nullptr;
  QPushButton *user_button = nullptr;
  QHBoxLayout *context_row = nullptr;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  // A row too narrow for the whole title and the user's name lets both end in "…": the title takes
  // what the others leave at their least, and no less than the breadcrumb's least width, where the
  // breadcrumb, on two lines if need be, still names the page whole.
  void fit_title();
  // The first row's least width, its margins included.
  int row_least_width();

  QHBoxLayout *first_row_ = nullptr;
};
