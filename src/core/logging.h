#pragma once
// Named loggers ("brisklane.performance", "brisklane.desktop", ...). Every logger writes to the root
// sinks that start-up installs; before that (tests, tools) records go nowhere.
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace logging {

// The logger of that name, created on first use over the root sinks.
std::shared_ptr<spdlog::logger> logger(const std::string &name);

}  // namespace logging
