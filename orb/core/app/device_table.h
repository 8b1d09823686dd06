// DEVICE.TBL: the shared field helpers, the lookup of the current device and its Halvard
// oscillator codes, and the device and frequency lists of the Project Information dialog.
// The file is read from the top on every call; nothing is cached. A malformed table is
// reported as damaged (file and line) and nothing is taken from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/device_info.h"

namespace orb {
class UiPort;
}

namespace orb::app {

struct Workspace;

inline constexpr std::string_view DeviceTableFileName = "DEVICE.TBL";

// Returns the characters of source before the first delim and leaves source holding the
// characters after it; without a delimiter all of source is returned and source is emptied.
std::string SplitField(std::string& source, char delim);

struct HexValue {
    std::uint16_t Value = 0;
    bool Error = false;
};

// 1 to 4 hexadecimal digits, any case, leading and trailing spaces ignored. Anything else
// (empty, other characters, five or more digits) gives Value 0 with Error set.
HexValue ParseHex(std::string_view text);

// programDir + "DEVICE.TBL" (a '/' is put between them when programDir lacks one).
std::string DeviceTablePath(std::string_view programDir);

enum class TableStatus {
    Ok,
    Unreadable, // missing or cannot be opened: nothing changed
    Damaged,    // a malformed line: nothing changed; File and Line say where
};

struct TableResult {
    TableStatus Status = TableStatus::Ok;
    std::string File;    // the table's path
    int Line = 0;        // 1-based line of the fault when Damaged
    std::string Message; // complete text for the user when not Ok, naming file and line

    bool Ok() const { return Status == TableStatus::Ok; }
};

struct DeviceLoadResult : TableResult {
    bool DeviceFound = false; // a header "[PIC16C" + device + "]" was found and loaded
};

// Loads info and osc for the DEVICE and FREQ texts from the table in programDir. A device
// that is not found leaves info as it was; a FREQ line that is not found leaves the codes
// as they were; a FREQ without a space leaves FrequencyHz as it was. On Unreadable or
// Damaged neither info nor osc changes.
DeviceLoadResult LoadDeviceInfo(std::string_view programDir, std::string_view device,
                                std::string_view freq, DeviceInfo& info, OscillatorInfo& osc);

// The effects of a device lookup on the rest of ORB: the EEPROM view item is visible
// exactly when the device has data EEPROM, and the WDT setting is forced off when the
// device offers no watchdog choice. The UiPort form also mirrors the command model.
void ApplyDeviceEffects(Workspace& ws);
void ApplyDeviceEffects(Workspace& ws, UiPort& ui);

// LoadDeviceInfo for ws.ProgramDir, ws.Config.DeviceName and ws.Config.Freq into
// ws.Device and ws.Oscillator, followed by ApplyDeviceEffects.
DeviceLoadResult LoadDeviceInfo(Workspace& ws);
DeviceLoadResult LoadDeviceInfo(Workspace& ws, UiPort& ui);

struct DeviceListQuery {
    std::uint8_t ProductId = 0; // PRODID: 37 5X, 85 XX, 69 Halvard; others list nothing
    CoreFamilyKind CoreFamily = CoreFamilyKind::Baseline12; // the emulator's core
    std::uint16_t FamilyPod = 0; // Halvard: the family POD reported by the emulator
    std::uint16_t MemberPod = 0; // Halvard: the member POD reported by the emulator
    std::string Device;          // DEVICE setting, e.g. "54"
    std::string Freq;            // FREQ setting, e.g. "4 MHz"
};

struct DeviceList {
    std::vector<std::string> Devices;     // display texts, e.g. "PIC16C54"
    std::vector<std::string> Frequencies; // Halvard only, e.g. "4 MHz"
    int DeviceSelection = -1;             // index into Devices, -1 = none
    int FrequencySelection = -1;          // index into Frequencies, -1 = none
    TableResult Result;                   // on failure both lists are empty
};

DeviceList ListDevices(const std::string& tablePath, const DeviceListQuery& query);

// Whether the emulator the query describes (model, core family, Halvard PODs) runs a device
// of the table's family number and member POD code: the 5X and the XX run the parts of their
// one core, the Halvard those of the PODs fitted (the table's family number is the family
// POD's, which for the two cores is the core's own number). The device list offers only
// such devices.
bool EmulatorRunsDevice(const DeviceListQuery& emulator, std::uint32_t familyCode,
                        std::uint32_t memberCode);

} // namespace orb::app
