// The emulator models in process: device selection per model, the watchdog controls, the
// register address space, the trace memory as the host reads it and the external break.
#include <gtest/gtest.h>

#include <random>

#include "sim/emulator.h"
#include "tests/sim/host_line.h"

namespace sim {
namespace {

class EmulatorTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> Send(Emulator& emulator, std::uint8_t code, std::uint16_t p1 = 0,
                                   std::uint16_t p2 = 0, int count = 0) {
        HostEvent event;
        event.ModelId = static_cast<std::uint8_t>(emulator.Model());
        event.Code = code;
        event.ParamCount = count;
        event.Param1 = p1;
        event.Param2 = p2;
        std::vector<std::uint8_t> out;
        emulator.Handle(event, Words, out);
        return out;
    }
    EmulatorConfig Config(ModelId model, std::string device = "") {
        EmulatorConfig config = DefaultConfig(model);
        config.Device = std::move(device);
        return config;
    }

    DeviceCatalog Catalog{TARNWICK_TEST_DATA_DIR};
    std::array<std::uint16_t, MaxDownloadWords> Words{};
};

TEST_F(EmulatorTest, FiveXDeviceCodesNameThe16C5xParts) {
    Emulator emulator(Config(ModelId::FiveX), Catalog);
    ASSERT_TRUE(emulator.Ok()) << emulator.Error();
    EXPECT_EQ(emulator.Device().Name, "54");
    const std::pair<std::uint16_t, const char*> codes[] = {
        {1, "55"}, {2, "56"}, {3, "57"}, {4, "58A"}, {0, "54"}};
    for (const auto& [code, name] : codes) {
        EXPECT_EQ(Send(emulator, cmdSetDevice, code, 0, 1).size(), 1u);
        EXPECT_EQ(emulator.Device().Name, name);
    }
    Send(emulator, cmdWatchdogOn);
    EXPECT_TRUE(emulator.TargetCore().WatchdogEnabled());
    Send(emulator, cmdWatchdogOff);
    EXPECT_FALSE(emulator.TargetCore().WatchdogEnabled());
}

TEST_F(EmulatorTest, XxKnowsOnlyTheProgramSizeUnlessADeviceWasNamed) {
    Emulator generic(Config(ModelId::XX), Catalog);
    Send(generic, cmdSetDevice, 3, 0, 1);
    EXPECT_EQ(generic.Device().ProgramTop, 0x7FF);
    generic.HostWriteRegister(0x1F0, 0x5A); // every address that is no core register is RAM
    EXPECT_EQ(generic.HostReadRegister(0x1F0), 0x5A);
    generic.HostWriteRegister(0x103, 0x18); // STATUS in bank 2
    EXPECT_EQ(generic.HostReadRegister(0x003), 0x18);

    Emulator named(Config(ModelId::XX, "84"), Catalog);
    ASSERT_TRUE(named.Ok()) << named.Error();
    Send(named, cmdSetDevice, 2, 0, 1); // 0x3FF: the named 16C84 stays
    EXPECT_EQ(named.Device().Name, "84");
    Send(named, cmdSetDevice, 1, 0, 1);
    EXPECT_EQ(named.Device().Name, "generic");
}

TEST_F(EmulatorTest, WatchdogControlRegistersKeepBitFiveOnly) {
    Emulator xx(Config(ModelId::XX), Catalog);
    xx.HostWriteRegister(0x181, 0xFF);
    EXPECT_EQ(xx.HostReadRegister(0x181), 0x20);
    EXPECT_TRUE(xx.TargetCore().WatchdogEnabled());
    xx.HostWriteRegister(0x181, 0x00);
    EXPECT_FALSE(xx.TargetCore().WatchdogEnabled());

    Emulator halvard(Config(ModelId::Halvard, "84"), Catalog);
    halvard.HostWriteRegister(0x101, 0x20);
    EXPECT_TRUE(halvard.TargetCore().WatchdogEnabled());
    EXPECT_EQ(halvard.HostReadRegister(0x101), 0x20);
    EXPECT_EQ(halvard.HostReadRegister(0x001), halvard.TargetCore().PeekFile(0x01)); // TMR0 itself
}

TEST_F(EmulatorTest, HalvardFindsTheDeviceByTypeCode) {
    Emulator halvard(Config(ModelId::Halvard, "84"), Catalog);
    Send(halvard, cmdSetDevice, 0x0848, 0, 1);
    EXPECT_EQ(halvard.Device().Name, "F84");

    EmulatorConfig config = Config(ModelId::Halvard, "54");
    Emulator halvard12(config, Catalog);
    ASSERT_TRUE(halvard12.Ok()) << halvard12.Error();
    EXPECT_EQ(halvard12.PodByte() & 0x03, 0);    // the 5X family POD
    Send(halvard12, cmdSetDevice, 0x0571, 0, 1); // 16C57, bit 0 set: watchdog off
    EXPECT_EQ(halvard12.Device().Name, "57");
    EXPECT_FALSE(halvard12.TargetCore().WatchdogEnabled());
    Send(halvard12, cmdSetDevice, 0x0570, 0, 1);
    EXPECT_TRUE(halvard12.TargetCore().WatchdogEnabled());
    Send(halvard12, cmdSetDevice, 0x1230, 0, 1); // no such part: the device stays
    EXPECT_EQ(halvard12.Device().Name, "57");
}

TEST_F(EmulatorTest, TwelveBitRegistersOutsideTheFileComeFromTheTable) {
    Emulator emulator(Config(ModelId::FiveX, "55"), Catalog);
    emulator.HostWriteRegister(0x80, 0x12); // W
    emulator.HostWriteRegister(0x81, 0xFF); // OPTION keeps 6 bits
    emulator.HostWriteRegister(0x87, 0xF0); // TRISC
    EXPECT_EQ(emulator.TargetCore().W(), 0x12);
    EXPECT_EQ(emulator.HostReadRegister(0x81), 0x3F);
    EXPECT_EQ(emulator.TargetCore().Tris(2), 0xF0);
    EXPECT_EQ(emulator.HostReadRegister(0x84), 0); // not used
    emulator.HostWriteRegister(0x02, 0xFF);        // PCL: the low byte of the PC
    EXPECT_EQ(emulator.TargetCore().Pc(), 0x1FF);
}

TEST_F(EmulatorTest, WrappedTraceIsReadFromTheOldestRecord) {
    Emulator emulator(Config(ModelId::Halvard, "84"), Catalog);
    // A loop of 0x2000 single-cycle words: record n holds address n modulo 0x400.
    std::vector<std::uint8_t> out;
    emulator.TargetCore().SetPc(0);
    Send(emulator, cmdGo);
    emulator.Run(20000, out);
    Send(emulator, cmdHalt);
    const std::uint64_t cycles = emulator.TargetCore().Cycles();
    const std::vector<std::uint8_t> status = Send(emulator, cmdTraceStatus);
    EXPECT_EQ(status[10] & 0x08, 0x08);
    EXPECT_EQ(status[7] | (status[8] << 8) | (status[9] << 16), static_cast<int>(cycles));
    const std::vector<std::uint8_t> first = Send(emulator, cmdReadTrace);
    ASSERT_EQ(first.size(), 10u);
    const unsigned oldest = static_cast<unsigned>((cycles - TraceCapacity) & 0x3FF);
    EXPECT_EQ(first[7] | (first[8] << 8), oldest);
    HostEvent ack;
    ack.Type = HostEvent::Kind::Ack;
    out.clear();
    emulator.Handle(ack, Words, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0] | (out[1] << 8), (oldest + 1) & 0x3FF);
}

