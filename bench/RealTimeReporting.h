#pragma once

// What the benchmarks' own summaries read off Google Benchmark's runs: each run that counts the
// seconds of audio it rendered (the "audio_s" counter) as a real-time factor, every other run
// as its wall time per iteration in seconds.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace velloran::bench
{

/** Google Benchmark's usual console lines; subclasses print their summary in Finalize. */
class RealTimeReporting : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;

            const auto seconds = run.GetAdjustedCPUTime() * (double) run.iterations
                               / benchmark::GetTimeUnitMultiplier (run.time_unit);
            const auto audio = run.counters.find ("audio_s");

            if (audio != run.counters.end() && seconds > 0.0)
                factors[run.benchmark_name()] = audio->second.value / seconds;
            else
                costs[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
        }
    }

protected:
    /** Seconds of audio per second of CPU time; 0 for a run that did not happen. */
    double factor (const std::string& name) const
    {
        const auto found = factors.find (name);
        return found == factors.end() ? 0.0 : found->second;
    }

    /** Seconds per iteration; 0 for a run that did not happen. */
    double cost (const std::string& name) const
    {
        const auto found = costs.find (name);
        return found == costs.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> factors, costs;
};

} // namespace velloran::bench
