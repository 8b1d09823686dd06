#include "orb/core/debug/open_program.h"

#include <filesystem>

#include "orb/core/app/device_table.h"
#include "orb/core/app/regular_file.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/text.h"

namespace orb::debug {

app::OtherFile OtherFileKindOf(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (app::EqualsNoCase(ext, ".COD"))
        return app::OtherFile::Cod;
    if (app::EqualsNoCase(ext, ".HEX"))
        return app::OtherFile::Hex;
    if (app::EqualsNoCase(ext, ".OBJ"))
        return app::OtherFile::Obj;
    return app::OtherFile::None;
}

bool OpenProgramFile(app::Workspace& ws, UiPort& ui, Debugger& debugger, const std::string& path,
                     const std::function<bool()>& chooseDevice) {
    const app::OtherFile kind = OtherFileKindOf(path);
    if (kind == app::OtherFile::None) {
        Refuse(ui, path + ": not a COD, HEX or OBJ file!");
        return false;
    }
    if (const std::string problem = app::FileProblem(path); !problem.empty()) {
        Refuse(ui, problem);
        return false;
    }
    app::NewWorkSpace(ws);
    ws.OtherFileKind = kind;
    ws.Config.SourceType = kind == app::OtherFile::Cod
                               ? 1
                               : 4; // a COD file comes from MPASM; the others have no source
    ui.SetStatus(TextLoading, StatusColour::Normal);
    if (ws.Config.DeviceName.empty()) {
        if (!chooseDevice) {
            Refuse(ui, TextEnterDeviceData);
            return false;
        }
        ui.SetStatus(TextEnterDeviceData, StatusColour::Normal);
        if (!chooseDevice()) {
            Refuse(ui, TextMustChooseDevice);
            return false;
        }
    }
    const app::DeviceLoadResult device = app::LoadDeviceInfo(ws, ui);
    if (!device.Ok()) {
        Refuse(ui, device.Message);
        return false;
    }
    ws.SourceFileName = path;
    return debugger.LoadFileOnly();
}

} // namespace orb::debug
