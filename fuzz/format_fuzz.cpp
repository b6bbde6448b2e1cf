// FORMAT and the value conversions with any value and any pattern.
//
// Input: a kind letter, the value, a line break, the pattern.
//   N null, B boolean, y byte, I integer, L long, C currency, S single,
//   D double, d date: the value is a number in plain text ("1234.5");
//   T text: the value is the text itself.
//   Any other first byte: the next 8 bytes are the raw bits of the value
//   (as a double, or as the integer of an integer kind), its kind chosen by
//   the first byte; the pattern follows them.
#include "fuzz_input.h"

#include "engine.h"
#include "internal.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace nerim::db;

namespace {

template <class I>
I clamped(double d)
{
    if (!(d == d)) return 0;
    if (d <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (d >= double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return I(d);
}

Value numberOfKind(char kind, double d, std::int64_t bits, bool raw)
{
    switch (kind) {
    case 'N': return Value::null();
    case 'B': return Value::boolean(raw ? (bits & 1) != 0 : d != 0);
    case 'y': return Value::byte(raw ? std::uint8_t(bits) : clamped<std::uint8_t>(d));
    case 'I': return Value::integer(raw ? std::int16_t(bits) : clamped<std::int16_t>(d));
    case 'L': return Value::longInt(raw ? std::int32_t(bits) : clamped<std::int32_t>(d));
    case 'C': return Value::currency(Currency::fromScaled(raw ? bits : clamped<std::int64_t>(d * 10000.0)));
    case 'S': {
        float f;
        if (raw) std::memcpy(&f, &bits, sizeof f);
        else f = std::fabs(d) < 3e38 || !std::isfinite(d) ? float(d) : 0.0f;
        return Value::single(f);
    }
    case 'd': return Value::date(d);
    default: return Value::dbl(d);
    }
}

template <class F>
void tryIt(F&& f)
{
    try {
        f();
    } catch (const EngineError&) {
    }
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char kKinds[] = "NByILCSDdT";
    if (size == 0) return 0;
    const char first = char(data[0]);
    Value v;
    QString pattern;
    QString valueText;
    if (std::strchr(kKinds, first) && first) {
        const QString rest = nerim::fuzz::text(data + 1, size - 1);
        const qsizetype nl = rest.indexOf(QLatin1Char('\n'));
        valueText = nl < 0 ? rest : rest.left(nl);
        pattern = nl < 0 ? QString() : rest.mid(nl + 1);
        if (first == 'T') {
            v = Value::text(valueText);
        } else {
            double d = 0;
            if (!parsePlainNumber(valueText, &d)) d = vbVal(valueText);
            v = numberOfKind(first, d, 0, false);
        }
    } else {
        std::int64_t bits = 0;
        const std::size_t n = size - 1 < sizeof bits ? size - 1 : sizeof bits;
        std::memcpy(&bits, data + 1, n);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        const char kind = kKinds[std::uint8_t(first) % 9];   // every kind but text
        v = numberOfKind(kind, d, bits, true);
        pattern = nerim::fuzz::text(data + 1 + n, size - 1 - n);
        valueText = v.kind() == Value::Kind::Date ? formatNumberPlain(d) : v.toPlainText();
    }

    // FORMAT with this pattern, on this value and on one of each kind
    tryIt([&] { (void)jetFormat(v, pattern); });
    tryIt([&] {
        const auto compiled = compileFormat(pattern);
        const Value others[] = {Value::null(), Value(true), Value::longInt(-1234), Value(1234.5678),
                                Value::currency(Currency::fromScaled(-125000)), Value::date(46369.58), Value::text(valueText)};
        for (const Value& o : others) tryIt([&] { (void)applyFormat(*compiled, o); });
    });

    // every conversion of the value
    tryIt([&] { (void)v.toBool(); });
    tryIt([&] { (void)v.toInt64(); });
    tryIt([&] { (void)v.toDouble(); });
    tryIt([&] { (void)v.toCurrency().toString(); });
    tryIt([&] { (void)v.toDayNumber(); });
    tryIt([&] { (void)v.toDateTime(); });
    tryIt([&] { (void)v.toText(); });
    tryIt([&] { (void)v.toPlainText(); });
    tryIt([&] { nerim::fuzz::check(v == v || v.kind() == Value::Kind::Double || v.kind() == Value::Kind::Single ||
                                   v.kind() == Value::Kind::Date, "a value equals itself"); });

    // the readers of texts
    double d = 0;
    (void)parsePlainNumber(valueText, &d);
    (void)parseRegionalNumber(valueText, &d);
    (void)vbVal(valueText);
    tryIt([&] { (void)Currency::fromDouble(vbVal(valueText)); });
    if (parseDateText(valueText, &d)) tryIt([&] { (void)fromDayNumber(d); });
    return 0;
}
