// The frame helpers that every driver uses: money conversions, the CRC, the frame
// envelopes, unit addresses, the frame and reply buffers, and the QI service's tokens.
#include "AddressedFrame.h"
#include "CrcFrame.h"
#include "FrameCrc16.h"
#include "Money.h"
#include "QiMessage.h"
#include "ReplyBuffer.h"
#include "XorFrames.h"

#include <com/Variant.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kxcard;

// Two upper-case digits per byte with single spaces between, so a test compares a whole frame with
// one literal and a failure prints both byte by byte.
std::string Hex(const FrameBuffer& frame) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < frame.Length(); ++i) {
        if (i) text += ' ';
        text += digits[frame.Data()[i] >> 4];
        text += digits[frame.Data()[i] & 15];
    }
    return text;
}

// The conversion has to round, not truncate: 0.29 * 100 is 28.999999999999996 as a double, which a
// plain cast would turn into 28. The -0.005 and -0.125 cases pin halves going away from zero on
// the negative side too. 16777215 is the largest count a 24-bit field holds.
TEST(AmountToCents, RoundsHalvesAwayFromZero) {
    const struct {
        double amount;
        int64_t cents;
    } cases[] = {{0.29, 29},  {-0.005, -1}, {0, 0},         {0.005, 1},         {0.004, 0},      {0.125, 13}, {-0.125, -13},
                 {12.34, 1234}, {-12.34, -1234}, {0.015, 2}, {999.99, 99999}, {167772.15, 16777215}, {0.1, 10},
                 {-0.004, 0}};
    for (const auto& c : cases) EXPECT_EQ(AmountToCents(c.amount), c.cents) << c.amount;
}

