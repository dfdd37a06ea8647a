/*
 * Lists the document sequences on the shared administration list page: the base class gets the
 * columns and the service, and this constructor adds a note, hides Edit and supplies the form for
 * Add.
 */
#include "ui/pages/administration/sequence_page.h"

#include "ui/pages/administration/admin_common.h"
#include "ui/pages/administration/administration_form.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SequencePage::SequencePage(LovService *lov, AdminService *service, QWidget *parent)
    : AdministrationListPage(u"Document Sequences"_s, u"document-sequences"_s,
                             {{u"code"_s, u"Sequence Code"_s},
                              {u"document_type"_s, u"Document Type"_s},
                              {u"prefix"_s, u"Prefix"_s},
                              {u"date_pattern"_s, u"Date Pattern"_s},
                              {u"current_number"_s, u"Current Value"_s},
                              {u"reset_frequency"_s, u"Reset Frequency"_s},
                              {u"status"_s, u"Status"_s}},
                             service, parent) {
  // Between the heading row and the toolbar.
  page_layout()->insertWidget(
      1, admin::secondary_label(
             u"Controls automatic numbering for business documents such as sales, invoices and "
             u"purchasing documents. Change current values only when an authorized numbering "
             u"policy requires it."_s,
             this));
  // value() gives a null pointer for an id without a button, so the base constructor must have
  // made Edit by now.
  toolbar_buttons().value(ListActionId::Edit)->hide();
  // The record argument is ignored, so no existing sequence reaches the form; lov and service are
  // captured as plain pointers and must outlive the page.
  form_factory = [this, lov, service](const std::optional<Json> &) -> QWidget * {
    return new SequenceForm(lov, service, this);
  };
}
