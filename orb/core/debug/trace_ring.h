// The execution-history ring and the texts shown after a run: appending records to the
// 16384-record ring (the oldest is overwritten once it is full), the transfer's progress
// steps, and the editor's Cycles ("20 : 20.00us"), CycleTotal and Stopwatch panel texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orb/core/app/workspace.h"

namespace orb::debug {

// Stores the record behind the newest one; a full ring moves its head on instead of growing.
void AppendTraceRecord(app::TraceBuffer& trace, app::TraceRecord record);

// Record number a (0 = oldest) of the ring.
const app::TraceRecord& TraceAt(const app::TraceBuffer& trace, std::uint32_t a);

// Progress of a transfer of n + 1 records in steps of 10 %.
class TraceProgress {
public:
    explicit TraceProgress(std::uint32_t n) : n_(n) {}
    // Before record i: the next percentage to show, when one is due.
    std::optional<int> Before(std::uint32_t i);

private:
    std::uint32_t n_;
    std::uint32_t k_ = 1;
};

std::string TraceProgressText(int percent); // "Transfering Trace info...30% complete"

// "count : time" with the time of count instruction cycles at frequencyHz (four oscillator
// periods each), in us, ms or s with two decimals. An unknown frequency shows the time as "?".
std::string CyclesText(std::int32_t count, double frequencyHz);

// TotalCycles grows by count unless that would reach 2,100,000,000; the text is the new
// total, or "?" when it stayed.
std::string AddToCycleTotal(std::int32_t& totalCycles, std::int32_t count);

inline constexpr const char* UnknownCycles = "?";

// The stopwatch: the cycles and their time at the oscillator's frequency since the point the
// user set (Run > Reset Stopwatch, a click on its panel), a build or Clear Buffer. Each run's
// count is added as to the total; past the total's limit it shows "?" until reset.
void ResetStopwatch(app::Workspace& ws);
void AddToStopwatch(app::Workspace& ws, std::int32_t count);

} // namespace orb::debug
