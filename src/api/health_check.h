#pragma once
// Classification of a health answer (or of its absence) into a ConnectionResult.
#include "api/connection.h"
#include "api/http_pool.h"

ConnectionResult classify_health_answer(const HttpResponse &response);
