// The permission matrix over loopback with 2,000 permissions (100 pages of 20): a whole load from the
// first request to the drawn grid, and "Select All Filtered" over every row. Each figure is timed by
// turns with a floor that does part of its work, the two compared on their medians (support/timing.h):
// the 100 list requests alone, and setting every box of the same grid directly.
#include "api/api_client.h"
#include "services/admin_service.h"
#include "services/list_helpers.h"
#include "services/lov_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"
#include "ui/pages/administration/permission_matrix_page.h"

#include <QApplication>
#include <QCheckBox>

#include <QTableWidget>
#include <algorithm>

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
        const std::string code =
            "MOD" + std::to_string(m) + ".RESOURCE_" + std::to_string(r) + "." + action.toStdString();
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

// load(): the 100 requests, the grid rebuilt, and the page drawn; beside it, the 100 page requests and
// their decoding with no grid.
static void BM_MatrixLoadAndRenderBesideRequests(benchmark::State &state) {
  PermissionMatrixPage page(bench().lov.get(), bench().service.get());
  page.resize(1280, 800);
  bench_support::by_turns(
      state, "load",
      [&] {
        page.load();
        benchmark::DoNotOptimize(page.grab());
        return page.table()->rowCount() == 400;
      },
      "requests",
      [] {
        const Json all = fetch_all_pages(
            [](int page, int size) {
              return bench().service->list(QStringLiteral("permissions"), QString(), page, size);
            },
            20);
        return all.size() == 2000;
      });
}
BENCHMARK(BM_MatrixLoadAndRenderBesideRequests)->Unit(benchmark::kMillisecond)->Iterations(20);

// "Select All Filtered" and "Clear All Filtered" over every visible row, beside every one of the
// 2,000 boxes of the same grid set directly. Each step turns every box over.
static void BM_SelectAllFilteredBesideEveryBox(benchmark::State &state) {
  PermissionMatrixPage page(bench().lov.get(), bench().service.get());
  page.load();
  std::vector<QCheckBox *> boxes;
  for (int row = 0; row < page.table()->rowCount(); ++row)
    for (const QString &action : page.actions())
      if (QCheckBox *box = page.cell(row, action)) boxes.push_back(box);
  if (boxes.size() != 2000) {
    state.SkipWithError("the grid does not hold 2,000 boxes");
    return;
  }
  bool on = false;
  const auto all_set = [&] {
    return std::all_of(boxes.begin(), boxes.end(), [&](QCheckBox *box) { return box->isChecked() == on; });
  };
  bench_support::by_turns(
      state, "bulk",
      [&] {
        on = !on;
        page.bulk(on ? QStringLiteral("all") : QStringLiteral("none"));
        return all_set();
      },
      "boxes",
      [&] {
        on = !on;
        for (QCheckBox *box : boxes) box->setChecked(on);
        return all_set();
      });
  const auto checked = page.checked_references().size();
  if (checked != (on ? 2000 : 0)) state.SkipWithError("the bulk choice missed boxes");
}
BENCHMARK(BM_SelectAllFilteredBesideEveryBox)->Unit(benchmark::kMicrosecond)->Iterations(400);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_MatrixLoadAndRenderBesideRequests", "BM_MatrixLoadAndRenderBesideRequests", "load_ms",
                   0, "requests_ms"},
                  {"BM_SelectAllFilteredBesideEveryBox", "BM_SelectAllFilteredBesideEveryBox", "bulk_ms", 0,
                   "boxes_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_permission_matrix
