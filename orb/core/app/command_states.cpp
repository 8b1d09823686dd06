#include "orb/core/app/command_states.h"

#include <initializer_list>

namespace orb::app {

CommandStates::CommandStates() {
    // Items are enabled unless stated; a disabled menu keeps its items out of reach.
    for (CommandState& s : states_)
        s.Enabled = true;

    for (Command c : {Command::FileSaveProject,   Command::FileSaveProjectAs,
                      Command::FileCloseProject,  Command::FileProjectInfo,
                      Command::FilePrint,         Command::FileResetTarnwick,
                      Command::EditMenu,          Command::RunMenu,
                      Command::RunHalt,           Command::ViewMenu,
                      Command::ViewEdit,          Command::ViewList,
                      Command::ViewLineNumbers,   Command::ViewErrors,
                      Command::ViewCode,          Command::ViewSpecialRegisters,
                      Command::ViewFileRegisters, Command::ViewEeprom,
                      Command::ViewWatchList,     Command::ViewTrace})
        (*this)[c].Enabled = false;

    // Every speed button but Open starts disabled.
    for (auto c = static_cast<std::size_t>(Command::ButtonSave);
         c < static_cast<std::size_t>(Command::Count); ++c)
        states_[c].Enabled = false;

    // Trace and the stopwatch appear only with trace hardware, EEPROM only for devices with data
    // EEPROM; there is no support line to call, so its help item is not offered.
    for (Command c : {Command::ViewTrace, Command::ViewEeprom, Command::RunResetStopwatch,
                      Command::HelpTechnicalSupport})
        (*this)[c].Visible = false;
    // The recent projects' items show once there are recent projects.
    for (Command c :
         {Command::FileRecent1, Command::FileRecent2, Command::FileRecent3, Command::FileRecent4})
        (*this)[c].Visible = false;
}

} // namespace orb::app
