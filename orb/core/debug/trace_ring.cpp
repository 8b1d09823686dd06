#include "orb/core/debug/trace_ring.h"

#include <cstdio>

namespace orb::debug {

namespace {
constexpr std::uint32_t RingMask = app::TraceCapacity - 1;
constexpr std::int64_t CycleTotalLimit = 2'100'000'000;

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
} // namespace

void AppendTraceRecord(app::TraceBuffer& trace, app::TraceRecord record) {
    trace.Records[(trace.TraceHead + trace.TraceCount) & RingMask] = record;
    if (trace.TraceCount < app::TraceCapacity)
        ++trace.TraceCount;
    else
        trace.TraceHead = static_cast<std::uint16_t>((trace.TraceHead + 1) & RingMask);
}

const app::TraceRecord& TraceAt(const app::TraceBuffer& trace, std::uint32_t a) {
    return trace.Records[(trace.TraceHead + a) & RingMask];
}

std::optional<int> TraceProgress::Before(std::uint32_t i) {
    if (n_ == 0 || k_ > std::uint64_t{i} * 10 / n_)
        return std::nullopt;
    return static_cast<int>(k_++) * 10;
}

std::string TraceProgressText(int percent) {
    return "Transfering Trace info..." + std::to_string(percent) + "% complete";
}

std::string CyclesText(std::int32_t count, double frequencyHz) {
    std::string text = std::to_string(count) + " : ";
    if (!(frequencyHz > 0))
        return text + UnknownCycles;
    const double us = static_cast<double>(count) * 4'000'000.0 / frequencyHz;
    if (us < 1000)
        return text + Format("%.2fus", us);
    if (us / 1000 < 1000)
        return text + Format("%.2fms", us / 1000);
    return text + Format("%.2fs", us / 1'000'000);
}

std::string AddToCycleTotal(std::int32_t& totalCycles, std::int32_t count) {
    if (std::int64_t{totalCycles} + count >= CycleTotalLimit)
        return UnknownCycles;
    totalCycles += count;
    return std::to_string(totalCycles);
}

void ResetStopwatch(app::Workspace& ws) {
    ws.StopwatchCycles = 0;
    ws.StopwatchText = CyclesText(0, ws.Oscillator.FrequencyHz);
}

void AddToStopwatch(app::Workspace& ws, std::int32_t count) {
    if (ws.StopwatchText == UnknownCycles ||
        AddToCycleTotal(ws.StopwatchCycles, count) == UnknownCycles)
        ws.StopwatchText = UnknownCycles;
    else
        ws.StopwatchText = CyclesText(ws.StopwatchCycles, ws.Oscillator.FrequencyHz);
}

} // namespace orb::debug