TEST_F(EmulatorTest, ExternalBreakNeedsTheHalvardControlAndLatchesUntilReArmed) {
    Emulator emulator(Config(ModelId::Halvard, "84"), Catalog);
    std::vector<std::uint8_t> out;
    Send(emulator, cmdGo);
    emulator.ExternalBreak(out); // bit 1 of the control byte set: disabled
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(emulator.Running());
    Send(emulator, cmdBreakControl, 0x50, 0, 1);
    emulator.ExternalBreak(out);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_FALSE(emulator.Running());
    Send(emulator, cmdBreakControl, 0x50, 0, 1); // the host's two 0x50 keep the latch
    EXPECT_EQ(emulator.StatusByte() & StatusExternalBreak, StatusExternalBreak);
    Send(emulator, cmdBreakControl, 0x52, 0, 1);
    EXPECT_EQ(emulator.StatusByte() & StatusExternalBreak, 0);
}

TEST_F(EmulatorTest, TheHalvardsFamilyPodChoosesItsCore) {
    EmulatorConfig config = Config(ModelId::Halvard);
    config.FamilyPod = 0;
    Emulator halvard12(config, Catalog);
    ASSERT_TRUE(halvard12.Ok()) << halvard12.Error();
    EXPECT_EQ(halvard12.Device().Name, "54");
    EXPECT_EQ(Send(halvard12, cmdReadFileRegisters).size(), 98u);

    config.Device = "84";
    Emulator mismatch(config, Catalog);
    EXPECT_FALSE(mismatch.Ok());
    EXPECT_NE(mismatch.Error().find("family POD 0"), std::string::npos) << mismatch.Error();
}

