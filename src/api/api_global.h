#pragma once
// libcurl's process-wide set-up. libcurl is opened, and set up once, by the first libcurl call of the
// process (curl_on_demand.cpp), so nothing needs to call this; a test or tool that wants libcurl
// ready before its threads start may.
void api_global_init();
