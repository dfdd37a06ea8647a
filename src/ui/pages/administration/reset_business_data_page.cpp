#include "ui/pages/administration/reset_business_data_page.h"

#include "ui/dialogs/business_data_reset_dialog.h"

using namespace Qt::StringLiterals;

QWidget *make_reset_business_data_page(ApiClient *client, QWidget *parent) {
  // The reset dialog in its embedded form: a plain page, no Cancel, open after a completed reset.
  auto *page = new BusinessDataResetDialog(*client, parent, true);
  page->setObjectName(u"reset_business_data_page"_s);
  return page;
}
