// The progress line's text: times, the genome being made, rate and time left.
#include <gtest/gtest.h>

#include <string>

#include "app/progress.h"

namespace {

using namespace oligotally;

TEST(progress, clock_text) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"}, {59.4, "0:59"}, {59.6, "1:00"}, {61, "1:01"}, {3599, "59:59"},
        {3600, "1:00:00"}, {90061, "25:01:01"}, {-3, "0:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(clock_text(seconds), text) << seconds;
}

TEST(progress, line_tells_genome_rate_and_time_left) {
    progress_meter m(false);  // inactive: no thread, nothing written
    EXPECT_EQ(m.attempts(), nullptr);
    m.set_phase("reading the inputs");
    EXPECT_EQ(m.line().rfind("[oligotally] reading the inputs, ", 0), 0u) << m.line();
    m.start_genomes(4, 4000);
    std::string l = m.line();
    EXPECT_NE(l.find("randomised genomes: genome 1 of 4"), std::string::npos) << l;
    EXPECT_EQ(l.find("attempts/s"), std::string::npos) << "no rate before an attempt";
    m.genome_done();
    m.genome_done();
    m.chain_started();
    m.chain_started();
    l = m.line();
    EXPECT_NE(l.find("genome 3 of 4 (2 chains running)"), std::string::npos) << l;
    m.genome_done();
    m.genome_done();
    m.genome_done();  // never past the last genome
    EXPECT_NE(m.line().find("genome 4 of 4"), std::string::npos);
    m.set_phase("statistics");  // after the genomes, the line tells the phase alone
    EXPECT_EQ(m.line().find("genome"), std::string::npos) << m.line();
}

}  // namespace
