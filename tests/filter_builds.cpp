/*
 * Picks the filter builds the tests run: always the word build, plus the SSE2 build where compiled
 * in and RYX_EXPECTED_FILTERS names sse2, or, unnamed, the processor reports SSE2.
 */
#include "tests/filter_builds.h"

#include <stdlib.h>
#include <string.h>

NamedFilters ExpectedFilters() {
    const char* named = getenv("RYX_EXPECTED_FILTERS");
    if (named != nullptr && strcmp(named, "sse2") == 0) return NamedFilters::Sse2;
    if (named != nullptr && strcmp(named, "words") == 0) return NamedFilters::Words;
    return NamedFilters::Unnamed;
}

std::vector<FilterBuild> BuildsThatRunHere() {
    std::vector<FilterBuild> builds = {{"Words", &WordFilters}};
#if RYX_HAVE_SSE2_FILTERS
    const NamedFilters named = ExpectedFilters();
    // A "words" value leaves SSE2 out even where the processor has it.
    if (named == NamedFilters::Sse2 || (named == NamedFilters::Unnamed && ProcessorHasSse2()))
        builds.push_back({"Sse2", &Sse2Filters});
#endif
    return builds;
}
