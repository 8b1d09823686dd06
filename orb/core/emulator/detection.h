// The texts of finding and identifying the emulator on the configured port (the search is
// Emulator::LookForEmulator and Emulator::IdentifyEmulator): the status and caption texts,
// CoreFamily, the firmware version, the Halvard POD checks and trace flags, the switch to 38400
// baud, and the PRODID setting written once the emulator answered.
#pragma once

#include <string>
#include <string_view>

#include "orb/core/app/startup.h"

namespace orb::emulator {

inline constexpr std::string_view TextLooking = "Looking for Tarnwick...";
inline constexpr std::string_view TextNoModel = "Use File.Tarnwick Setup to select emulator.";
inline constexpr std::string_view TextNotFound = "Tarnwick not found! Use File.Tarnwick Setup.";
inline constexpr std::string_view TextReady = "Ready.";
inline constexpr std::string_view TextFamilyPodMissing = "Family POD not installed!";
inline constexpr std::string_view TextMemberPodMissing = "Member POD not installed!";
inline constexpr std::string_view TextMemberPodWrong = "Member POD not correct or missing!";
// Why a search failed on a port that opened: the setup dialog shows it.
inline constexpr std::string_view TextNoAnswer = "the port opened but no emulator answered";

// The main window title for a model: "Brenmark Design Environment - Tarnwick XX on COM1".
std::string EmulatorTitle(std::string_view modelText, int comPort);

} // namespace orb::emulator
