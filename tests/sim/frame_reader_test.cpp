// Frames as the emulator reads them from the line, the command line and stimulus files.
#include <gtest/gtest.h>

#include "sim/frame_reader.h"
#include "sim/options.h"
#include "sim/stimulus.h"

namespace sim {
namespace {

std::vector<HostEvent> FeedAll(FrameReader& reader, const std::vector<std::uint8_t>& bytes,
                               std::uint64_t nowMs = 0) {
    std::vector<HostEvent> events;
    for (std::uint8_t byte : bytes) {
        if (std::optional<HostEvent> event = reader.Feed(byte, nowMs)) {
            events.push_back(*event);
        }
    }
    return events;
}

TEST(FrameReader, ReadsTheExampleFrames) {
    FrameReader reader(false);
    const auto events = FeedAll(reader, {0x3C, 0x3C, 0x55, 0x24, 0x03, 0x00, 0xFF, 0x01, 0x7C,
                                         0x3E, 0x3E, 0x06, 0x3C, 0x3C, 0x45, 0x40, 0x05, 0x00,
                                         0x01, 0x01, 0x20, 0x00, 0xAC, 0x3E, 0x3E, 0x15});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].Type, HostEvent::Kind::Command);
    EXPECT_EQ(events[0].ModelId, 0x55);
    EXPECT_EQ(events[0].Code, 36);
    EXPECT_EQ(events[0].ParamCount, 1);
    EXPECT_EQ(events[0].Param1, 0x01FF);
    EXPECT_EQ(events[1].Type, HostEvent::Kind::Ack);
    EXPECT_EQ(events[2].Param1, 0x0101);
    EXPECT_EQ(events[2].Param2, 0x0020);
    EXPECT_EQ(events[3].Type, HostEvent::Kind::EndStream);
}

TEST(FrameReader, DownloadChecksumsDifferForTheHalvard) {
    FrameReader plain(false);
    auto events = FeedAll(plain, {0x3C, 0x3C, 0x25, 0x50, 0x07, 0x00, 0x00, 0x00, 0x01, 0x0C, 0x05,
                                  0x0A, 0x98, 0x3E, 0x3E});
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].Type, HostEvent::Kind::Download);
    EXPECT_EQ(events[0].WordCount, 2u);
    EXPECT_EQ(plain.Words()[0], 0x0C01);
    EXPECT_EQ(plain.Words()[1], 0x0A05);

    FrameReader halvard(true);
    events = FeedAll(halvard, {0x3C, 0x3C, 0x45, 0x50, 0x07, 0x00, 0x00, 0x00, 0x01, 0xB0, 0x05,
                               0xA8, 0x9C, 0x3E, 0x3E});
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].Type, HostEvent::Kind::Download);
    EXPECT_EQ(halvard.Words()[0], 0x3001); // bit 7 of the high byte removed
    EXPECT_EQ(halvard.Words()[1], 0x2805);
}

TEST(FrameReader, TraceRequestCarriesZeroForItsChecksum) {
    FrameReader reader(false);
    const auto events = FeedAll(reader, {0x3C, 0x3C, 0x55, 0x1C, 0x01, 0x00, 0x00, 0x3E, 0x3E});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Type, HostEvent::Kind::Command);
    EXPECT_EQ(events[0].Code, ReadTraceCommand);
}

