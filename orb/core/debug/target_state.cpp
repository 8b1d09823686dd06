// Reading the target back after a stop: the register file in each reply layout, the watched
// registers, the data EEPROM, the cycle count and the execution-history trace.
#include <algorithm>

#include "orb/core/app/text.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/debug/trace_ring.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/views/watch_list.h"

namespace orb::debug {

namespace {
constexpr int TraceStatusReply = 13;
constexpr std::uint8_t TraceWrapped = 0x08;
constexpr std::uint8_t CountOverflow = 0x02;
constexpr std::uint32_t WrappedTraceLast = 16382; // a wrapped trace holds 16383 records

// The 12-bit core's register file in reply order: the file and its banked upper halves,
// then the registers outside the file at 0x80-0x87.
constexpr std::pair<unsigned, unsigned> TwelveBitReplyOrder[] = {
    {0x00, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x70, 0x87}};

} // namespace

void Debugger::RefreshTargetState() {
    ui_.SetBusyCursor(true);
    traceUnread_ = false;
    // A register edit refreshes without the trace: the program did not run.
    const bool programStopped = !ws_.SkipTraceTransfer;
    const app::TargetState before = ws_.Target;
    const auto registersRead = ws_.Changed.RegisterRead;
    const auto eepromRead = ws_.Changed.EepromRead;
    if (ws_.TraceAvailable && !ws_.SkipTraceTransfer)
        TransferTrace();
    if (ui_.IsShowing(View::FileRegisters) || ui_.IsShowing(View::SpecialRegisters))
        ReadFileRegisters();
    else if (ui_.IsShowing(View::Watch))
        ReadWatchedRegisters();
    if (ui_.IsShowing(View::Eeprom))
        ReadEepromData();
    if (programStopped) {
        // Values a view did not read stay as they were, so they show no change.
        app::StopChanges& changes = ws_.Changed;
        changes.Before = before;
        changes.RegisterReadBefore = registersRead;
        changes.EepromReadBefore = eepromRead;
    }
    if (ui_.IsShowing(View::Code))
        ui_.ShowExecutionPoint();
    ui_.Repaint(View::Editor);

    const std::pair<bool*, View> stale[] = {
        {&ws_.ValuesStale.SpecialRegisters, View::SpecialRegisters},
        {&ws_.ValuesStale.FileRegisters, View::FileRegisters},
        {&ws_.ValuesStale.Watch, View::Watch},
        {&ws_.ValuesStale.Eeprom, View::Eeprom},
    };
    for (const auto& [flag, view] : stale) {
        if (!ui_.IsShowing(view))
            continue;
        *flag = true;
        ui_.Repaint(view);
        ui_.Focus(view);
    }
    ui_.Focus(View::Main);
    ui_.SetBusyCursor(false);
}

bool Debugger::ReadFileRegisters() {
    ui_.SetBusyCursor(true);
    bool ok = false;
    auto& regs = ws_.Target.FileRegisters;
    const auto& reply = ws_.ReplyBuffer;
    if (ws_.CoreFamily == app::CoreFamilyKind::Baseline12) {
        // The 5X sends two bytes per register; the first one counts.
        const int stride = Is5X() ? 2 : 1;
        ok = Send(emulator::cmdReadFileRegisters, 0, 0, 0, Is5X() ? 185 : 97);
        if (ok) {
            int index = 7;
            for (const auto& [first, last] : TwelveBitReplyOrder)
                for (unsigned a = first; a <= last; ++a, index += stride) {
                    regs[a] = reply[index];
                    ws_.Changed.RegisterRead[a] = true;
                }
        }
    } else {
        if (IsXX())
            Send(emulator::cmdPrepareRead, 1, 1);
        const bool longReply = IsXX() && ws_.FirmwareMajor == 1 && ws_.FirmwareMinor == 3;
        const int expected = IsHalvard() ? 266 : longReply ? 520 : 265;
        ok = Send(emulator::cmdReadFileRegisters, 0, 0, 0, expected);
        if (ok) {
            for (unsigned r = 0; r < 256; ++r) {
                regs[r] = reply[7 + r];
                ws_.Changed.RegisterRead[r] = true;
            }
            regs[app::WRegisterIndex] = reply[expected - 3]; // the last data byte
            ws_.Changed.RegisterRead[app::WRegisterIndex] = true;
        }
    }
    ui_.SetBusyCursor(false);
    return ok;
}

bool Debugger::ReadWatchedRegisters() {
    const unsigned limit = Is5X() ? 0x88 : 0x201;
    for (const app::WatchEntry& entry : ws_.WatchTable) {
        if (entry.Name.empty())
            break;
        // The register the entry shows: a bit entry keeps its bit number above the address,
        // and a value entry reads nothing.
        const std::optional<views::WatchCell> cell = views::WatchCellOf(ws_, entry);
        if (!cell || cell->Address >= limit)
            continue;
        for (unsigned a = cell->Address; a <= cell->Address + 1u; ++a) {
            const auto value = ReadRegister(static_cast<std::uint16_t>(a));
            if (!value)
                return false;
            ws_.Target.FileRegisters[a] = *value;
            ws_.Changed.RegisterRead[a] = true;
        }
    }
    return true;
}

bool Debugger::ReadEepromData() {
    if (ws_.Device.EepromSize == 0)
        return true;
    const unsigned last = std::min<unsigned>(ws_.Device.EepromSize, app::EepromCapacity - 1);
    for (unsigned a = 0; a <= last; ++a) {
        const auto value = ReadEepromByte(static_cast<std::uint16_t>(a));
        if (!value)
            return false;
        ws_.Target.EepromData[a] = *value;
        ws_.Changed.EepromRead[a] = true;
    }
    return true;
}

std::optional<std::uint8_t> Debugger::ReadRegister(std::uint16_t address) {
    if (!Send(emulator::cmdReadRegister, 1, address, 0, DataReply))
        return std::nullopt;
    return ws_.ReplyBuffer[7];
}

bool Debugger::WriteRegister(std::uint16_t address, std::uint16_t value) {
    return Send(emulator::cmdWriteRegister, 2, address, value);
}

std::optional<std::uint8_t> Debugger::ReadEepromByte(std::uint16_t address) {
    if (!Send(emulator::cmdReadEeprom, 1, address, 0, DataReply))
        return std::nullopt;
    return ws_.ReplyBuffer[7];
}

bool Debugger::WriteEepromByte(std::uint16_t address, std::uint16_t value) {
    return Send(emulator::cmdWriteEeprom, 2, address, value);
}

void Debugger::TransferTrace() {
    if (!Send(emulator::cmdTraceStatus, 0, 0, 0, TraceStatusReply))
        return;
    const auto& reply = ws_.ReplyBuffer;
    std::int32_t count = reply[7] | (reply[8] << 8) | (reply[9] << 16);
    const std::uint8_t flags = reply[10];
    // The break cycle is not the program's; a stop that ran no cycle has nothing to discount.
    if (ws_.DiscountBreakCycle)
        count = std::max(count - 1, 0);

    if (ws_.Config.TraceEn && count != 0 && !ws_.TraceSuppressed) {
        std::uint32_t last = WrappedTraceLast;
        if (flags & TraceWrapped) {
            ws_.Trace.TraceHead = 0;
            ws_.Trace.TraceCount = 0;
        } else {
            if (!Send(emulator::cmdRestartTrace))
                return;
            last = static_cast<std::uint32_t>(count - 1) & 0x3FFF;
        }
        const bool wasBusy = ws_.Busy;
        ws_.Busy = true;
        transferring_ = true;
        ui_.SetBusyCursor(true);
        ui_.SetStatus("Transfering Trace info...", StatusColour::Normal);
        TraceProgress progress(last);
        for (std::uint32_t i = 0; i <= last; ++i) {
            if (const auto percent = progress.Before(i))
                ui_.SetStatus(TraceProgressText(*percent), StatusColour::Normal);
            ui_.ProcessPendingEvents();
            app::TraceRecord record;
            if (i == 0) {
                link_.FlushReceive();
                emulator_.SendTraceRequest();
                // A stream that stops answering ends the transfer after one timeout.
                if (link_.ReceiveReply(emulator::TraceFirstReplyLength) <
                    emulator::TraceFirstReplyLength) {
                    traceUnread_ = true;
                    break;
                }
                record.AddressWord = static_cast<std::uint16_t>(reply[7] | (reply[8] & 0x7F) << 8);
                record.Probes = reply[9];
            } else {
                link_.SendByte(emulator::AckByte);
                if (link_.ReceiveReply(emulator::TraceNextReplyLength) <
                    emulator::TraceNextReplyLength) {
                    traceUnread_ = true;
                    break;
                }
                record.AddressWord = static_cast<std::uint16_t>(reply[0] | reply[1] << 8);
                record.Probes = reply[2];
            }
            AppendTraceRecord(ws_.Trace, record);
        }
        link_.SendByte(emulator::TraceEndByte);
        if (traceUnread_)
            ui_.Beep(BeepKind::Warning);
        transferring_ = false;
        ws_.Busy = wasBusy;
        ui_.SetBusyCursor(false);
        ui_.Repaint(View::Trace);
    }
    ws_.DiscountBreakCycle = false;

    if (flags & CountOverflow) {
        ws_.CyclesText = UnknownCycles;
        ws_.CycleTotalText = UnknownCycles;
        ws_.StopwatchText = UnknownCycles;
    } else {
        ws_.CycleTotalText = AddToCycleTotal(ws_.Target.TotalCycles, count);
        ws_.CyclesText = CyclesText(count, ws_.Oscillator.FrequencyHz);
        AddToStopwatch(ws_, count);
    }
    ui_.Repaint(View::Editor);
    StatusAfterRefresh(app::AddressMessage("Halted at ", ws_.Target.ProgramCounter));
    Send(emulator::cmdRestartTrace);
}

void Debugger::ClearTrace() {
    ws_.Target.TotalCycles = 0;
    ws_.CycleTotalText = "0";
    ResetStopwatch(ws_);
    ws_.Trace.TraceHead = 0;
    ws_.Trace.TraceCount = 0;
    ui_.Repaint(View::Trace);
    ui_.Repaint(View::Editor);
}

} // namespace orb::debug
