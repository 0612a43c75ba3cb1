#pragma once

// The main of a benchmark whose clients speak HTTP through libcurl: libcurl
// set up once, and the servers brought up by setUp before any client thread
// runs (a server that fails to come up ends the program with status 1).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <exception>
#include <functional>

inline int runCurlBenchmarks(int argc, char** argv, const std::function<void()>& setUp) {
    curl_global_init(CURL_GLOBAL_ALL);
    try {
        setUp();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