TEST(FrameReader, RejectsDamagedFramesAndFindsTheNextOne) {
    const std::vector<std::uint8_t> good{0x3C, 0x3C, 0x25, 0x05, 0x01, 0x00, 0x2B, 0x3E, 0x3E};
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const char* Reason;
    };
    const Case cases[] = {
        {"checksum", {0x3C, 0x3C, 0x25, 0x05, 0x01, 0x00, 0x2C, 0x3E, 0x3E}, "bad checksum"},
        {"end marker", {0x3C, 0x3C, 0x25, 0x05, 0x01, 0x00, 0x2B, 0x3E, 0x00}, "no end marker"},
        {"length", {0x3C, 0x3C, 0x25, 0x05, 0x02, 0x00}, "bad length 2"},
        {"download length", {0x3C, 0x3C, 0x25, 0x50, 0x04, 0x00}, "bad download length 4"},
        {"download too long", {0x3C, 0x3C, 0x25, 0x50, 0x05, 0x20}, "bad download length 8197"},
    };
    for (const Case& c : cases) {
        FrameReader reader(false);
        std::vector<std::uint8_t> bytes = c.Bytes;
        bytes.insert(bytes.end(), good.begin(), good.end());
        const auto events = FeedAll(reader, bytes);
        ASSERT_EQ(events.size(), 2u) << c.Name;
        EXPECT_EQ(events[0].Type, HostEvent::Kind::Rejected) << c.Name;
        EXPECT_EQ(events[0].Reason, c.Reason) << c.Name;
        EXPECT_EQ(events[1].Code, 5) << c.Name;
    }
}

TEST(FrameReader, AFrameLeftUnfinishedIsDropped) {
    FrameReader reader(false);
    EXPECT_TRUE(FeedAll(reader, {0x3C, 0x3C, 0x55, 0x0A}, 1000).empty());
    const auto events =
        FeedAll(reader, {0x3C, 0x3C, 0x55, 0x0A, 0x01, 0x00, 0x60, 0x3E, 0x3E}, 2000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Code, 10);
}

TEST(Options, ModelsFirmwarePodsAndDefaults) {
    OptionsParse parsed = ParseOptions({"--model",
                                        "halvard",
                                        "--firmware",
                                        "2.0",
                                        "--family-pod",
                                        "0",
                                        "--member-pod",
                                        "15",
                                        "--no-trace",
                                        "--freq",
                                        "20 MHz",
                                        "--probes",
                                        "A5",
                                        "--probe",
                                        "3=RB0",
                                        "--probe=3=rc2",
                                        "--probe",
                                        "0=RA4",
                                        "--t1osc",
                                        "32kHz",
                                        "--slave-clock=1MHz",
                                        "--spi",
                                        "/tmp/spi"});
    ASSERT_TRUE(parsed.Ok) << parsed.Message;
    const EmulatorConfig& config = parsed.Options.Emulator;
    EXPECT_EQ(config.Model, ModelId::Halvard);
    EXPECT_EQ(config.FirmwareMajor, 2);
    EXPECT_EQ(config.FirmwareMinor, 0);
    EXPECT_EQ(config.FamilyPod, 0);
    EXPECT_EQ(config.MemberPod, 15);
    EXPECT_FALSE(config.TraceHardware);
    EXPECT_DOUBLE_EQ(config.Timing.OscillatorHz, 20e6);
    EXPECT_DOUBLE_EQ(config.Timing.Timer1CrystalHz, 32e3);
    EXPECT_DOUBLE_EQ(config.Timing.SlaveClockHz, 1e6);
    EXPECT_EQ(parsed.Options.SpiLinkPath, "/tmp/spi");
    EXPECT_EQ(config.Probes, 0xA5);
    ASSERT_EQ(config.ProbeWires.size(), 2u); // probe 3 wired again takes the later pin
    EXPECT_EQ(config.ProbeWires[0].Probe, 3);
    EXPECT_EQ(config.ProbeWires[0].Port, 2);
    EXPECT_EQ(config.ProbeWires[0].Bit, 2);
    EXPECT_EQ(config.ProbeWires[1].Probe, 0);
    EXPECT_EQ(config.ProbeWires[1].Port, 0);
    EXPECT_EQ(config.ProbeWires[1].Bit, 4);

    parsed = ParseOptions({});
    ASSERT_TRUE(parsed.Ok);
    EXPECT_EQ(parsed.Options.Emulator.Model, ModelId::XX);
    EXPECT_TRUE(parsed.Options.LinkPath.empty());
}

