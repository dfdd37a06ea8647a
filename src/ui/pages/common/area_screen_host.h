#pragma once
// A workspace of list screens over one area service: the host keeps the service and the lists of
// values the screens' forms pick from, for as long as the screens live.
#include "services/lov_service.h"
#include "ui/pages/common/screen_host.h"

#include <QString>
#include <QWidget>
#include <memory>

class ApiClient;

template <class Service>
class AreaScreenHost : public ScreenHost {
 public:
  // The screens and their forms use the services, which go with this object: the screens go first.
  ~AreaScreenHost() override { delete_screens(); }
  Service *service() const { return service_.get(); }
  LovService *lov() const { return lov_.get(); }

 protected:
  AreaScreenHost(const QString &prefix, ApiClient *client, QWidget *parent, int strip_height = 64,
                 bool flush = true)
      : ScreenHost(prefix, strip_height, parent, flush),
        service_(std::make_unique<Service>(*client)),
        lov_(std::make_unique<LovService>(*client)) {}

  // A host that keeps a service of its own deletes its screens in its own destructor, before that service.
  void delete_screens() {
    for (QWidget *child : this->template findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) delete child;
  }

  std::unique_ptr<Service> service_;
  std::unique_ptr<LovService> lov_;
};