// Casting such doubles straight to int64_t would be undefined behaviour. NaN and infinity give 0,
// while a finite value that is too large stops at 2^53 with its sign kept.
TEST(AmountToCents, OutOfRangeValuesStayDefined) {
    EXPECT_EQ(AmountToCents(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(AmountToCents(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(AmountToCents(1e300), int64_t{1} << 53);
    EXPECT_EQ(AmountToCents(-1e300), -(int64_t{1} << 53));
}

// The limits apply to the rounded cents: 0.005 becomes 1 cent and can be charged, 0.004 becomes 0
// and cannot. The upper limit is inclusive, so 10,000,000.00 passes and one cent more is refused.
// A refusal is an empty optional, not a zero charge.
TEST(ChargeCents, RefusesWhatNoCardCanBeCharged) {
    EXPECT_EQ(ChargeCents(0.29), 29);
    EXPECT_EQ(ChargeCents(0.005), 1);
    EXPECT_EQ(ChargeCents(10'000'000.0), kMaxChargeCents);
    for (double refused : {0.0, -0.0, -1.0, 0.004, 10'000'000.01, 1e300, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(ChargeCents(refused).has_value()) << refused;
}

// Both fields hold three whole digits with the decimal point implied, so the same 12.34 is 012340
// in thousandths and 01234 in cents. Leading zeros keep the width fixed.
TEST(FormatAmount, SixDigitsInThousandthsFiveInCents) {
    EXPECT_EQ(FormatAmount6(0.5), "000500");
    EXPECT_EQ(FormatAmount6(12.34), "012340");
    EXPECT_EQ(FormatAmount6(0), "000000");
    EXPECT_EQ(FormatAmount6(999.999), "999999");
    EXPECT_EQ(FormatAmount5(999.99), "99999");
    EXPECT_EQ(FormatAmount5(12.34), "01234");
    EXPECT_EQ(FormatAmount5(0.01), "00001");
}

// 999.9996 is below 1000 but rounds up to it at either precision, so the range has to hold for the
// rounded value. Negative amounts are refused because the field has no place for a sign.
TEST(FormatAmount, RefusesAmountsTheFieldCannotHold) {
    // The field would keep only the last three digits: 1234.5 would read as 234.5.
    for (double refused : {1234.5, 1000.0, 999.9996, -0.5, -12.0, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(FormatAmount6(refused).has_value()) << refused;
        EXPECT_FALSE(FormatAmount5(refused).has_value()) << refused;
    }
}

// 0xD64E is the well-known check value of CRC-16/GENIBUS for these nine digits. The status bytes
// are those that CrcFrame builds for command 'A', so 0x14D7 turns up again as text in the frame
// tests below. A single zero byte gives a different CRC from no bytes at all, because the register
// does not start at zero.
TEST(FrameCrc16, Genibus) {
    const std::string check = "123456789";
    EXPECT_EQ(FrameCrc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xD64E);
    const uint8_t status[] = {0x01, 0x30, 0x41, 0x02, 0x03};
    EXPECT_EQ(FrameCrc16(status, sizeof status), 0x14D7);
    EXPECT_EQ(FrameCrc16(nullptr, 0), 0x0000);  // 0xFFFF complemented
    const uint8_t zero[] = {0x00};
    EXPECT_EQ(FrameCrc16(zero, 1), 0x1E0F);
}

com::Variant UnitId(const wchar_t* text) {
    return text ? com::Variant::FromString(text) : com::Variant();
}

// The number has to fit a signed 16-bit value and its bits are then taken as the address: 258 is
// 0x0102 and -1 is 0xFFFF, while 32768 is out of range and falls back to 1. Text is converted by
// the same rule, and text that is no number also gives 1.
TEST(UnitAddress, From16BitSignedNumbersElse1) {
    EXPECT_EQ(UnitAddressFrom(com::Variant()), 1);
    EXPECT_EQ(UnitAddressFrom(com::Variant::FromLong(258)), 0x0102);
    EXPECT_EQ(UnitAddressFrom(com::Variant::FromLong(70000)), 1);
    EXPECT_EQ(UnitAddressFrom(com::Variant::FromLong(-1)), 0xFFFF);
    EXPECT_EQ(UnitAddressFrom(com::Variant::FromLong(32767)), 0x7FFF);
    EXPECT_EQ(UnitAddressFrom(com::Variant::FromLong(32768)), 1);
    EXPECT_EQ(UnitAddressFrom(UnitId(L"258")), 0x0102);
    EXPECT_EQ(UnitAddressFrom(UnitId(L"unit")), 1);
    com::Variant null;
    null.vt = VT_NULL;
    EXPECT_EQ(UnitAddressFrom(null), 1);
}

// The trailer is a two-byte sum, high byte first, then an XOR byte. The sum includes the STX but
// the XOR does not: for 02 00 01 01 03 the sum is 0x0007, and 00^01^01^03^00^07 is 04.
TEST(AddressedFrame, Envelope) {
    const struct {
        uint16_t unit;
        std::vector<uint8_t> command;
        const char* frame;
    } cases[] = {
        {1, {0x01}, "02 00 01 01 03 00 07 04"},
        {0x0102, {0x01}, "02 01 02 01 03 00 09 08"},
        {1, {0x21}, "02 00 01 21 03 00 27 04"},
        {1, {0x01, 0x01}, "02 00 01 01 01 03 00 08 0A"},
        {0x0102, {0x04, 0x22, 0x00, 0x01, 0xF4}, "02 01 02 04 22 00 01 F4 03 01 23 F1"},
    };
    // Each frame is put together by hand here so that SumXorTrailer is tested by itself;
    // AddressedFrame, which adds the envelope too, is checked after the loop. The trailer goes on
    // after the ETX because both checks cover it.
    for (const auto& c : cases) {
        FrameBuffer frame;
        frame.Append({kStx, static_cast<uint8_t>(c.unit >> 8), static_cast<uint8_t>(c.unit)});
        for (uint8_t b : c.command) frame.Append(b);
        frame.Append(kEtx);
        SumXorTrailer(frame);
        EXPECT_EQ(Hex(frame), c.frame);
    }
    EXPECT_EQ(Hex(AddressedFrame(1, {0x01})), "02 00 01 01 03 00 07 04");
    EXPECT_EQ(Hex(AddressedFrame(0x0102, {0x22, 0, 0, 0, 0, 0, 0x00, 0x02, 0xC6, 0x01})),
              "02 01 02 22 00 00 00 00 00 00 02 C6 01 03 00 F3 14");
}

TEST(AddressedFrame, SumIsSixteenBits) {
    // 0x02 + 0xFF x 11 + 0x03 = 0x0AFA; the XOR covers both sum bytes.
    FrameBuffer frame = AddressedFrame(0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Two unit bytes and nine command bytes make eleven 0xFF, an odd number, so they XOR to FF.
    // With the ETX that is FC, and with the sum bytes 0A and FA it becomes 0C; the STX stays out
    // of it.
    EXPECT_EQ(Hex(frame), "02 FF FF FF FF FF FF FF FF FF FF FF 03 0A FA 0C");
}

// A byte too many is dropped and only Overflowed tells of it, so a sender has to ask before it
// trusts the frame. The bytes stored are 0 to 254, so the last check shows that 0xAA did not
// overwrite the final one.
TEST(FrameBuffer, HoldsAtMost255Bytes) {
    FrameBuffer frame;
    for (int i = 0; i < 255; ++i) frame.Append(static_cast<uint8_t>(i));
    EXPECT_EQ(frame.Length(), 255u);
    EXPECT_FALSE(frame.Overflowed());
    frame.Append(0xAA);
    EXPECT_EQ(frame.Length(), 255u);
    EXPECT_TRUE(frame.Overflowed());
    EXPECT_EQ(frame.Data()[254], 254);
}

TEST(ReplyBuffer, FieldsOnlyWithinTheReply) {
    ReplyBuffer reply;
    // The length is given because the zero bytes would otherwise end the literal. Be24(8) reads 00
    // 30 39 at offsets 8 to 10, high byte first.
    reply.Store(std::string("\x02\x00\x01\x28\x00\x00\x00\x00\x00\x30\x39", 11));
    EXPECT_EQ(reply.Byte(3), 0x28);
    EXPECT_EQ(reply.Be24(8), 0x3039u);
    // A shorter reply leaves the old bytes in the buffer, but they are not its own.
    reply.Store(std::string("\x02\x00", 2));
    EXPECT_EQ(reply.Length(), 2u);
    EXPECT_FALSE(reply.Byte(3).has_value());
    EXPECT_FALSE(reply.Be24(8).has_value());
    // A zero byte inside the reply is a value; only an offset past its end gives none.
    EXPECT_EQ(reply.Byte(1), 0x00);
    reply.Store(std::string(10, '\x01'));
    EXPECT_FALSE(reply.Be24(8).has_value());  // offsets 8 to 10: one byte short
    reply.Clear();
    EXPECT_FALSE(reply.Byte(0).has_value());
    reply.Store(std::string(5000, 'x'));  // never past the buffer
    EXPECT_EQ(reply.Length(), ReplyBuffer::kSize - 1);
}

TEST(ReplyBuffer, TextEndsAtTheFirstZeroByteAndBytesAtTheReplysEnd) {
    ReplyBuffer reply;
    // The literals are split because a hex escape takes in every hex digit after it: \x010A would
    // be read as one character.
    reply.Store(std::string("\x01" "0A\x02" "30000000", 12));
    EXPECT_EQ(reply.Text().size(), 12u);
    reply.Store(std::string("\x01" "0\x00" "A\x02" "3", 6));
    EXPECT_EQ(reply.Text().size(), 2u) << "a zero byte ends the text";
    reply.Store("AB");
    EXPECT_EQ(reply.Text(), "AB") << "not what an earlier reply left after it";
    // A count that runs past the reply is cut to what is there, and a start at or beyond its end
    // gives empty text, where substr would throw for offset 9.
    EXPECT_EQ(reply.Bytes(1, 7), "B");
    EXPECT_EQ(reply.Bytes(2, 7), "");
    EXPECT_EQ(reply.Bytes(9, 7), "");
}

// The CRC travels as four upper-case hex characters, so 0x14D7 is sent as 31 34 44 37. The
// brackets stand outside what it covers, which is why both forms of a command carry the same four.
TEST(CrcFrame, PlainAndBracketed) {
    EXPECT_EQ(Hex(CrcFrame(CrcFrameForm::Plain, 'A', {})), "01 30 41 02 03 31 34 44 37");
    EXPECT_EQ(Hex(CrcFrame(CrcFrameForm::Bracketed, 'A', {})), "5B 01 30 41 02 03 31 34 44 37 5D");
    // Debit 1.50: the amount field, then the field for 0, and the CRC 0x9A28 (worked
    // out bit by bit, by the same rule that gives 0xD64E for "123456789" and 0x14D7 for
    // the status frame above). Credit 0.25 likewise, CRC 0x87AB.
    EXPECT_EQ(Hex(CrcFrame(CrcFrameForm::Plain, 'E', "001500000000")),
              "01 30 45 02 30 30 31 35 30 30 30 30 30 30 30 30 03 39 41 32 38");
    EXPECT_EQ(Hex(CrcFrame(CrcFrameForm::Bracketed, 'D', "000250000000")),
              "5B 01 30 44 02 30 30 30 32 35 30 30 30 30 30 30 30 03 38 37 41 42 5D");
    // The widest data each form is given still fits 255 bytes.
    EXPECT_EQ(CrcFrameCapacity(CrcFrameForm::Plain), 245u);
    // The bracketed form puts 11 bytes around the data: two brackets, five framing bytes and four
    // CRC characters. 244 + 11 is exactly 255, while 250 + 11 is 261 and overflows.
    EXPECT_EQ(CrcFrameCapacity(CrcFrameForm::Bracketed), 244u);
    EXPECT_FALSE(CrcFrame(CrcFrameForm::Bracketed, 'J', std::string(244, 'x')).Overflowed());
    EXPECT_TRUE(CrcFrame(CrcFrameForm::Bracketed, 'J', std::string(250, 'x')).Overflowed());
}

TEST(XorFrames, DanylAndXcp) {
    EXPECT_EQ(Hex(DanylFrame('Q')), "02 51 03 52");
    EXPECT_EQ(Hex(DanylFrame('R')), "02 52 03 51");
    EXPECT_EQ(Hex(DanylFrame('E')), "02 45 03 46");
    EXPECT_EQ(Hex(DanylFrame('U', "01234")), "02 55 30 31 32 33 34 03 62");
    EXPECT_EQ(Hex(XcpFrame(0xAF)), "02 00 AF 00 03 AE");
    EXPECT_EQ(Hex(XcpFrame(0xA2, "0")), "02 00 A2 01 30 03 92");
    // The length byte is a binary count while the amount is text: 02^00^83^03 is 82, the digits 31
    // 35 30 bring it to B6, and the ETX to B5.
    EXPECT_EQ(Hex(XcpFrame(0x83, "150")), "02 00 83 03 31 35 30 03 B5");
}

TEST(XorFrames, WholeXcpReplies) {
    using namespace std::string_literals;
    // Check bytes by hand: 02^83^06^00^03 = 84; 02^80^06^03^35^30^30^03 = B1.
    const std::string ack = "\x02\x83\x06\x00\x03\x84"s;
    // The s suffix keeps zero bytes such as the length in the reply above. The digits are a
    // literal of their own, or \x03 would absorb them.
    const std::string balance = "\x02\x80\x06\x03" "500" "\x03\xB1"s;
    EXPECT_TRUE(IsWholeXcpReply(ack));
    EXPECT_TRUE(IsWholeXcpReply(balance));
    EXPECT_FALSE(IsWholeXcpReply(ack.substr(0, 5)));          // no check byte
    EXPECT_FALSE(IsWholeXcpReply(ack + "\x02"s));             // more than the reply
    EXPECT_FALSE(IsWholeXcpReply("\x02\x83\x06\x00\x03\x85"s));  // wrong check byte
    EXPECT_FALSE(IsWholeXcpReply(balance.substr(0, 6)));      // data cut
    // B6 is the right check byte for these bytes, so only the length can fail this reply: 4 data
    // bytes would need 10 bytes in all and there are 9.
    EXPECT_FALSE(IsWholeXcpReply("\x02\x80\x06\x04" "500" "\x03\xB6"s));  // one data byte short of its length
    EXPECT_FALSE(IsWholeXcpReply("\x83\x06\x00\x03\x84"s));  // no STX
    EXPECT_FALSE(IsWholeXcpReply(""));
}

// A reply has the layout of a plain frame with its command letter, so CrcFrame can build the test
// reply. CrcReplyData gives the data only when layout, command and CRC all fit.
TEST(CrcFrame, WholeRepliesToOneCommand) {
    const FrameBuffer built = CrcFrame(CrcFrameForm::Plain, 'E', "0000");
    const std::string reply(reinterpret_cast<const char*>(built.Data()), built.Length());
    EXPECT_EQ(CrcReplyData(reply, 'E'), std::optional<std::string_view>("0000"));
    EXPECT_EQ(CrcReplyData(reply, 'D'), std::nullopt);                          // answers another command
    EXPECT_EQ(CrcReplyData(reply.substr(0, reply.size() - 1), 'E'), std::nullopt);  // cut
    EXPECT_EQ(CrcReplyData(reply + "0", 'E'), std::nullopt);                    // more than the reply
    std::string wrong = reply;
    wrong[5] = '1';  // the data changed, the CRC not
    EXPECT_EQ(CrcReplyData(wrong, 'E'), std::nullopt);
    // Brackets are not accepted around a reply, even when the frame inside them is whole.
    const FrameBuffer bracketed = CrcFrame(CrcFrameForm::Bracketed, 'E', "0000");
    EXPECT_EQ(CrcReplyData(std::string(reinterpret_cast<const char*>(bracketed.Data()), bracketed.Length()), 'E'),
              std::nullopt);
    // The status frame worked out by hand (CRC 0x14D7) as a reply without data.
    EXPECT_EQ(CrcReplyData("\x01" "0A\x02\x03" "14D7", 'A'), std::optional<std::string_view>(""));
    // The CRC is compared as upper-case text, so the same value in lower-case digits is refused.
    EXPECT_EQ(CrcReplyData("\x01" "0A\x02\x03" "14d7", 'A'), std::nullopt);
}

// The balance has to match exactly: 500 with -150 is Done at 350 and NotDone at 500. 200, which
// two such debits would leave, is Unknown. So is a change of 0, since the balance looks the same
// whether or not the frame worked, and so is a balance missing on either side.
TEST(Settlement, TheCardsBalanceTellsWhatAMoneyFrameDid) {
    const struct {
        std::optional<int64_t> before;
        int64_t change;
        std::optional<int64_t> after;
        Settlement settled;
    } cases[] = {
        {500, -150, 350, Settlement::Done},         {500, -150, 500, Settlement::NotDone},
        {500, -150, 200, Settlement::Unknown},      {500, -150, 650, Settlement::Unknown},
        {500, 50, 550, Settlement::Done},           {500, 50, 500, Settlement::NotDone},
        {500, 50, 450, Settlement::Unknown},        {std::nullopt, -150, 350, Settlement::Unknown},
        {500, -150, std::nullopt, Settlement::Unknown}, {0, 0, 0, Settlement::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettledBy(c.before, c.change, c.after), c.settled)
            << c.before.value_or(-1) << " " << c.change << " " << c.after.value_or(-1);
}

// Reading stops at the first character that cannot continue a plain decimal, so 1e5 is 1 and 0x10
// is 0. Here it differs from atof, which also reads exponents, hex, inf and nan. Text without a
// leading number gives 0, the same as a real zero.
TEST(LeadingNumber, AsAtofWithinTheText) {
    const struct {
        std::string text;
        double number;
    } cases[] = {{"012.345", 12.345}, {"0012.34", 12.34}, {"00150", 150}, {"  -3.5x", -3.5}, {"+7", 7},
                 {"", 0},          {"abc", 0},        {".", 0},        {"1e5", 1},          {"inf", 0},
                 {"nan", 0},       {"0x10", 0},       {"12.", 12}};
    for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.number) << c.text;
    // Only the view is read, not what follows it in memory.
    const std::string digits = "1234567";
    // The view ends before the 4 and has no terminator there; a parser that looks for a zero byte
    // would return 1234567.
    EXPECT_EQ(LeadingNumber(std::string_view(digits).substr(0, 3)), 123);
}

// atol is undefined when the number does not fit, so the result is held at the 32-bit limits
// instead. The twenty nines exceed 64 bits as well, so a wider accumulator alone would not be
// enough.
TEST(LeadingInteger, AsAtolHeldAt32Bits) {
    EXPECT_EQ(LeadingInteger("1234"), 1234);
    EXPECT_EQ(LeadingInteger(" 500\n"), 500);
    EXPECT_EQ(LeadingInteger("-20"), -20);
    EXPECT_EQ(LeadingInteger("x"), 0);
    EXPECT_EQ(LeadingInteger("99999999999999999999"), INT32_MAX);
    EXPECT_EQ(LeadingInteger("-99999999999999999999"), INT32_MIN);
}

// Tokens are split at newlines and empty lines give none, which leaves eight here. Keywords match
// in either case and may be followed by more text, as in success!, and a balance may follow its
// keyword after = or a space.
TEST(QiTokens, KindsCaseAndTheBalanceWithinItsToken) {
    const auto tokens = QiTokens("INSERTED\nbalance=500\nBALANCE 1234\n\nRemoved\nsuccess!\nHELLO\nBALANCE\n77");
    // This has to stop the test on failure, because the lines below index the tokens up to 7.
    ASSERT_EQ(tokens.size(), 8u);
    using Kind = QiToken::Kind;
    const Kind kinds[] = {Kind::Inserted, Kind::Balance, Kind::Balance, Kind::Removed,
                          Kind::Success,  Kind::Other,   Kind::Balance, Kind::Other};
    for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i].kind, kinds[i]) << i;
    EXPECT_EQ(tokens[1].cents, 500);
    EXPECT_EQ(tokens[2].cents, 1234);
    // BALANCE stands alone on its line, so its cents stay 0, and the 77 on the next line becomes a
    // token of kind Other.
    EXPECT_EQ(tokens[6].cents, 0) << "the next token's number is not this one's";
    EXPECT_EQ(tokens[4].text, "success!");
    // A keyword cut short is not recognised, even by one letter.
    EXPECT_EQ(QiTokens("INSERTE")[0].kind, Kind::Other);
    EXPECT_TRUE(QiTokens("").empty());
    EXPECT_TRUE(QiTokens("\n\n").empty());
}

}  // namespace