TEST(Options, FaultSwitches) {
    const OptionsParse parsed =
        ParseOptions({"--no-reply", "0x0A", "--short-reply", "11:7@3", "--delay-reply", "10:250",
                      "--garbage", "12:4", "--stop-after", "100"});
    ASSERT_TRUE(parsed.Ok) << parsed.Message;
    const std::vector<Fault>& faults = parsed.Options.Faults;
    ASSERT_EQ(faults.size(), 4u);
    EXPECT_EQ(faults[0].Type, Fault::Kind::NoReply);
    EXPECT_EQ(faults[0].Code, 10);
    EXPECT_EQ(faults[1].Type, Fault::Kind::ShortReply);
    EXPECT_EQ(faults[1].Amount, 7u);
    EXPECT_EQ(faults[1].Occurrence, 3u);
    EXPECT_EQ(faults[2].Amount, 250u);
    EXPECT_EQ(faults[3].Type, Fault::Kind::Garbage);
    EXPECT_EQ(parsed.Options.StopAfterBytes, 100u);
}

TEST(Options, BadValuesNameTheOption) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--model", "7X"}, "unknown model 7X"},
        {{"--firmware", "13"}, "--firmware"},
        {{"--family-pod", "4"}, "--family-pod wants 0 to 3"},
        {{"--freq", "fast"}, "--freq"},
        {{"--slave-clock", "0"}, "--slave-clock wants a frequency"},
        {{"--line-rate", "10"}, "--line-rate"},
        {{"--short-reply", "10"}, "--short-reply"},
        {{"--no-reply", "300"}, "--no-reply"},
        {{"--link"}, "--link needs a value"},
        {{"--probe", "8=RC2"}, "--probe wants"},
        {{"--probe", "0RC2"}, "--probe wants"},
        {{"--probe", "0=RX2"}, "--probe wants"},
        {{"--bogus", "1"}, "unknown option --bogus"},
        {{"--link", "a", "--tty", "b"}, "exclude each other"},
        {{"--stimulus", "/nonexistent/stim.txt"}, "cannot read stimulus file"},
    };
    for (const auto& [args, expected] : cases) {
        const OptionsParse parsed = ParseOptions(args);
        EXPECT_FALSE(parsed.Ok) << expected;
        EXPECT_NE(parsed.Message.find(expected), std::string::npos) << parsed.Message;
    }
}

TEST(Stimulus, EventsSortedWithLineNumbersOnErrors) {
    StimulusParse parsed =
        ParseStimulus("# probes and pins\n300 break\n100 probes 5a\n200 pin RB0 1\n", "s.txt");
    ASSERT_TRUE(parsed.Ok) << parsed.Message;
    ASSERT_EQ(parsed.Events.size(), 3u);
    EXPECT_EQ(parsed.Events[0].Type, StimulusEvent::Kind::Probes);
    EXPECT_EQ(parsed.Events[0].Value, 0x5A);
    EXPECT_EQ(parsed.Events[1].Type, StimulusEvent::Kind::Pin);
    EXPECT_EQ(parsed.Events[1].Port, 1);
    EXPECT_EQ(parsed.Events[1].Bit, 0);
    EXPECT_EQ(parsed.Events[2].Type, StimulusEvent::Kind::Break);

    parsed = ParseStimulus("10 break\n20 pin RZ9 1\n", "s.txt");
    EXPECT_FALSE(parsed.Ok);
    EXPECT_EQ(parsed.Message.rfind("s.txt line 2:", 0), 0u) << parsed.Message;
    parsed = ParseStimulus("soon break\n", "s.txt");
    EXPECT_NE(parsed.Message.find("not a cycle number"), std::string::npos);
}

