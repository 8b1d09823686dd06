#include "sim/peripherals/adc.h"

#include <cmath>

namespace sim {

namespace {

constexpr std::uint8_t Go = 0x04;
constexpr std::uint8_t FlagBit = 0x02; // ADIF in ADCON0 on the 16C71 family
constexpr PinId ChannelPins[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 5}, {4, 0}, {4, 1}, {4, 2}};
constexpr PinId ReferencePin{0, 3};
// The converter's own RC clock: a TAD of 2-6 us, typically 4.
constexpr double RcTadSeconds = 4e-6;

} // namespace

void AdConverter::Reset() {
    control_ = 0; // every reset: converter off, every pin analog; ADRES keeps its value
    config_ = 0;
    done_ = NeverDue;
}

std::uint8_t AdConverter::ReadControl() const {
    std::uint8_t value = control_;
    if (done_ != NeverDue) {
        value |= Go;
    }
    if (flagInControl_ && (bus_.Flags & FlagAd)) {
        value |= FlagBit;
    }
    return value;
}

unsigned AdConverter::Channel() const {
    return (control_ >> 3) & (flagInControl_ ? 0x03u : 0x07u);
}

unsigned AdConverter::AnalogChannels() const {
    unsigned mask = 0;
    if (flagInControl_) {
        constexpr unsigned Table[] = {0x0F, 0x07, 0x03, 0x00};
        mask = Table[config_ & 3];
    } else {
        constexpr unsigned Table[] = {0xFF, 0xF7, 0x1F, 0x17, 0x0B, 0x03, 0x00, 0x00};
        mask = Table[config_ & 7];
    }
    return mask & ((1u << channels_) - 1u);
}

bool AdConverter::ExternalReference() const {
    return flagInControl_ ? (config_ & 3) == 1
                          : (config_ & 7) == 1 || (config_ & 7) == 3 || (config_ & 7) == 5;
}

std::uint8_t AdConverter::AnalogPins(std::size_t port) const {
    std::uint8_t pins = 0;
    const unsigned channels = AnalogChannels();
    for (unsigned c = 0; c < channels_; ++c) {
        if ((channels >> c) & 1u && ChannelPins[c].Port == port) {
            pins |= static_cast<std::uint8_t>(1u << ChannelPins[c].Bit);
        }
    }
    if (ExternalReference() && port == ReferencePin.Port) {
        pins |= 1u << ReferencePin.Bit;
    }
    return pins;
}

void AdConverter::Start(std::uint64_t start) {
    // The holding capacitor is cut off from the input as the conversion starts.
    const double vin = Channel() < channels_ ? bus_.PinVolts(ChannelPins[Channel()]) : 0.0;
    const double vref = ExternalReference() ? bus_.PinVolts(ReferencePin) : bus_.Vdd;
    const double code = vref > 0.0 ? std::floor(vin * 256.0 / vref) : 255.0;
    sample_ = static_cast<std::uint8_t>(std::clamp(code, 0.0, 255.0));
    // The A/D clock starts half an oscillator period after the Q4 that set GO; 9.5 TAD later
    // the next Q4 loads ADRES. The RC clock waits one more instruction cycle (room for a
    // SLEEP).
    const unsigned clock = control_ >> 6;
    double oscillatorPeriods = 0.5;
    std::uint64_t extra = 0;
    if (clock == 3) {
        oscillatorPeriods += 9.5 * RcTadSeconds * oscillatorHz_;
        extra = 1;
    } else {
        oscillatorPeriods += 9.5 * static_cast<double>(2u << (2 * clock));
    }
    done_ = start + static_cast<std::uint64_t>(std::ceil(oscillatorPeriods / 4.0)) + extra;
}

void AdConverter::WriteControl(std::uint8_t value, std::uint64_t now) {
    if (flagInControl_) {
        bus_.Hold(FlagAd, value & FlagBit, now + 1);
    }
    const bool busy = done_ != NeverDue;
    control_ = value & 0xF9;
    if (!On() || !(value & Go)) {
        done_ = NeverDue; // clearing GO/DONE (or ADON) aborts the conversion, ADRES unchanged
    } else if (!busy) {
        Start(now + 1);
    }
}

void AdConverter::Trigger(std::uint64_t now) {
    if (On() && done_ == NeverDue) {
        Start(now);
    }
}

void AdConverter::Sleep(std::uint64_t) {
    // Only the RC clock runs on asleep; with another clock SLEEP aborts the conversion.
    if ((control_ >> 6) != 3) {
        done_ = NeverDue;
    }
}

void AdConverter::Advance(std::uint64_t now) {
    if (done_ > now) {
        return;
    }
    result_ = sample_;
    bus_.Raise(FlagAd, done_);
    done_ = NeverDue;
}

} // namespace sim
