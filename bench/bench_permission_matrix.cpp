// The permission matrix over loopback with 2,000 permissions (100 pages of 20): a whole load from the
// first request to the drawn grid, and "Select All Filtered" over every row. Each figure has a floor
// measured in the same run: the 100 list requests alone, and setting every box directly.
#include "api/api_client.h"
#include "services/admin_service.h"
#include "services/list_helpers.h"
#include "services/lov_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "ui/pages/administration/permission_matrix_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QTableWidget>

#include <memory>

namespace bench_permission_matrix {

namespace {

const QStringList kActions{QStringLiteral("VIEW"), QStringLiteral("CREATE"), QStringLiteral("EDIT"),
                           QStringLiteral("DELETE"), QStringLiteral("APPROVE")};

// The demo seed with 2,000 permissions: 20 modules x 20 resources x 5 actions.
Json seed_2000() {
  Json seed = SandboxFixture::demo_seed();
  Json permissions = Json::array();
  for (int m = 0; m < 20; ++m)
    for (int r = 0; r < 20; ++r)
      for (const QString &action : kActions) {
        const std::string code = "MOD" + std::to_string(m) + ".RESOURCE_" + std::to_string(r) + "." +
                                 action.toStdString();
        permissions.push_back(Json{{"reference", "rp" + std::to_string(permissions.size())},
                                   {"code", code},
                                   {"name", code},
                                   {"status", "ACTIVE"}});
      }
  seed["admin/permissions"] = std::move(permissions);
  return seed;
}

struct Bench {
  SandboxFixture server{seed_2000()};
  ApiClient client{server.base_url()};
  std::unique_ptr<AdminService> service;
  std::unique_ptr<LovService> lov;
  Bench() {
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client.set_tokens(tokens.access_token, tokens.refresh_token);
    service = std::make_unique<AdminService>(client);
    lov = std::make_unique<LovService>(client);
  }
};

Bench &bench() {
  static Bench b;
  return b;
}

}  // namespace

// Floor: the 100 page requests and their decoding, no grid.
static void BM_matrix_requests_floor(benchmark::State &state) {
  bench();  // the server and its permissions are made before the clock starts
  for (auto _ : state) {
    const Json all = fetch_all_pages(
        [](int page, int size) { return bench().service->list(QStringLiteral("permissions"), QString(), page, size); },
        20);
    if (all.size() != 2000) state.SkipWithError("not every permission was read");
  }
}
BENCHMARK(BM_matrix_requests_floor)->Unit(benchmark::kMillisecond);

// load(): the 100 requests, the grid rebuilt, and the page drawn.
static void BM_matrix_load_and_render(benchmark::State &state) {
  PermissionMatrixPage page(bench().lov.get(), bench().service.get());
  page.resize(1280, 800);
  for (auto _ : state) {
    page.load();
    benchmark::DoNotOptimize(page.grab());
  }
  if (page.table()->rowCount() != 400) state.SkipWithError("the grid does not hold 400 rows");
}
BENCHMARK(BM_matrix_load_and_render)->Unit(benchmark::kMillisecond);

// Floor: every one of the 2,000 boxes set directly, on then off.
static void BM_set_every_box_floor(benchmark::State &state) {
  PermissionMatrixPage page(bench().lov.get(), bench().service.get());
  page.load();
  std::vector<QCheckBox *> boxes;
  for (int row = 0; row < page.table()->rowCount(); ++row)
    for (const QString &action : page.actions())
      if (QCheckBox *box = page.cell(row, action)) boxes.push_back(box);
  bool on = true;
  for (auto _ : state) {
    for (QCheckBox *box : boxes) box->setChecked(on);
    on = !on;
  }
}
BENCHMARK(BM_set_every_box_floor)->Unit(benchmark::kMicrosecond);

// "Select All Filtered" then "Clear All Filtered" over every visible row.
static void BM_select_all_filtered(benchmark::State &state) {
  PermissionMatrixPage page(bench().lov.get(), bench().service.get());
  page.load();
  bool on = true;
  for (auto _ : state) {
    page.bulk(on ? QStringLiteral("all") : QStringLiteral("none"));
    on = !on;
  }
  if (page.checked_references().size() != 0 && page.checked_references().size() != 2000)
    state.SkipWithError("the bulk choice missed boxes");
}
BENCHMARK(BM_select_all_filtered)->Unit(benchmark::kMicrosecond);

int run(int argc, char **argv) {
  return bench_support::run_bench(argc, argv,
                                  {.app = bench_support::App::widgets,
                                   .floors = {{"BM_matrix_load_and_render", "BM_matrix_requests_floor", ""},
                                              {"BM_select_all_filtered", "BM_set_every_box_floor", ""}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_permission_matrix