TEST(Stimulus, VoltsSerialAndSpiBytesAndParallelStrobes) {
    StimulusParse parsed = ParseStimulus(
        "50 analog RA1 2.75\n60 serial 41 1A5 55!\n70 spi A5 5A\n80 psp-write 42\n90 psp-read\n",
        "s.txt");
    ASSERT_TRUE(parsed.Ok) << parsed.Message;
    ASSERT_EQ(parsed.Events.size(), 8u);
    EXPECT_EQ(parsed.Events[0].Type, StimulusEvent::Kind::Analog);
    EXPECT_EQ(parsed.Events[0].Bit, 1);
    EXPECT_DOUBLE_EQ(parsed.Events[0].Volts, 2.75);
    // Characters queue at the line's cycle; SPI bytes follow each other eight cycles apart.
    const std::pair<std::uint64_t, std::uint16_t> bytes[] = {
        {60, 0x41}, {60, 0x1A5}, {60, 0x55}, {70, 0xA5}, {78, 0x5A}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(parsed.Events[1 + i].Cycle, bytes[i].first) << i;
        EXPECT_EQ(parsed.Events[1 + i].Value, bytes[i].second) << i;
        EXPECT_EQ(parsed.Events[1 + i].FramingError, i == 2) << i;
    }
    EXPECT_EQ(parsed.Events[6].Type, StimulusEvent::Kind::ParallelWrite);
    EXPECT_EQ(parsed.Events[7].Type, StimulusEvent::Kind::ParallelRead);

    for (const char* bad : {"1 analog RA0 -1\n", "1 serial 200\n", "1 spi 1FF\n",
                            "1 analog RA0 high\n", "1 psp-write\n"}) {
        EXPECT_FALSE(ParseStimulus(bad, "s.txt").Ok) << bad;
    }
}

TEST(Stimulus, I2cTransactionsAndTheirErrors) {
    StimulusParse parsed = ParseStimulus(
        "10 i2c-write 50 01 0x02\n20 i2c-read 51 3\n30 I2C-READ F0 12 F1 256\n", "s.txt");
    ASSERT_TRUE(parsed.Ok) << parsed.Message;
    ASSERT_EQ(parsed.Events.size(), 3u);
    for (const StimulusEvent& event : parsed.Events) {
        EXPECT_EQ(event.Type, StimulusEvent::Kind::I2c);
    }
    EXPECT_EQ(parsed.Events[0].I2c.Written, (std::vector<std::uint8_t>{0x50, 0x01, 0x02}));
    EXPECT_EQ(parsed.Events[0].I2c.ReadAddress, 0);
    EXPECT_TRUE(parsed.Events[1].I2c.Written.empty());
    EXPECT_EQ(parsed.Events[1].I2c.ReadAddress, 0x51);
    EXPECT_EQ(parsed.Events[1].I2c.ReadCount, 3u);
    EXPECT_EQ(parsed.Events[2].I2c.Written, (std::vector<std::uint8_t>{0xF0, 0x12}));
    EXPECT_EQ(parsed.Events[2].I2c.ReadAddress, 0xF1);
    EXPECT_EQ(parsed.Events[2].I2c.ReadCount, 256u);

    const std::pair<const char*, const char*> bad[] = {
        {"1 i2c-write\n", "wants the address byte"},
        {"1 i2c-write 51 02\n", "has R/W set"},
        {"1 i2c-write 50 100\n", "\"100\" is not a hexadecimal byte"},
        {"1 i2c-read 51\n", "wants the address byte and a count"},
        {"1 i2c-read 50 3\n", "not the address byte of a read"},
        {"1 i2c-read 51 0\n", "not a count"},
        {"1 i2c-read 51 257\n", "not a count"},
        {"1 i2c-read 51 x3\n", "not a count"},
        {"1 i2c-read 51 02 53 1\n", "has R/W set"},
    };
    for (const auto& [text, expected] : bad) {
        parsed = ParseStimulus(text, "s.txt");
        EXPECT_FALSE(parsed.Ok) << text;
        EXPECT_EQ(parsed.Message.rfind("s.txt line 1: ", 0), 0u) << parsed.Message;
        EXPECT_NE(parsed.Message.find(expected), std::string::npos) << parsed.Message;
    }
}

} // namespace
} // namespace sim
