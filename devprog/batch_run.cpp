#include "devprog/batch_run.h"

#include "devprog/chip_list.h"
#include "devprog/hex_file.h"
#include "devprog/hex_text.h"
#include "devprog/operations.h"

namespace devprog {

namespace {

constexpr const char* NewLine = "\r\n";
constexpr const char* NotFoundText = "CHIPWRITER NOT FOUND!";
constexpr const char* FailedText = "FAILED!";

// The outcome of one step: its text, and whether the run goes on.
struct Step {
    bool Ok;
    const char* Text;
};

Step FromStatus(OpStatus status) {
    if (status == OpStatus::NotFound)
        return {false, NotFoundText};
    return {status == OpStatus::Done, status == OpStatus::Done ? "okay" : FailedText};
}

} // namespace

int BatchRun(Session& session, ProgrammerLink& link, std::ostream& out) {
    auto fail = [&](std::string_view text) {
        out << text << '\a' << NewLine << NewLine;
        ++session.ErrorCount;
        return session.ErrorCount;
    };
    auto report = [&](Step step) {
        if (!step.Ok)
            return false;
        out << step.Text << NewLine;
        return true;
    };

    out << "                     Loading file...  " << std::flush;
    Outcome loaded = ReadHexFile(session);
    if (!loaded.Ok)
        return fail(loaded.Message);
    if (!session.DeviceCodeLoaded)
        return fail("DEVICE DATA MISSING!");
    // Burning a one-time part as another device cannot be undone: a code that names no
    // device of the list is refused rather than taken as the first entry.
    if (!FindChip(session.LoadedDeviceCode))
        return fail("UNKNOWN DEVICE " + HexText(session.LoadedDeviceCode, 4) + "!");
    out << "okay" << NewLine;

    if (!session.Chip.Has(DataEeprom) && !session.Opts.NoEraseCheck) {
        out << "                 Checking erasure...  " << std::flush;
        OpStatus read = ReadChip(session, link);
        Step step = FromStatus(read);
        if (read == OpStatus::Done && !ErasedPercent(session).Erased)
            step = {false, FailedText};
        if (!report(step))
            return fail(step.Text);
    }

    out << "             Programming memories...  " << std::flush;
    Step programmed = FromStatus(ProgramMemories(session, link).Status);
    if (!report(programmed))
        return fail(programmed.Text);

    out << "               Verifying memories...  " << std::flush;
    OpStatus read = ReadChip(session, link);
    Step verified = FromStatus(read);
    if (read == OpStatus::Done && !CompareImage(session, false).empty())
        verified = {false, FailedText};
    if (!report(verified))
        return fail(verified.Text);

    out << "      Programming/verifying fuses...  " << std::flush;
    Step fuses = FromStatus(ProgramFuses(session, link).Status);
    if (!report(fuses))
        return fail(fuses.Text);

    out << NewLine << "===== Done - device programmed" << NewLine << NewLine;
    return session.ErrorCount;
}

} // namespace devprog
