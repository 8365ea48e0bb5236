// The names -compare gives samples from their result base names.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/compare.h"

namespace oligotally {
namespace {

TEST(study_names, the_run_base_without_its_results_suffix) {
    const std::pair<const char*, const char*> cases[] = {
        {"results/human_RESULTS_6_RNA_CODE", "human"},
        {"ecoli_RESULTS_12_DNA_CODE", "ecoli"},
        {"a/b/strain.7_RESULTS_6_RNA_CODE", "strain.7"},
        {"plain_base", "plain_base"},                  // no suffix: kept whole
        {"odd_RESULTS_x_RNA_CODE", "odd_RESULTS_x_RNA_CODE"},  // not a suffix the tool writes
        {"dir/_RESULTS_6_RNA_CODE", "dir/_RESULTS_6_RNA_CODE"},  // nothing left: the whole base
    };
    for (const auto& [base, name] : cases) EXPECT_EQ(study_sample_name(base), name) << base;
}

}  // namespace
}  // namespace oligotally
