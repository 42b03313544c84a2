#pragma once
// Collects the median time of each benchmark so main can print "ratio:" lines.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  // The median time of a benchmark in its unit; 0 when it did not run.
  double Median(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? 0 : it->second;
  }
  // anchor time / our time: above 1 when we are faster.
  double Speed(const std::string& ours, const std::string& anchor) const {
    auto o = medians_.find(ours), a = medians_.find(anchor);
    if (o == medians_.end() || a == medians_.end() || o->second <= 0) return 0;
    return a->second / o->second;
  }

 private:
  std::map<std::string, double> medians_;
};
