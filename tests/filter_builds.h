// The builds of the filters, and which of them the processor a test runs on
// can run. The answer comes from the test's surroundings, never from the
// code under test: ctest sets RYX_EXPECTED_FILTERS to "sse2" or "words" from
// the processor, or the emulated processor model, it starts the test on.
#ifndef RYX_TESTS_FILTER_BUILDS_H
#define RYX_TESTS_FILTER_BUILDS_H

#include <ostream>
#include <vector>

#include "filter/variant.h"

struct FilterBuild {
    const char* name;
    const FilterVariant* filters;
};
inline void PrintTo(const FilterBuild& build, std::ostream* out) { *out << build.name; }

enum class NamedFilters { Words, Sse2, Unnamed };
inline std::ostream& operator<<(std::ostream& out, NamedFilters named) {
    return out << (named == NamedFilters::Words ? "words" : named == NamedFilters::Sse2 ? "sse2" : "unnamed");
}

// What RYX_EXPECTED_FILTERS names; Unnamed when it is missing or unknown.
NamedFilters ExpectedFilters();

// The word build, and the SSE2 build where the processor is named as having
// SSE2 (where nothing names it, as in a run by hand, where CPUID says so).
std::vector<FilterBuild> BuildsThatRunHere();

#endif
