#include "core/logging.h"

#include <spdlog/sinks/null_sink.h>

#include <mutex>

namespace logging {

std::shared_ptr<spdlog::logger> logger(const std::string &name) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto made = std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::null_sink_mt>());
  spdlog::register_logger(made);
  return made;
}

}  // namespace logging