TEST_F(EmulatorTest, RefusesADeviceOfTheOtherCore) {
    Emulator wrong(Config(ModelId::FiveX, "84"), Catalog);
    EXPECT_FALSE(wrong.Ok());
    EXPECT_NE(wrong.Error().find("12-bit"), std::string::npos);
    Emulator missing(Config(ModelId::XX, "99"), Catalog);
    EXPECT_FALSE(missing.Ok());
    EXPECT_NE(missing.Error().find("99"), std::string::npos) << missing.Error();
}

TEST_F(EmulatorTest, RandomFramesAndNoiseNeverBreakTheEmulator) {
    std::mt19937 random(99);
    for (ModelId model : {ModelId::FiveX, ModelId::XX, ModelId::Halvard}) {
        Emulator emulator(Config(model), Catalog);
        FrameReader reader(emulator.Halvard());
        const std::uint8_t id = static_cast<std::uint8_t>(model);
        std::vector<std::uint8_t> out;
        std::uint64_t nowMs = 0;
        for (int i = 0; i < 3000; ++i) {
            // Well-formed frames of any code and parameters, with noise between them.
            std::vector<std::uint16_t> params(random() % 3);
            for (std::uint16_t& p : params) {
                p = static_cast<std::uint16_t>(random());
            }
            std::vector<std::uint8_t> bytes =
                testing::RequestFrame(id, static_cast<std::uint8_t>(random() % 90), params);
            for (unsigned noise = random() % 4; noise > 0; --noise) {
                bytes.push_back(static_cast<std::uint8_t>(random()));
            }
            for (std::uint8_t byte : bytes) {
                if (std::optional<HostEvent> event = reader.Feed(byte, nowMs)) {
                    emulator.Handle(*event, reader.Words(), out);
                }
            }
            nowMs += 600; // a partial frame of noise never swallows the next frame
            if (emulator.Running()) {
                emulator.Run(1000, out);
            }
            out.clear();
        }
        EXPECT_TRUE(emulator.Ok());
        EXPECT_LE(emulator.TargetCore().Pc(), emulator.Device().ProgramTop);
    }
}

TEST_F(EmulatorTest, ClearMemoryErasesWordsAndBreakpoints) {
    Emulator emulator(Config(ModelId::XX), Catalog);
    Send(emulator, cmdWriteProgram, 5, 0x3001, 2);
    Send(emulator, cmdSetBreakpoint, 5, 0, 1);
    Send(emulator, cmdClearMemory);
    EXPECT_EQ(emulator.TargetCore().ReadProgram(5), 0x3FFF);
    EXPECT_FALSE(emulator.TargetCore().HasBreakpoint(5));
}

} // namespace
} // namespace sim
