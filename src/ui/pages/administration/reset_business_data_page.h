#pragma once
// The workspace's "Reset Business Data" page: the reset dialog, embedded. It has no load, so the
// shell's reload after a context change passes it by.
class ApiClient;
class QWidget;

QWidget *make_reset_business_data_page(ApiClient *client, QWidget *parent);
